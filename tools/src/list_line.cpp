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
constexpr auto decimal_pairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();
constexpr auto powers_of_ten = [] {
    std::array<std::uint32_t, 10> powers{};
    std::uint32_t p = 1;
    for (auto& power : powers) {
        power = p;
        p *= 10;
    }
    return powers;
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

// Eight digits, the common case, without a loop.
char* put_hex8(char* at, std::uint32_t value) {
    for (int pair = 0; pair < 4; ++pair) std::memcpy(at + 2 * pair, &hex_pairs[2 * ((value >> (24 - 8 * pair)) & 0xFF)], 2);
    return at + 8;
}

// At least eight digits.
char* put_hex_min8(char* at, std::uint64_t value) {
    return value <= 0xFFFFFFFF ? put_hex8(at, static_cast<std::uint32_t>(value)) : put_hex(at, value, 8);
}

int decimal_digits(std::uint32_t value) {
    // log10 from log2 (1233 / 4096 ≈ log10 2), corrected by one comparison.
    const std::uint32_t nonzero = value | 1;  // as many digits as the value, 0 included
    const int guess = (std::bit_width(nonzero) * 1233) >> 12;
    return guess + 1 - (nonzero < powers_of_ten[static_cast<std::size_t>(guess)]);
}

// The number left-aligned in a column of `width` (at most 16) characters. Sixteen spaces are written
// first and the digits over them, which costs less than measuring the padding.
char* put_decimal_padded(char* at, std::uint32_t value, int width) {
    std::memset(at, ' ', 16);
    const int digits = decimal_digits(value);
    char* p = at + digits;
    for (; value >= 100; value /= 100) {
        p -= 2;
        std::memcpy(p, &decimal_pairs[2 * (value % 100)], 2);
    }
    if (value >= 10) std::memcpy(p - 2, &decimal_pairs[2 * value], 2);
    else *--p = static_cast<char>('0' + value);
    return at + std::max(digits, width);
}

}  // namespace

std::string pad_label(std::string_view text, std::size_t width) {
    // Padding counts display width, as the formatter does; for ASCII that is the byte count. Anything
    // else is left to the formatter, which knows about wide and combining characters.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string padded(text);
        if (padded.size() < width) padded.append(width - padded.size(), ' ');
        return padded;
    }
    return fmt::format("{:<{}}", text, width);
}

char* write_dat_list_line(char* at, std::uint32_t id, std::string_view padded_type, std::uint32_t size,
                          std::uint32_t offset, std::uint32_t flags) {
    at = put_hex8(at, id);
    at = put(at, " - ");
    at = put(at, padded_type);
    at = put(at, " - Size: ");
    at = put_decimal_padded(at, size, 10);
    at = put(at, " - Offset: ");
    at = put_hex_min8(at, offset);
    at = put(at, " - Flags: ");
    at = put_hex8(at, flags);
    *at++ = '\n';
    return at;
}

char* write_qva_list_line(char* at, std::string_view namespace_label, std::uint32_t id, std::string_view padded_type,
                          std::uint32_t size, std::uint64_t offset, std::uint32_t flags) {
    at = put(at, namespace_label);
    *at++ = ':';
    at = put_hex8(at, id);
    at = put(at, " - ");
    at = put(at, padded_type);
    at = put(at, " - Size: ");
    at = put_decimal_padded(at, size, 10);
    at = put(at, " - Offset: ");
    at = put_hex_min8(at, offset);
    at = put(at, " - Flags: ");
    at = put_hex(at, flags, 2);
    *at++ = '\n';
    return at;
}

}  // namespace quorvel
