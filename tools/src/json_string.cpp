// Escaping text for JSON, checked as UTF-8 on the way.
#include "quorvel/tools/json_string.hpp"

#include <iterator>

#include <fmt/format.h>

#include "utf8_decode.hpp"

namespace quorvel {

namespace {

// Printable ASCII other than the quote and the backslash, which is copied without escaping.
bool plain(unsigned char byte) { return byte >= 0x20 && byte < 0x80 && byte != '"' && byte != '\\'; }

}  // namespace

// On a bad byte the error gives its index and value, and out keeps the quote and the text before
// it.
std::expected<void, std::string> append_json_string(std::string& out, std::string_view text) {
    out += '"';
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t run = i;
        while (run < text.size() && plain(static_cast<unsigned char>(text[run]))) ++run;
        out.append(text, i, run - i);
        i = run;
        if (i == text.size()) break;
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x80) {
            // A negative code point marks bytes that are not valid UTF-8; a valid sequence is
            // copied unchanged, step.length bytes at a time.
            const auto step = detail::decode_utf8_at(text, i);
            if (step.code_point < 0)
                return std::unexpected(fmt::format("invalid UTF-8 byte at index {}: 0x{:02X}", i, byte));
            out.append(text, i, step.length);
            i += step.length;
            continue;
        }
        switch (byte) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default: fmt::format_to(std::back_inserter(out), "\\u{:04x}", byte); break;
        }
        ++i;
    }
    out += '"';
    return {};
}

}  // namespace quorvel
