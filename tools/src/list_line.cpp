// Hand-written list lines: table-driven hexadecimal and decimal digits, padded labels copied whole.
#include "quorvel/tools/list_line.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <iterator>

#include <fmt/format.h>

namespace quorvel {

namespace {

constexpr char hex_digits[] = "0123456789ABCDEF";

// Two digits per lookup: the byte or number below 100 at index i is the pair at 2 × i.
constexpr auto hex_pairs = [] {
    std::array<char, 512> pairs{};
    for (std::size_t i = 0; i < 256; ++i) {
        pairs[2 * i] = hex_digits[i >> 4];
        pairs[2 * i + 1] = hex_digits[i & 0xF];
    }
    return pairs;
}();
// Four digits per lookup: the 16-bit value i is the four characters at 4 × i. A listing line holds
// up to three eight-digit numbers, each two lookups. Plain arrays and one statement per digit keep
// the compile-time evaluation within the step limits compilers apply by default.
struct HexQuads {
    char digits[4 << 16];
};
constexpr HexQuads hex_quads_table = [] {
    HexQuads quads{};
    for (std::size_t high = 0; high < 256; ++high) {
        for (std::size_t low = 0; low < 256; ++low) {
            char* at = quads.digits + 4 * (high << 8 | low);
            at[0] = hex_digits[high >> 4];
            at[1] = hex_digits[high & 0xF];
            at[2] = hex_digits[low >> 4];
            at[3] = hex_digits[low & 0xF];
        }
    }
    return quads;
}();
constexpr const char* hex_quads = hex_quads_table.digits;
constexpr auto decimal_pairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();
char* put(char* at, std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

// At least `min_digits` (1 to 16) upper-case hexadecimal digits, more when the value needs them.
char* put_hex(char* at, std::uint64_t value, int min_digits) {
    const int digits = std::max(min_digits, static_cast<int>((std::bit_width(value) + 3) / 4));
    char* p = at + digits;
    int left = digits;
    for (; left >= 2; left -= 2, value >>= 8) {
        p -= 2;
        std::memcpy(p, &hex_pairs[2 * (value & 0xFF)], 2);
    }
    if (left == 1) *--p = hex_digits[value & 0xF];
    return at + digits;
}

// Eight digits, the common case, in two lookups.
char* put_hex8(char* at, std::uint32_t value) {
    std::memcpy(at, &hex_quads[4 * (value >> 16)], 4);
    std::memcpy(at + 4, &hex_quads[4 * (value & 0xFFFF)], 4);
    return at + 8;
}

// At least eight digits.
char* put_hex_min8(char* at, std::uint64_t value) {
    return value <= 0xFFFFFFFF ? put_hex8(at, static_cast<std::uint32_t>(value)) : put_hex(at, value, 8);
}

// The number left-aligned in a column of `width` (at most 16) characters, writing 16 bytes. The digits
// go backwards into a scratch followed by spaces, so their count comes from where they begin. Inlined
// into each line writer: a listing calls it once per line.
[[gnu::always_inline]] inline char* put_decimal_padded(char* at, std::uint32_t value, int width) {
    char scratch[32];
    std::memset(scratch + 16, ' ', 16);
    char* p = scratch + 16;
    for (; value >= 100; value /= 100) {
        p -= 2;
        std::memcpy(p, &decimal_pairs[2 * (value % 100)], 2);
    }
    if (value >= 10) {
        p -= 2;
        std::memcpy(p, &decimal_pairs[2 * value], 2);
    } else {
        *--p = static_cast<char>('0' + value);
    }
    const int digits = static_cast<int>(scratch + 16 - p);
    std::memcpy(at, p, 16);
    return at + std::max(digits, width);
}

// The columns both listings share, from the type to the "Flags: " label.
[[gnu::always_inline]] inline char* put_type_size_offset(char* at, const ColumnText& type, std::uint32_t size,
                                                         std::uint64_t offset) {
    at = put(at, " - ");
    at = type.put(at);
    at = put(at, " - Size: ");
    at = put_decimal_padded(at, size, 10);
    at = put(at, " - Offset: ");
    at = put_hex_min8(at, offset);
    return put(at, " - Flags: ");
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
