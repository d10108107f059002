// Tests of the UTF-8 step: code points, sequence lengths, maximal ill-formed subparts, cut-off ends.
#include "quorvel/dat/utils/utf8.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace quorvel {
namespace {

struct StepCase {
    std::string_view input;
    Utf8Step expected;
};

const StepCase step_cases[] = {
    {"A", {U'A', 1, true, false}},
    {std::string_view("\0", 1), {0, 1, true, false}},
    {"\xC3\xA9x", {U'\u00E9', 2, true, false}},
    {"\xE2\x82\xAC", {U'\u20AC', 3, true, false}},
    {"\xF0\x9F\x98\x80", {U'\U0001F600', 4, true, false}},
    {"\xF4\x8F\xBF\xBF", {U'\U0010FFFF', 4, true, false}},  // the largest code point
    {"\x80", {0, 1, false, false}},                          // lone continuation byte
    {"\xC0\xAF", {0, 1, false, false}},                      // overlong lead
    {"\xE0\x80\x80", {0, 1, false, false}},                  // overlong
    {"\xED\xA0\x80", {0, 1, false, false}},                  // surrogate
    {"\xF4\x90\x80\x80", {0, 1, false, false}},              // above U+10FFFF
    {"\xF5\x80", {0, 1, false, false}},
    {"\xE2\x82x", {0, 2, false, false}},                     // broken after two bytes
    {"\xF0\x9F\x98x", {0, 3, false, false}},
    {"\xE2\xC3\xA9", {0, 1, false, false}},                  // a new lead breaks the sequence
    {"\xC3", {0, 1, false, true}},                           // cut off by the end
    {"\xF0\x9F\x98", {0, 3, false, true}},
};

TEST(Utf8Step, DecodesOneSequence) {
    for (const auto& [input, expected] : step_cases) {
        const auto step = utf8_step(input);
        SCOPED_TRACE(testing::PrintToString(input));
        EXPECT_EQ(step.code_point, expected.code_point);
        EXPECT_EQ(step.length, expected.length);
        EXPECT_EQ(step.valid, expected.valid);
        EXPECT_EQ(step.incomplete, expected.incomplete);
    }
}

TEST(Utf8Step, ValidatesWholeText) {
    EXPECT_TRUE(is_valid_utf8(""));
    EXPECT_TRUE(is_valid_utf8("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"));
    EXPECT_FALSE(is_valid_utf8("ok \xED\xA0\x80"));
    EXPECT_FALSE(is_valid_utf8("ends \xE2\x82"));
}

}  // namespace
}  // namespace quorvel
