// Byte ranges and entity tags, parsed by hand so that every header byte is checked here.
#include "commands/serve/byte_range.hpp"

#include <optional>

#include <fmt/format.h>
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace quorvel {

namespace {

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Decimal digits only, at most 2^63 - 1: a larger position is no position in any body.
std::optional<std::uint64_t> position(std::string_view text) {
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

}  // namespace

RangeRequest parse_byte_range(std::string_view header, std::uint64_t size) {
    header = trim(header);
    if (!header.starts_with("bytes=")) return WholeBody{};
    const std::string_view spec = trim(header.substr(6));
    const auto dash = spec.find('-');
    if (dash == std::string_view::npos || spec.find(',') != std::string_view::npos) return WholeBody{};
    const auto first_text = trim(spec.substr(0, dash));
    const auto last_text = trim(spec.substr(dash + 1));
    if (first_text.empty()) {
        const auto suffix = position(last_text);
        if (!suffix) return WholeBody{};
        if (*suffix == 0 || size == 0) return UnsatisfiableRange{};
        return ByteRange{*suffix >= size ? 0 : size - *suffix, size - 1};
    }
    const auto first = position(first_text);
    if (!first) return WholeBody{};
    std::uint64_t last = size == 0 ? 0 : size - 1;
    if (!last_text.empty()) {
        const auto given = position(last_text);
        if (!given || *given < *first) return WholeBody{};
        last = std::min(last, *given);
    }
    if (*first >= size) return UnsatisfiableRange{};
    return ByteRange{*first, last};
}

std::string entity_tag(std::span<const char> bytes) {
    // The tag only needs to change when the bytes do, and is taken on every request of an entry, so
    // by a hash that reads many bytes at a time.
    return fmt::format("\"{:016x}-{:x}\"", XXH3_64bits(bytes.data(), bytes.size()), bytes.size());
}

bool none_match_hits(std::string_view header, std::string_view tag) {
    while (!header.empty()) {
        const auto comma = header.find(',');
        std::string_view item = trim(header.substr(0, comma));
        header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
        if (item.starts_with("W/")) item.remove_prefix(2);
        if (item == "*" || item == tag) return true;
    }
    return false;
}

}  // namespace quorvel
