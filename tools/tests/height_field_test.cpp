// Unit tests of HeightField: placement, coverage and the shared-vertex rule.
#include <array>

#include <gtest/gtest.h>

#include "commands/map/height_field.hpp"

namespace quorvel {
namespace {

using Heights = std::array<std::uint8_t, 81>;

Heights filled(std::uint8_t value) {
    Heights h;
    h.fill(value);
    return h;
}

// The region is three landblocks wide and one high. Each landblock spans 8 vertex steps and
// neighbours share their edge, so the width is 3 * 8 + 1 = 25 columns and the height is 8 + 1 = 9
// rows.
TEST(HeightFieldTest, SizeCountsSharedEdgesOnce) {
    const HeightField field(MapRegion{2, 3, 4, 3});
    EXPECT_EQ(field.width(), 25u);
    EXPECT_EQ(field.height(), 9u);
    EXPECT_EQ(field.landblock_count(), 0u);
    EXPECT_FALSE(field.covered(0, 0));
}

TEST(HeightFieldTest, PlacesColumnMajorHeightsAtTheLandblockOfTheId) {
    HeightField field(MapRegion{2, 3, 3, 4});
    Heights h{};
    for (std::size_t i = 0; i < h.size(); ++i) h[i] = static_cast<std::uint8_t>(i);
    // The id's top byte is x and the next byte is y. Relative to the region's corner (2, 3), the
    // block sits at (1, 1), so its vertices start at (8, 8).
    EXPECT_TRUE(field.place(0x0304FFFF, h));  // x 3, y 4: the north-east landblock
    EXPECT_EQ(field.landblock_count(), 1u);
    EXPECT_EQ(field.at(8, 8), 0);  // its south-west corner is column 0, row 0
    EXPECT_TRUE(field.covered(8, 8));
    // Heights are column-major, as h[c * 9 + r], so column 2, row 5 holds 2 * 9 + 5 = 23.
    EXPECT_EQ(field.at(8 + 2, 8 + 5), 2 * 9 + 5);
    EXPECT_EQ(field.at(16, 16), 80);
    EXPECT_FALSE(field.covered(7, 7));
    // x 5 lies beyond the region, so place returns false and the count stays at 1.
    EXPECT_FALSE(field.place(0x0504FFFF, h));  // outside
    EXPECT_EQ(field.landblock_count(), 1u);
}

// Three of the four landblocks are placed. Wherever blocks share a vertex, the higher id's value
// stands whichever block came first, and the north-east block stays empty.
TEST(HeightFieldTest, HigherIdWinsSharedVerticesInEitherOrder) {
    for (const bool low_first : {true, false}) {
        HeightField field(MapRegion{0, 0, 1, 1});
        const std::array<std::pair<std::uint32_t, std::uint8_t>, 3> blocks{{
            {0x0000FFFF, 10},  // south-west
            {0x0100FFFF, 20},  // south-east
            {0x0001FFFF, 30},  // north-west
        }};
        if (low_first) {
            for (const auto& [id, value] : blocks) field.place(id, filled(value));
        } else {
            for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) field.place(it->first, filled(it->second));
        }
        EXPECT_EQ(field.at(8, 3), 20) << low_first;   // west/east edge
        EXPECT_EQ(field.at(3, 8), 30) << low_first;   // south/north edge
        EXPECT_EQ(field.at(8, 8), 20) << low_first;   // the middle: 0x0100FFFF is the highest
        EXPECT_EQ(field.at(7, 7), 10) << low_first;
        EXPECT_FALSE(field.covered(12, 12)) << low_first;
        // (12, 8) lies on the south-east block's north edge, so it is covered even though the
        // north-east block is absent.
        EXPECT_TRUE(field.covered(12, 8)) << low_first;  // the gap's south edge
    }
}

}  // namespace
}  // namespace quorvel
