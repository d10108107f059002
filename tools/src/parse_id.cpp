// Ids as typed: white space trimming, "0x" prefix, decimal first and hexadecimal fallback.
#include "quorvel/tools/parse_id.hpp"

#include <unicode/uchar.h>

#include "quorvel/dat/utils/utf8.hpp"

namespace quorvel {

namespace {

// Drops Unicode white space at both ends; bytes that are not valid UTF-8 count as content and
// stay. Text that is empty or all white space gives an empty view.
std::string_view trim_white_space(std::string_view text) {
    std::size_t first = std::string_view::npos;
    std::size_t end = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const auto step = utf8_step(text.substr(pos));
        if (!step.valid || !u_isUWhiteSpace(static_cast<UChar32>(step.code_point))) {
            if (first == std::string_view::npos) first = pos;
            end = pos + step.length;
        }
        pos += step.length;
    }
    if (first == std::string_view::npos) return {};
    return text.substr(first, end - first);
}

}  // namespace

// Decimal wins where both readings work: "10" is ten, "1F" fails as decimal and becomes 31, and
// "0x10" is sixteen.
Result<std::uint32_t> parse_id_auto(std::string_view text) {
    const std::string_view trimmed = trim_white_space(text);
    if (trimmed.starts_with("0x") || trimmed.starts_with("0X")) return parse_hex_u32(trimmed.substr(2));
    if (auto decimal = parse_u32(trimmed, 10)) return *decimal;
    return parse_hex_u32(trimmed);
}

}  // namespace quorvel
