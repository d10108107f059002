// Tests of the field-level diff of structured values, on values built by hand.
#include "quorvel/dat/value_diff.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// The keyed case below names these items by their "id" value (ItemId{27u} for spell(27, ...)), so
// arrays made only of such objects are compared by id rather than by position.
ValueObject spell(std::uint32_t id, std::uint32_t power) { return {{"id", id}, {"power", power}}; }

// One scenario: the exact list diff_values must return for old_value against new_value, in order;
// name only labels a failure.
struct Case {
    const char* name;
    Value old_value;
    Value new_value;
    // Each change holds a path of member names, indexes or item ids, then the old and new value,
    // with nullopt on the side where the field is absent; the root "leaf" case has an empty path.
    std::vector<FieldChange> expected;
};

TEST(ValueDiffTest, FindsEveryKindOfChange) {
    const Case cases[] = {
        {"equal", ValueObject{{"a", 1}, {"b", ValueArray{1.5f, "x"}}}, ValueObject{{"a", 1}, {"b", ValueArray{1.5f, "x"}}}, {}},
        {"NaN stays NaN", std::nan(""), std::nan(""), {}},
        {"leaf", 1, 50, {{{}, 1, 50}}},
        {"kind", ValueObject{{"a", 1}}, ValueObject{{"a", "1"}}, {{{std::string("a")}, 1, "1"}}},
        {"members: removed where it stood, changed, added",
         ValueObject{{"a", 1}, {"b", 2}, {"c", 3}},
         ValueObject{{"a", 1}, {"c", 4}, {"d", 5}},
         {{{std::string("b")}, 2, std::nullopt}, {{std::string("c")}, 3, 4}, {{std::string("d")}, std::nullopt, 5}}},
        {"nested elements by index",
         ValueObject{{"height", ValueArray{ValueArray{1, 2}, ValueArray{3, 4}}}},
         ValueObject{{"height", ValueArray{ValueArray{1, 2}, ValueArray{3, 9}, ValueArray{}}}},
         {{{std::string("height"), std::size_t{1}, std::size_t{1}}, 4, 9},
          {{std::string("height"), std::size_t{2}}, std::nullopt, ValueArray{}}}},
        {"keyed items in merged order",
         ValueArray{spell(1, 1), spell(3, 3), spell(27, 1)},
         ValueArray{spell(2, 2), spell(3, 3), spell(27, 50)},
         {{{ItemId{2u}}, std::nullopt, spell(2, 2)},
          {{ItemId{1u}}, spell(1, 1), std::nullopt},
          {{ItemId{27u}, std::string("power")}, 1u, 50u}}},
        {"an array not all keyed goes by index",
         ValueArray{spell(1, 1), 7},
         ValueArray{spell(2, 1), 7},
         {{{std::size_t{0}, std::string("id")}, 1u, 2u}}},
    };
    // The vectors are compared whole, so the order of the changes matters as much as their
    // content.
    for (const auto& c : cases) EXPECT_EQ(diff_values(c.old_value, c.new_value), c.expected) << c.name;
}

TEST(ValueDiffTest, DuplicateItemIdsAreMatchedOnce) {
    const auto changes = diff_values(ValueArray{spell(5, 1)}, ValueArray{spell(5, 1), spell(5, 2)});
    ASSERT_EQ(changes.size(), 1u);
    // The first new item with id 5 matches the old one and is equal to it; the second finds no
    // partner and is reported as added, with no old value.
    EXPECT_FALSE(changes[0].old_value);
    EXPECT_EQ(changes[0].new_value, Value(spell(5, 2)));
}

}  // namespace
}  // namespace quorvel
