// End-to-end tests of "map": the PNG written is decoded and checked pixel by pixel.
#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "archive_inputs.hpp"
#include "e2e_test.hpp"
#include "json_schema.hpp"
#include "quorvel/test_support/landblock_builder.hpp"
#include "quorvel/test_support/png_reader.hpp"

namespace quorvel::test {
namespace {

// Three landblocks around a gap, south-west corner at (0x10, 0x20):
//   C 0x1021 | gap
//   A 0x1020 | B 0x1120
// A: 100 + 9c + r. B: 200 + r. C: 50 + c. Where they meet they disagree, and the higher id wins:
// B on the edge A/B and on the middle corner, C on the edge A/C.
constexpr std::uint32_t id_a = 0x1020FFFF, id_b = 0x1120FFFF, id_c = 0x1021FFFF, id_damaged = 0x1220FFFF;

CellLandblock terrain(std::uint32_t id, auto height_at) {
    CellLandblock c = sample_cell_landblock(id);
    for (int column = 0; column < 9; ++column)
        for (int row = 0; row < 9; ++row) c.height[column * 9 + row] = static_cast<std::uint8_t>(height_at(column, row));
    return c;
}

std::vector<std::pair<std::uint32_t, Bytes>> landblocks() {
    return {
        {id_a, cell_landblock_bytes(terrain(id_a, [](int c, int r) { return 100 + 9 * c + r; }))},
        {id_b, cell_landblock_bytes(terrain(id_b, [](int, int r) { return 200 + r; }))},
        {id_c, cell_landblock_bytes(terrain(id_c, [](int c, int) { return 50 + c; }))},
        {0x1020FFFE, landblock_info_bytes(sample_landblock_info(0x1020FFFE))},  // not terrain
    };
}

class MapTest : public E2eTest {
protected:
    void SetUp() override {
        write_dat(dir / "cell.dat", landblocks(), cell_header());
        auto broken = landblocks();
        Bytes cut = cell_landblock_bytes(terrain(id_damaged, [](int, int) { return 9; }));
        cut.pop_back();
        broken.emplace_back(id_damaged, cut);
        write_dat(dir / "broken.dat", broken, cell_header());
        std::vector<QvaItem> items;
        for (auto& [id, bytes] : landblocks()) items.push_back({"eor/cell", id, 0xFE, bytes});
        write_qva(dir / "cell.qva", items, /*compress=*/true);
    }

    // Runs the command, expecting success and `out`, and decodes the image it wrote.
    DecodedPng draw(const std::vector<std::string>& args, const std::string& out, const std::string& file = "map.png") {
        const ProgramResult r = run(args);
        EXPECT_EQ(r.status, 0) << r;
        EXPECT_EQ(r.out, out);
        EXPECT_EQ(r.err, "");
        auto image = read_png(dir / file);
        EXPECT_TRUE(image.has_value()) << file;
        return image.value_or(DecodedPng{});
    }
};

// Grey at vertex (vx, vy) counted from the south-west, in an image of `rows` rows: north is row 0.
std::uint16_t grey_at(const DecodedPng& image, std::uint32_t vx, std::uint32_t vy) {
    return image.at(vx, image.height - 1 - vy, 0);
}

TEST_F(MapTest, Gray16HoldsTheHeightsNorthUpWithTheHigherIdOnSharedVertices) {
    const DecodedPng image = draw({"map", "cell.dat", "--gray16"}, "Wrote 17x17 map of 3 landblocks to \"map.png\"\n");
    ASSERT_EQ(image.width, 17u);
    ASSERT_EQ(image.height, 17u);
    EXPECT_EQ(image.bit_depth, 16);
    EXPECT_EQ(image.channels, 2);
    struct Vertex {
        std::uint32_t vx, vy;
        int height;
    };
    const std::vector<Vertex> vertices = {
        {0, 0, 100},       // south-west corner: A
        {16, 0, 200},      // south-east corner: B
        {0, 16, 50},       // north-west corner: C, at the top of the image
        {16, 8, 208},      // B's north-east corner, on the gap
        {7, 3, 100 + 63 + 3},  // inside A
        {8, 3, 203},       // edge A/B: B (A says 175)
        {3, 8, 53},        // edge A/C: C (A says 135)
        {8, 8, 208},       // A, B and C meet: B
        {4, 12, 54},       // inside C
    };
    for (const auto& v : vertices) {
        EXPECT_EQ(grey_at(image, v.vx, v.vy), v.height * 257) << v.vx << "," << v.vy;
        EXPECT_EQ(image.at(v.vx, image.height - 1 - v.vy, 1), 65535) << v.vx << "," << v.vy;
    }
    // The gap: transparent inside, its border held by B and C.
    EXPECT_EQ(image.at(12, image.height - 1 - 12, 1), 0);
    EXPECT_EQ(image.at(9, image.height - 1 - 15, 1), 0);
    EXPECT_EQ(image.at(16, image.height - 1 - 16, 1), 0);  // no landblock holds the north-east corner
}

TEST_F(MapTest, ReliefIsOpaqueColourWhereLandblocksAreAndTransparentInTheGap) {
    const DecodedPng image = draw({"map", "cell.dat", "-o", "relief.png"},
                                  "Wrote 17x17 map of 3 landblocks to \"relief.png\"\n", "relief.png");
    ASSERT_EQ(image.width, 17u);
    EXPECT_EQ(image.bit_depth, 8);
    EXPECT_EQ(image.channels, 4);
    EXPECT_EQ(image.at(3, 16 - 3, 3), 255);
    EXPECT_EQ(image.at(12, 16 - 12, 3), 0);
    // A cell file and an archive of the same records draw the same picture.
    draw({"map", "cell.qva", "-o", "archive.png"}, "Wrote 17x17 map of 3 landblocks to \"archive.png\"\n", "archive.png");
    EXPECT_EQ(dir.read_file("archive.png"), dir.read_file("relief.png"));
}

TEST_F(MapTest, RegionSelectsLandblocksAndSetsTheSize) {
    struct Case {
        std::string region;
        std::uint32_t width, height, landblocks;
    };
    for (const auto& c : std::vector<Case>{{"0x10,0x20,0x10,0x20", 9, 9, 1},
                                           {"16,32,17,32", 17, 9, 2},
                                           {"0x10,0x20,0x13,0x22", 33, 25, 3},
                                           {"0,0,0,0", 9, 9, 0}}) {
        const DecodedPng image =
            draw({"map", "cell.dat", "--gray16", "--region", c.region},
                 fmt::format("Wrote {}x{} map of {} landblocks to \"map.png\"\n", c.width, c.height, c.landblocks));
        EXPECT_EQ(image.width, c.width) << c.region;
        EXPECT_EQ(image.height, c.height) << c.region;
    }
    // One landblock alone keeps its own edges: A's east column, not B's.
    const DecodedPng alone = draw({"map", "cell.dat", "--gray16", "--region", "0x10,0x20,0x10,0x20"},
                                  "Wrote 9x9 map of 1 landblocks to \"map.png\"\n");
    EXPECT_EQ(grey_at(alone, 8, 3), (100 + 72 + 3) * 257);
}

TEST_F(MapTest, ScaleTwoInterpolatesBetweenVertices) {
    const DecodedPng image = draw({"map", "cell.dat", "--gray16", "--scale", "2"},
                                  "Wrote 33x33 map of 3 landblocks to \"map.png\"\n");
    ASSERT_EQ(image.width, 33u);
    ASSERT_EQ(image.height, 33u);
    EXPECT_EQ(grey_at(image, 2, 2), 110 * 257);  // vertex (1, 1) of A
    EXPECT_EQ(grey_at(image, 3, 2), 29427);      // halfway to vertex (2, 1): (110 + 119) * 257 / 2, rounded up
    EXPECT_EQ(grey_at(image, 16, 16), 208 * 257);
}

TEST_F(MapTest, JsonGivesTheSameFactsAsOneObject) {
    const ProgramResult r = run({"map", "cell.dat", "--json", "-o", "a \"b\".png"});
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out, R"({"width":17,"height":17,"landblocks":3,"region":[16,32,17,33],"file":"a \"b\".png"})" "\n");
    EXPECT_TRUE(matches_schema("map.schema.json", r.out));
}

