// The Range and If-None-Match headers of a request for an entry's bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace quorvel {

/// The bytes from `first` to `last`, both included.
struct ByteRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    bool operator==(const ByteRange&) const = default;
};
/// A well-formed range that lies wholly past the end (or asks for no bytes).
struct UnsatisfiableRange {
    bool operator==(const UnsatisfiableRange&) const = default;
};
/// No range: the header is absent, malformed or asks for several ranges, so the whole is sent.
struct WholeBody {
    bool operator==(const WholeBody&) const = default;
};
using RangeRequest = std::variant<WholeBody, ByteRange, UnsatisfiableRange>;

/// What "bytes=A-B", "bytes=A-" or "bytes=-N" asks of a body of `size` bytes; a range reaching past the
/// end is cut at it. Never fails.
RangeRequest parse_byte_range(std::string_view header, std::uint64_t size);

/// A strong entity tag of `bytes`, quoted: the same bytes always give the same tag.
std::string entity_tag(std::span<const char> bytes);

/// Whether an If-None-Match header names `tag` (weakly or strongly) or is "*".
bool none_match_hits(std::string_view header, std::string_view tag);

}  // namespace quorvel
