// Tests of Range headers and entity tags.
#include "commands/serve/byte_range.hpp"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// The body is ten bytes, so the last index is 9 and open ranges end there: "bytes=2-" gives 2 to
// 9, "bytes=-4" gives 6 to 9, and a suffix longer than the body gives 0 to 9. Malformed headers,
// ranges that run backwards and multi-range headers all fall back to the whole body.
TEST(ByteRangeTest, RangesOfATenByteBody) {
    const struct {
        std::string_view header;
        RangeRequest request;
    } cases[] = {
        {"bytes=0-3", ByteRange{0, 3}},
        {"bytes=2-", ByteRange{2, 9}},
        {"bytes=-4", ByteRange{6, 9}},
        {"bytes=-40", ByteRange{0, 9}},
        {"bytes=5-400", ByteRange{5, 9}},
        {" bytes= 1 - 2 ", ByteRange{1, 2}},
        {"bytes=10-", UnsatisfiableRange{}},
        {"bytes=-0", UnsatisfiableRange{}},
        {"bytes=99999999999999999-", UnsatisfiableRange{}},
        {"bytes=3-1", WholeBody{}},
        {"bytes=0-1,4-5", WholeBody{}},
        {"bytes=a-b", WholeBody{}},
        {"bytes=-", WholeBody{}},
        {"bytes=0-99999999999999999999", WholeBody{}},
        {"items=0-1", WholeBody{}},
        {"", WholeBody{}},
    };
    // The header goes into each failure message, so a failing row can be told apart from the
    // others.
    for (const auto& c : cases) EXPECT_EQ(parse_byte_range(c.header, 10), c.request) << c.header;
    // An empty body can satisfy no range, not even one that starts at 0.
    EXPECT_EQ(parse_byte_range("bytes=0-", 0), RangeRequest(UnsatisfiableRange{}));
}

// The tag depends only on the bytes and is quoted. none_match_hits finds it alone, inside a comma
// list, after a W/ prefix, or through "*". An empty header matches nothing.
TEST(ByteRangeTest, TagsFollowTheBytesAndMatchAsListed) {
    const std::string a = "abc";
    const std::string tag = entity_tag(a);
    EXPECT_EQ(tag, entity_tag(std::string("abc")));
    EXPECT_NE(tag, entity_tag(std::string("abd")));
    EXPECT_TRUE(tag.starts_with('"') && tag.ends_with('"'));
    EXPECT_TRUE(none_match_hits(tag, tag));
    EXPECT_TRUE(none_match_hits("\"x\", W/" + tag, tag));
    EXPECT_TRUE(none_match_hits("*", tag));
    EXPECT_FALSE(none_match_hits("\"x\"", tag));
    EXPECT_FALSE(none_match_hits("", tag));
}

}  // namespace
}  // namespace quorvel