const std::string damaged_report =
    "Error: Failed to read terrain record 1220FFFF\n"
    "\nCaused by:\n"
    "    0: Binary read error: failed to fill whole buffer\n"
    "       While parsing field 'height' in CellLandblock\n"
    "    1: failed to fill whole buffer\n"
    "       While parsing field 'height' in CellLandblock\n";

TEST_F(MapTest, DamagedRecordStopsTheCommandWithNothingWritten) {
    const ProgramResult r = run({"map", "broken.dat"});
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, damaged_report);
    EXPECT_FALSE(std::filesystem::exists(dir / "map.png"));
}

TEST_F(MapTest, KeepGoingLeavesTheDamagedAreaTransparentAndExitsWith1) {
    const ProgramResult r = run({"map", "broken.dat", "--gray16", "--keep-going"});
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_EQ(r.out, "Wrote 25x17 map of 3 landblocks to \"map.png\"\n");
    EXPECT_EQ(r.err, damaged_report + "Error: 1 terrain record could not be drawn and is left transparent\n");
    const auto image = read_png(dir / "map.png");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->at(20, 16 - 4, 1), 0);      // inside the damaged landblock
    EXPECT_EQ(grey_at(*image, 16, 4), 204 * 257);  // its west edge belongs to B
}

TEST_F(MapTest, Failures) {
    write_dat(dir / "portal.dat", {{0x06000001, Bytes(8, 0)}});
    const std::string region_message =
        "Error: Invalid region \"{}\": expected X0,Y0,X1,Y1 with X0 <= X1 and Y0 <= Y1, each from 0 to 255\n";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"map", "portal.dat"}, "Error: No terrain records to draw\n"},
        {{"map", "cell.dat", "--region", "1,2,3"}, fmt::format(fmt::runtime(region_message), "1,2,3")},
        {{"map", "cell.dat", "--region", "3,2,1,4"}, fmt::format(fmt::runtime(region_message), "3,2,1,4")},
        {{"map", "cell.dat", "--region", "0,0,256,1"}, fmt::format(fmt::runtime(region_message), "0,0,256,1")},
        {{"map", "cell.dat", "--region", "0,0,zz,1"},
         fmt::format(fmt::runtime(region_message), "0,0,zz,1") + "\nCaused by:\n    invalid digit found in string\n"},
        {{"map", "cell.dat", "-o", "missing/map.png"},
         "Error: Failed to write \"missing/map.png\"\n\nCaused by:\n    No such file or directory\n"},
        {{"map", "nothing", "--region", "zz"}, "Error: Could not open provider for \"nothing\". Expected .qva or .dat\n"},
    };
    for (const auto& c : cases) {
        const ProgramResult r = run(c.args);
        EXPECT_EQ(r.status, 1) << testing::PrintToString(c.args) << "\n" << r;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err) << testing::PrintToString(c.args);
    }
    for (const char* scale : {"0", "9", "x"}) {
        const ProgramResult r = run({"map", "cell.dat", "--scale", scale});
        EXPECT_EQ(r.status, 2) << r;
        EXPECT_THAT(r.err, testing::StartsWith("error: "));
    }
}

}  // namespace
}  // namespace quorvel::test
