// Tests of plain number parsing: radix digits, the optional sign and the three error kinds.
#include "quorvel/dat/utils/parse_number.hpp"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Each message is what messages() returns for one failure kind; the hex test below pairs "" with
// Empty, an 'x' with InvalidDigit and nine hex digits with PosOverflow.
constexpr const char* empty = "cannot parse integer from empty string";
constexpr const char* invalid = "invalid digit found in string";
constexpr const char* too_large = "number too large to fit in target type";

// 4294967295 is the largest u32 and parses, while one more overflows. A leading '+' is accepted
// but a leading blank is not, and radix 16 takes letter digits in either case.
TEST(ParseU32Test, TakesOnlyDigitsOfTheRadix) {
    EXPECT_EQ(parse_u32("4294967295", 10), 4294967295u);
    EXPECT_EQ(parse_u32("4294967296", 10), std::unexpected(IntErrorKind::PosOverflow));
    EXPECT_EQ(parse_u32("12a", 10), std::unexpected(IntErrorKind::InvalidDigit));
    EXPECT_EQ(parse_u32(" 1", 10), std::unexpected(IntErrorKind::InvalidDigit));
    EXPECT_EQ(parse_u32("", 10), std::unexpected(IntErrorKind::Empty));
    EXPECT_EQ(parse_u32("+7", 10), 7u);
    EXPECT_EQ(parse_u32("aBcDeF", 16), 0xABCDEFu);
    EXPECT_EQ(parse_u32("g", 16), std::unexpected(IntErrorKind::InvalidDigit));
}

// Ids are written without a "0x" prefix, so its 'x' is an invalid digit. "100000000" is 2^32, one
// past the u32 range.
TEST(ParseHexU32Test, ReadsFileNameIdsWithoutPrefix) {
    EXPECT_EQ(parse_hex_u32("06000123").value(), 0x06000123u);
    EXPECT_EQ(parse_hex_u32("+1f").value(), 0x1Fu);
    EXPECT_EQ(parse_hex_u32("0x10").error().messages(), std::vector<std::string>{invalid});
    EXPECT_EQ(parse_hex_u32("").error().messages(), std::vector<std::string>{empty});
    EXPECT_EQ(parse_hex_u32("100000000").error().messages(), std::vector<std::string>{too_large});
    EXPECT_EQ(parse_hex_u32(" 1").error().messages(), std::vector<std::string>{invalid});
}

}  // namespace
}  // namespace quorvel
