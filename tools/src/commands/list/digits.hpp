// Table-driven decimal and hexadecimal digits, written straight into a buffer: listings write a few
// numbers per line for millions of lines.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace quorvel::digits {

inline constexpr char hex_digits[] = "0123456789ABCDEF";

// Two digits per lookup: the byte or number below 100 at index i is the pair at 2 × i.
inline constexpr auto hex_pairs = [] {
    std::array<char, 512> pairs{};
    for (std::size_t i = 0; i < 256; ++i) {
        pairs[2 * i] = hex_digits[i >> 4];
        pairs[2 * i + 1] = hex_digits[i & 0xF];
    }
    return pairs;
}();
inline constexpr auto decimal_pairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

/// Four digits per lookup: the 16-bit value i is the four characters at 4 × i.
extern const char* const hex_quads;

/// At least `min_digits` (1 to 16) upper-case hexadecimal digits, more when the value needs them.
inline char* put_hex(char* at, std::uint64_t value, int min_digits) {
    const int count = std::max(min_digits, static_cast<int>((std::bit_width(value) + 3) / 4));
    char* p = at + count;
    int left = count;
    for (; left >= 2; left -= 2, value >>= 8) {
        p -= 2;
        std::memcpy(p, &hex_pairs[2 * (value & 0xFF)], 2);
    }
    if (left == 1) *--p = hex_digits[value & 0xF];
    return at + count;
}

/// Eight digits, the common case, in two lookups.
inline char* put_hex8(char* at, std::uint32_t value) {
    std::memcpy(at, &hex_quads[4 * (value >> 16)], 4);
    std::memcpy(at + 4, &hex_quads[4 * (value & 0xFFFF)], 4);
    return at + 8;
}

/// How many decimal digits `value` has (1 for 0).
inline int decimal_count(std::uint64_t value) {
    static constexpr std::uint64_t powers[] = {1u,
                                               10u,
                                               100u,
                                               1000u,
                                               10000u,
                                               100000u,
                                               1000000u,
                                               10000000u,
                                               100000000u,
                                               1000000000u,
                                               10000000000u,
                                               100000000000u,
                                               1000000000000u,
                                               10000000000000u,
                                               100000000000000u,
                                               1000000000000000u,
                                               10000000000000000u,
                                               100000000000000000u,
                                               1000000000000000000u,
                                               10000000000000000000u};
    const std::uint64_t x = value | 1;
    // 1233 / 4096 is just above log10(2): the guess is the digit count, or one more.
    const int guess = (std::bit_width(x) * 1233) >> 12;
    return guess + 1 - (x < powers[guess] ? 1 : 0);
}

/// The digits of `value` backwards, ending at `end`. They go straight to their place: digits
/// assembled elsewhere and copied over would be read back before the stores that made them retire.
/// Four digits per step keep the chain of divisions short; a 32-bit value divides faster.
template <class Unsigned>
[[gnu::always_inline]] inline void decimal_before(char* end, Unsigned value) {
    char* p = end;
    for (; value >= 10000; value /= 10000) {
        const auto four = static_cast<std::uint32_t>(value % 10000);
        p -= 4;
        std::memcpy(p, &decimal_pairs[2 * (four / 100)], 2);
        std::memcpy(p + 2, &decimal_pairs[2 * (four % 100)], 2);
    }
    auto rest = static_cast<std::uint32_t>(value);
    if (rest >= 100) {
        p -= 2;
        std::memcpy(p, &decimal_pairs[2 * (rest % 100)], 2);
        rest /= 100;
    }
    if (rest >= 10) {
        p -= 2;
        std::memcpy(p, &decimal_pairs[2 * rest], 2);
    } else {
        *--p = static_cast<char>('0' + rest);
    }
}

/// The number in as many digits as it needs.
template <class Unsigned>
[[gnu::always_inline]] inline char* put_decimal(char* at, Unsigned value) {
    static_assert(std::is_unsigned_v<Unsigned>);
    // Types and flags are mostly a single digit: no need to count them.
    if (value < 10) {
        *at = static_cast<char>('0' + value);
        return at + 1;
    }
    char* const end = at + decimal_count(value);
    decimal_before(end, value);
    return end;
}

/// The number left-aligned in a column of `width` (at most 16) characters; writes 16 bytes.
[[gnu::always_inline]] inline char* put_decimal_padded(char* at, std::uint32_t value, int width) {
    std::memset(at, ' ', 16);
    const int count = decimal_count(value);
    decimal_before(at + count, value);
    return at + std::max(count, width);
}

}  // namespace quorvel::digits
