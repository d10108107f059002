// Text inside records: byte-order-mark sniffing for UTF-8 and UTF-16, windows-1252 otherwise.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "quorvel/common/byte_cursor.hpp"

namespace quorvel {

/// Decodes bytes to UTF-8 text as the WHATWG Encoding Standard's decode algorithm does with a
/// windows-1252 fallback: a leading EF BB BF selects UTF-8, FF FE UTF-16LE, FE FF UTF-16BE (the
/// mark is dropped); malformed sequences become U+FFFD. Never fails.
std::string decode_text(std::span<const std::uint8_t> bytes);

/// `bytes` as UTF-8 with each ill-formed sequence replaced by U+FFFD, one per maximal subpart, as the
/// Encoding Standard's UTF-8 decoder does: the one lossy decode of text that should be UTF-8. Never fails.
std::string decode_utf8_lossy(std::string_view bytes);

/// A string with a little-endian count of `width` bytes (1, 2 or 4) in front. Fails with an
/// assertion "Unsupported PString length size" for another width, or with end of data.
RecordResult<std::string> read_pstring(ByteCursor& cursor, int width);

/// A string with a 16-bit count whose bytes have their two 4-bit halves exchanged. Fails with end of data.
RecordResult<std::string> read_obfuscated_string(ByteCursor& cursor);

}  // namespace quorvel
