// Tests of the table-driven digits against the standard conversion, at every change of length.
#include "commands/list/digits.hpp"

#include <charconv>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Reference text from std::to_chars. Twenty-four bytes exceed the twenty digits of the largest
// 64-bit value.
std::string standard(std::uint64_t value) {
    char text[24];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// 0, and each power of ten with its neighbours, up to the largest 64-bit value.
std::vector<std::uint64_t> boundaries() {
    // The seeds are zero, one, the largest 64-bit value, and the values on either side of the
    // 32-bit limit.
    std::vector<std::uint64_t> values{0, 1, 18446744073709551615u, 4294967295u, 4294967296u};
    for (std::uint64_t p = 10;; p *= 10) {
        values.insert(values.end(), {p - 1, p, p + 1});
        // Stops once p exceeds the largest value divided by 10, so the last p is 10^19 and p * 10
        // never overflows.
        if (p > 18446744073709551615u / 10) break;
    }
    return values;
}

TEST(DigitsTest, DecimalsMatchTheStandardConversion) {
    for (const std::uint64_t value : boundaries()) {
        char out[32];
        EXPECT_EQ(std::string(out, digits::put_decimal(out, value)), standard(value)) << value;
        EXPECT_EQ(digits::decimal_count(value), static_cast<int>(standard(value).size())) << value;
        // The 32-bit overloads are tried only on values that fit in 32 bits.
        if (value > 0xFFFFFFFF) continue;
        const auto narrow = static_cast<std::uint32_t>(value);
        EXPECT_EQ(std::string(out, digits::put_decimal(out, narrow)), standard(value)) << value;
        const std::string padded(out, digits::put_decimal_padded(out, narrow, 10));
        // Padding goes on the right with spaces up to width 10. A 10-digit value such as
        // 4294967295 gets no padding.
        EXPECT_EQ(padded, standard(value) + std::string(10 - std::min<std::size_t>(10, standard(value).size()), ' '));
    }
}

TEST(DigitsTest, Hexadecimals) {
    char out[32];
    EXPECT_EQ(std::string(out, digits::put_hex8(out, 0x0A1B2C3D)), "0A1B2C3D");
    EXPECT_EQ(std::string(out, digits::put_hex(out, 0x5, 2)), "05");
    // The width is a minimum: 0x5 is padded with zeros to "05", while a wider value prints all 16
    // digits.
    EXPECT_EQ(std::string(out, digits::put_hex(out, 0x123456789ABCDEF0, 8)), "123456789ABCDEF0");
}

}  // namespace
}  // namespace quorvel
