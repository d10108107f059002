// Request targets decoded by hand: every byte of a path or parameter is checked here, before any of
// it is used.
#include "commands/serve/query.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "quorvel/dat/utils/parse_number.hpp"
#include "quorvel/dat/utils/quote_path.hpp"

namespace quorvel {

namespace {

// The value of one hexadecimal digit in either case, or -1 for any other character.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

Result<std::string> percent_decode(std::string_view text, bool plus_is_space) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // "+" means a space only in a query; in a path it is kept as a literal plus.
        if (c == '+' && plus_is_space) {
            out += ' ';
        } else if (c != '%') {
            out += c;
        } else {
            // At least two characters must follow the "%": "%4" at the end of the text, or "%G1",
            // is refused rather than copied through.
            if (text.size() - i < 3 || hex_digit(text[i + 1]) < 0 || hex_digit(text[i + 2]) < 0)
                return std::unexpected(Error(fmt::format("Invalid percent-escape in {}", quote_text(text))));
            // Two digits give one byte: "%41" is 4*16+1 = 65, "A"; values above 127 wrap into a
            // negative char but keep their bit pattern.
            const char byte = static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
            if (byte == '\0') return std::unexpected(Error(fmt::format("A NUL byte in {}", quote_text(text))));
            out += byte;
            // Skips the two digits; the loop's increment then moves past the last of them.
            i += 2;
        }
    }
    return out;
}

// Only the first "?" splits: "/a?b?c" gives "/a" and "b?c".
std::pair<std::string_view, std::string_view> split_target(std::string_view target) {
    const auto mark = target.find('?');
    if (mark == std::string_view::npos) return {target, {}};
    return {target.substr(0, mark), target.substr(mark + 1)};
}

Result<std::vector<std::string>> path_segments(std::string_view path) {
    if (!path.starts_with('/')) return std::unexpected(Error(fmt::format("Invalid path {}", quote_text(path))));
    std::vector<std::string> segments;
    path.remove_prefix(1);
    // "/" alone gives no segments, while a trailing slash as in "/api/" leaves an empty last
    // segment, which is refused.
    if (path.empty()) return segments;
    while (true) {
        const auto slash = path.find('/');
        auto segment = percent_decode(path.substr(0, slash), false);
        if (!segment) return std::unexpected(std::move(segment.error()));
        // Checked after decoding, so "%2e%2e" is refused as ".." and "%2F" as a slash inside a
        // segment.
        if (segment->empty() || *segment == "." || *segment == ".." || segment->find('/') != std::string::npos)
            return std::unexpected(Error(fmt::format("Invalid path {}", quote_text(path))));
        segments.push_back(std::move(*segment));
        if (slash == std::string_view::npos) return segments;
        path.remove_prefix(slash + 1);
    }
}

Result<QueryParameters> QueryParameters::parse(std::string_view query, std::span<const std::string_view> allowed) {
    QueryParameters parameters;
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view item = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        // Empty items, from "&&" or a leading or trailing "&", are skipped.
        if (item.empty()) continue;
        const auto equals = item.find('=');
        auto name = percent_decode(item.substr(0, equals), true);
        if (!name) return std::unexpected(std::move(name.error()));
        auto value = percent_decode(equals == std::string_view::npos ? std::string_view() : item.substr(equals + 1), true);
        if (!value) return std::unexpected(std::move(value.error()));
        // Names are compared after decoding, so "%72egion" counts as "region".
        if (std::ranges::find(allowed, std::string_view(*name)) == allowed.end())
            return std::unexpected(Error(fmt::format("Unknown parameter {}", quote_text(*name))));
        // A name given twice is refused even when both values are the same.
        if (parameters.get(*name))
            return std::unexpected(Error(fmt::format("Parameter {} given twice", quote_text(*name))));
        parameters.items_.emplace_back(std::move(*name), std::move(*value));
    }
    return parameters;
}

std::optional<std::string_view> QueryParameters::get(std::string_view name) const {
    const auto it = std::ranges::find_if(items_, [&](const auto& item) { return item.first == name; });
    if (it == items_.end()) return std::nullopt;
    return it->second;
}

Result<std::uint32_t> QueryParameters::number(std::string_view name, std::uint32_t fallback, std::uint32_t max) const {
    const auto text = get(name);
    // An absent parameter yields the fallback without comparing it to max.
    if (!text) return fallback;
    const auto parsed = parse_u32(*text, 10);
    if (!parsed)
        return std::unexpected(Error(fmt::format("Invalid {} {}: {}", name, quote_text(*text), int_error_message(parsed.error()))));
    // With max 8, "9" fails as more than 8, while "0" passes; any lower bound is left to the
    // caller.
    if (*parsed > max)
        return std::unexpected(Error(fmt::format("Invalid {} {}: more than {}", name, quote_text(*text), max)));
    return *parsed;
}

Result<bool> QueryParameters::flag(std::string_view name) const {
    const auto text = get(name);
    // An empty value, as from "gray16" without "=", is neither "0" nor "1" and fails.
    if (!text || *text == "0") return false;
    if (*text == "1") return true;
    return std::unexpected(Error(fmt::format("Invalid {} {}: expected 0 or 1", name, quote_text(*text))));
}

}  // namespace quorvel
