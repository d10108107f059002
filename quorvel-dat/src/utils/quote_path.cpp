// Escaping paths for messages: printable characters stay, everything else becomes visible.
#include "quorvel/dat/utils/quote_path.hpp"

#include <fmt/format.h>
#include <unicode/uchar.h>

#include "quorvel/dat/utils/text.hpp"
#include "quorvel/dat/utils/utf8.hpp"

namespace quorvel {

namespace {

// Decides by ICU general category. Of the space separators only U+0020 passes, so U+00A0 is
// escaped, for example.
bool is_printable(UChar32 c) {
    switch (u_charType(c)) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_SURROGATE:
        case U_PRIVATE_USE_CHAR:
        case U_UNASSIGNED:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR: return false;
        case U_SPACE_SEPARATOR: return c == U' ';
        default: return true;
    }
}

}  // namespace

std::string quote_text(std::string_view bytes) {
    std::string out = "\"";
    for (std::size_t pos = 0; pos < bytes.size();) {
        const auto step = utf8_step(bytes.substr(pos));
        const auto c = static_cast<UChar32>(step.code_point);
        if (!step.valid) {
            // Every byte of the ill-formed sequence is shown, as many as utf8_step consumed.
            for (std::size_t i = 0; i < step.length; ++i)
                fmt::format_to(std::back_inserter(out), "\\x{:02X}", static_cast<unsigned char>(bytes[pos + i]));
        } else if (c == 0) {
            out += "\\0";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\\' || c == '"') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND) || !is_printable(c)) {
            // A combining mark would otherwise fuse with the quote or the previous character unseen.
            fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        } else {
            // Copies the input's own bytes for the character instead of encoding c again.
            out.append(bytes.substr(pos, step.length));
        }
        pos += step.length;
    }
    out += '"';
    return out;
}

std::string quote_path(const std::filesystem::path& path) { return quote_text(path.native()); }

// Unlike quote_path, ill-formed bytes become U+FFFD here, so distinct paths can display the same.
std::string display_path(const std::filesystem::path& path) { return decode_utf8_lossy(path.native()); }

}  // namespace quorvel
