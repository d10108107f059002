// Tests of entry selection: type codes, id ranges and how they combine.
#include "commands/unpack/entry_selection.hpp"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Every case reads as hexadecimal even without a prefix, so "22" gives 0x22 (34) and "0A" gives
// 10. The rejected texts are an empty string, a bare prefix, a non-hex letter, a sign, and nine
// digits, which exceed 32 bits.
TEST(EntrySelectionTest, TypeCodesAreHexadecimal) {
    const struct {
        const char* text;
        std::uint32_t code;
    } cases[] = {{"6", 6}, {"0A", 10}, {"0x0E", 14}, {"0XfE01", 0xFE01}, {"22", 0x22}};
    for (const auto& c : cases) EXPECT_EQ(parse_type_code(c.text), c.code) << c.text;
    for (const char* bad : {"", "0x", "g", "-1", "100000000"}) EXPECT_FALSE(parse_type_code(bad)) << bad;
}

TEST(EntrySelectionTest, RangesReadEachBoundAsAnId) {
    EXPECT_EQ(parse_id_range("0x06000000-0x06FFFFFF"), (IdRange{0x06000000, 0x06FFFFFF}));
    // Each bound is parsed as an id, so "100" stays decimal 100 while "7F" falls back to
    // hexadecimal 127.
    EXPECT_EQ(parse_id_range("100-7F"), (IdRange{100, 0x7F}));
    EXPECT_EQ(parse_id_range(" 5 "), (IdRange{5, 5}));
    // A reversed range is an error, not swapped, and the message prints both bounds as eight hex
    // digits.
    EXPECT_EQ(parse_id_range("9-3").error().messages().front(), "range ends at 00000003 before it starts at 00000009");
    for (const char* bad : {"", "1-", "-1", "1-2-3", "x"}) EXPECT_FALSE(parse_id_range(bad)) << bad;
}

TEST(EntrySelectionTest, TypesAndRangesMustBothMatch) {
    // An entry is selected only when its type is listed and its id lies inside some range, bounds
    // included. For example, 0x06010000 has type 6 but lies past 0x0600FFFF, so it is rejected.
    const EntrySelection selection{{6, 0xA}, {{0x06000000, 0x0600FFFF}, {0x0A000001, 0x0A000001}}};
    const struct {
        std::uint32_t id;
        std::uint32_t type;
        bool selected;
    } cases[] = {{0x06000005, 6, true}, {0x06010000, 6, false}, {0x0A000001, 0xA, true},
                 {0x0A000002, 0xA, false}, {0x06000005, 1, false}};
    for (const auto& c : cases)
        EXPECT_EQ(selection.selects(SourceEntry{.id = c.id, .type = c.type}), c.selected) << std::hex << c.id;
    // With no types and no ranges, everything is selected.
    EXPECT_TRUE(EntrySelection{}.selects(SourceEntry{.id = 1, .type = 2}));
}

}  // namespace
}  // namespace quorvel
