// Hand-written list lines: table-driven digits, padded labels copied whole.
#include "commands/list/list_line.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "commands/list/digits.hpp"

namespace quorvel {

namespace {

using digits::put_decimal_padded;
using digits::put_hex;
using digits::put_hex8;

// At least eight digits.
char* put_hex_min8(char* at, std::uint64_t value) {
    return value <= 0xFFFFFFFF ? put_hex8(at, static_cast<std::uint32_t>(value)) : put_hex(at, value, 8);
}

// The columns both listings share, from the type to the "Flags: " label.
[[gnu::always_inline]] inline char* put_type_size_offset(char* at, const ColumnText& type, std::uint32_t size,
                                                         std::uint64_t offset) {
    at = put_text(at, " - ");
    at = type.put(at);
    at = put_text(at, " - Size: ");
    at = put_decimal_padded(at, size, 10);
    at = put_text(at, " - Offset: ");
    at = put_hex_min8(at, offset);
    return put_text(at, " - Flags: ");
}

}  // namespace

ColumnText::ColumnText(std::string_view text, std::size_t width) {
    // Padding counts display width, as the formatter does; for ASCII that is the byte count. Anything
    // else is left to the formatter, which knows about wide and combining characters.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        bytes_ = text;
        if (bytes_.size() < width) bytes_.append(width - bytes_.size(), ' ');
    } else {
        bytes_ = fmt::format("{:<{}}", text, width);
    }
    size_ = bytes_.size();
    if (bytes_.size() < slot) bytes_.append(slot - bytes_.size(), ' ');
}

char* write_dat_list_line(char* at, std::uint32_t id, const ColumnText& type, std::uint32_t size,
                          std::uint32_t offset, std::uint32_t flags) {
    at = put_hex8(at, id);
    at = put_type_size_offset(at, type, size, offset);
    at = put_hex8(at, flags);
    *at++ = '\n';
    return at;
}

char* write_qva_list_line(char* at, const ColumnText& namespace_label, std::uint32_t id, const ColumnText& type,
                          std::uint32_t size, std::uint64_t offset, std::uint32_t flags) {
    at = namespace_label.put(at);
    *at++ = ':';
    at = put_hex8(at, id);
    at = put_type_size_offset(at, type, size, offset);
    at = put_hex(at, flags, 2);
    *at++ = '\n';
    return at;
}

}  // namespace quorvel
