// Unit tests of MapCanvas: scaling, interpolation, rows north first, grey and relief pixels.
#include <array>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "commands/map/map_canvas.hpp"

namespace quorvel {
namespace {

// One landblock whose height rises by 10 a vertex row to the north.
HeightField rising_north() {
    HeightField field(MapRegion{0, 0, 0, 0});
    std::array<std::uint8_t, 81> h{};
    for (int c = 0; c < 9; ++c)
        for (int r = 0; r < 9; ++r) h[static_cast<std::size_t>(c * 9 + r)] = static_cast<std::uint8_t>(40 + 10 * r);
    field.place(0x0000FFFF, h);
    return field;
}

std::vector<std::uint8_t> row_of(const MapCanvas& canvas, std::uint32_t row) {
    std::vector<std::uint8_t> bytes(canvas.width() * MapCanvas::bytes_per_pixel);
    canvas.draw_row(row, bytes);
    return bytes;
}

TEST(MapCanvasTest, ScaleEnlargesBetweenVertices) {
    const HeightField field = rising_north();
    for (std::uint32_t scale : {1u, 2u, 8u}) {
        const MapCanvas canvas(field, scale, MapStyle::Gray16);
        EXPECT_EQ(canvas.width(), 8 * scale + 1);
        EXPECT_EQ(canvas.height(), 8 * scale + 1);
    }
}

TEST(MapCanvasTest, SampleIsExactAtVerticesAndBilinearBetween) {
    const HeightField field = rising_north();
    const MapCanvas canvas(field, 4, MapStyle::Gray16);
    EXPECT_EQ(canvas.sample(0, 0), 40u * 257);
    EXPECT_EQ(canvas.sample(4, 4), 50u * 257);
    EXPECT_EQ(canvas.sample(5, 5), 13493u);  // a quarter of the way from 50 to 60: 52.5 * 257, rounded up
    EXPECT_EQ(canvas.sample(32, 32), 120u * 257);
}

TEST(MapCanvasTest, UncoveredVerticesGiveNoHeight) {
    HeightField field(MapRegion{0, 0, 1, 0});
    field.place(0x0000FFFF, std::array<std::uint8_t, 81>{});
    const MapCanvas canvas(field, 2, MapStyle::Gray16);
    EXPECT_TRUE(canvas.sample(16, 3));   // the shared edge
    EXPECT_FALSE(canvas.sample(17, 3));  // half a step into the empty landblock
}

TEST(MapCanvasTest, Gray16RowsRunFromTheNorth) {
    const HeightField field = rising_north();
    const MapCanvas canvas(field, 1, MapStyle::Gray16);
    const auto top = row_of(canvas, 0);
    EXPECT_EQ((top[0] << 8) | top[1], 120 * 257);
    EXPECT_EQ((top[2] << 8) | top[3], 0xFFFF);
    const auto bottom = row_of(canvas, 8);
    EXPECT_EQ((bottom[0] << 8) | bottom[1], 40 * 257);
}

TEST(MapCanvasTest, ReliefIsOpaqueAndTransparentWhereNothingIs) {
    HeightField field(MapRegion{0, 0, 1, 0});
    field.place(0x0000FFFF, std::array<std::uint8_t, 81>{});
    const MapCanvas canvas(field, 1, MapStyle::Relief);
    const auto row = row_of(canvas, 4);
    EXPECT_EQ(row[4 * 4 + 3], 255);
    EXPECT_EQ(row[12 * 4 + 3], 0);
    EXPECT_EQ(row[12 * 4 + 0], 0);
}

TEST(MapCanvasTest, SlopesFacingTheNorthWestAreBrighterThanThoseFacingAway) {
    // Heights 100 at the ridge row 4, falling 8 a row to both sides: the north slope faces the light.
    HeightField field(MapRegion{0, 0, 0, 0});
    std::array<std::uint8_t, 81> h{};
    for (int c = 0; c < 9; ++c)
        for (int r = 0; r < 9; ++r) h[static_cast<std::size_t>(c * 9 + r)] = static_cast<std::uint8_t>(100 - 8 * std::abs(r - 4));
    field.place(0x0000FFFF, h);
    const MapCanvas canvas(field, 1, MapStyle::Relief);
    const auto brightness = [&](std::uint32_t row) {
        const auto bytes = row_of(canvas, row);
        return bytes[16] + bytes[17] + bytes[18];  // pixel 4
    };
    EXPECT_GT(brightness(2), brightness(6));  // row 2 lies on the north slope (vertex row 6)
}

}  // namespace
}  // namespace quorvel
