// Text as a JSON string.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace quorvel {

/// Appends `text` between quotation marks, with the quotation mark, the backslash and the control
/// characters escaped and everything else copied as UTF-8. Fails on bytes that are not valid UTF-8,
/// with "invalid UTF-8 byte at index {i}: 0x{byte:02X}", having appended part of the string.
std::expected<void, std::string> append_json_string(std::string& out, std::string_view text);

}  // namespace quorvel
