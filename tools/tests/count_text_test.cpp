// Tests of the counts in messages: the word agrees with the count, for nouns and verbs alike.
#include "quorvel/tools/count_text.hpp"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(CountTextTest, OneIsSingularEverythingElsePlural) {
    EXPECT_EQ(count_of(0, "entry", "entries"), "0 entries");
    EXPECT_EQ(count_of(1, "entry", "entries"), "1 entry");
    EXPECT_EQ(count_of(2, "terrain record", "terrain records"), "2 terrain records");
    EXPECT_EQ(count_of(18446744073709551615u, "byte", "bytes"), "18446744073709551615 bytes");
    EXPECT_EQ(plural(1, "was", "were"), "was");
    EXPECT_EQ(plural(0, "is", "are"), "are");
}

}  // namespace
}  // namespace quorvel
