// End-to-end tests of "landblock" on cell DAT files and QVA archives.
#include <gtest/gtest.h>

#include "archive_inputs.hpp"
#include "json_schema.hpp"
#include "quorvel/test_support/landblock_builder.hpp"
#include "e2e_test.hpp"

namespace quorvel::test {
namespace {

// Heights all 0 except 12 at column 0 row 8, 255 at column 8 row 8 and 7 at column 4 row 0.
CellLandblock terrain(std::uint32_t stored_id, std::uint32_t has_objects = 1) {
    // Takes the id and objects flag from the arguments, then zeroes all 81 heights so the expected
    // grids depend only on the three values set below.
    CellLandblock c = sample_cell_landblock(stored_id, has_objects);
    std::fill(c.height.begin(), c.height.end(), 0);
    // Heights are indexed column * 9 + row: 0 * 9 + 8 is column 0, row 8, which terrain_text
    // prints first on its top line.
    c.height[0 * 9 + 8] = 12;
    c.height[8 * 9 + 8] = 255;
    c.height[4 * 9 + 0] = 7;
    return c;
}

std::string terrain_text(std::string_view stored_id, std::string_view has_objects = "true") {
    // The caller passes the record's stored id as hex, and has_objects as the text the command
    // shows for that flag.
    std::string text = fmt::format("Landblock ID:   {}\nHas Objects:     {}\n", stored_id, has_objects);
    text += "Terrain Vertices: 81\nHeight Vertices:  81\n\nHeightmap (9x9):\n";
    // Rows print from row 8 down to row 0 and columns 0 to 8 left to right, each height
    // right-aligned in three places and followed by a space; this top line is row 8.
    text += " 12   0   0   0   0   0   0   0 255 \n";
    for (int row = 7; row >= 1; --row) text += "  0   0   0   0   0   0   0   0   0 \n";
    // Row 0 comes last, with the 7 of column 4.
    text += "  0   0   0   0   7   0   0   0   0 \n";
    return text;
}

// sample_landblock_info: two objects, buildings at (96, 48.5, 0) and (24, 120.25, 5.5).
std::string sample_info_text(std::string_view info_id) {
    // Doubled braces come out as single braces; the model ids print as eight hex digits, the same
    // values the JSON tests expect in decimal (0x01001234 is 16781876).
    return fmt::format(
        "\nLandblock Info ({}):\n"
        "Objects:   2\n"
        "Buildings: 2\n"
        "  Building model: 01001234 at Vector3 {{ x: 96.0, y: 48.5, z: 0.0 }}\n"
        "  Building model: 01005678 at Vector3 {{ x: 24.0, y: 120.25, z: 5.5 }}\n",
        info_id);
}

// Cuts a record one byte short so decoding fails at its last field; bytes must not be empty, since
// pop_back on an empty vector is undefined.
Bytes without_last_byte(Bytes bytes) {
    bytes.pop_back();
    return bytes;
}

// Before each test, SetUp writes cell.dat and three QVA archives into dir; a landblock keeps its
// terrain under the id ending FFFF and its info record under the id ending FFFE.
class LandblockTest : public E2eTest {
protected:
    void SetUp() override {
        // The copy keeps its two objects but loses its buildings, which
        // InfoWithoutBuildingsPrintsCountZero sees as Objects 2 and Buildings 0.
        LandblockInfo no_buildings = sample_landblock_info(0x9ABCFFFE);
        no_buildings.buildings.clear();
        no_buildings.pack_mask = 0;
        no_buildings.restriction_tables.reset();

        // The keys are the ids the DAT file indexes, and terrain's first argument is the id stored
        // inside the record; only 0x4444 sets the two differently, and 7777 and 8888 each hold one
        // record cut a byte short.
        write_dat(dir / "cell.dat",
                  {
                      {0x1234FFFF, cell_landblock_bytes(terrain(0x1234FFFF))},
                      {0x1234FFFE, landblock_info_bytes(sample_landblock_info(0x1234FFFE))},
                      {0x12340005, cell_landblock_bytes(terrain(0x12340005, 0))},
                      {0x5678FFFF, cell_landblock_bytes(terrain(0x5678FFFF, 2))},  // no info record
                      {0x9ABCFFFF, cell_landblock_bytes(terrain(0x9ABCFFFF))},
                      {0x9ABCFFFE, landblock_info_bytes(no_buildings)},
                      {0x4444FFFF, cell_landblock_bytes(terrain(0xDEADFFFF))},  // stored id differs
                      {0x4444FFFE, landblock_info_bytes(sample_landblock_info(0x0BADFFFE))},
                      {0x7777FFFF, cell_landblock_bytes(terrain(0x7777FFFF))},
                      {0x7777FFFE, without_last_byte(landblock_info_bytes(sample_landblock_info(0x7777FFFE)))},
                      {0x8888FFFF, without_last_byte(cell_landblock_bytes(terrain(0x8888FFFF)))},
                  },
                  cell_header());
        // The info record's sizes run past the end of the archive.
        write_qva(dir / "damaged.qva", {{"eor/cell", 0x1234FFFF, 0xFE, cell_landblock_bytes(terrain(0x1234FFFF))},
                                        {"eor/cell", 0x1234FFFE, 0xFF, landblock_info_bytes(sample_landblock_info(0x1234FFFE))}});
        // The patched size, 0x10000000 (268435456), is the comp_size the Failures test expects in
        // the out-of-bounds error for 0x1234FFFE, while the terrain record still reads.
        patch_index_sizes(dir / "damaged.qva", 0, 0x10000000, 0x10000000);
        // Compressed, but with the same two records as landblock 1234 in cell.dat, so it must
        // print the same text.
        write_qva(dir / "cell.qva", {{"eor/cell", 0x1234FFFF, 0xFE, cell_landblock_bytes(terrain(0x1234FFFF))},
                                     {"eor/cell", 0x1234FFFE, 0xFF, landblock_info_bytes(sample_landblock_info(0x1234FFFE))}},
                  /*compress=*/true);
        // The same landblock under two labels; eor/portal holds no info record.
        write_qva(dir / "both.qva", {{"eor/cell", 0x1234FFFF, 0xFE, cell_landblock_bytes(terrain(0x1234FFFF))},
                                     {"eor/cell", 0x1234FFFE, 0xFF, landblock_info_bytes(sample_landblock_info(0x1234FFFE))},
                                     {"eor/portal", 0x1234FFFF, 0xFE, cell_landblock_bytes(terrain(0x1234FFFF, 0))}});
    }
};

TEST_F(LandblockTest, PrintsTerrainGridAndBuildings) {
    // Every form of the argument below must print landblock 1234: its terrain record 1234FFFF and
    // its info record 1234FFFE.
    const std::string expected = terrain_text("1234FFFF") + sample_info_text("1234FFFE");
    const std::vector<std::vector<std::string>> cases = {
        {"landblock", "cell.dat", "0x12340000"},
        {"landblock", "cell.dat", "0x1234FFFF"},
        {"landblock", "cell.dat", "1234ffff"},
        {"landblock", "cell.dat", "305397760"},  // 0x12340000 in decimal
        {"landblock", "cell.qva", "0x12340000"},
        {"landblock", "both.qva", "0x12340000", "--namespace", "eor/cell"},
    };
    // Each case must exit 0, print exactly the expected text and write nothing to stderr; the
    // arguments are printed on failure to tell the cases apart.
    for (const auto& args : cases) {
        const ProgramResult r = run(args);
        EXPECT_EQ(r.status, 0) << testing::PrintToString(args) << "\n" << r;
        EXPECT_EQ(r.out, expected) << testing::PrintToString(args);
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(LandblockTest, OtherLowHalfNamesTheTerrainRecordAndTheInfoStaysWithTheLandblock) {
    // 0x12340005 is a key of its own, so its terrain (objects flag 0, shown false) is printed, yet
    // the info is still found under 1234FFFE.
    const ProgramResult r = run({"landblock", "cell.dat", "0x12340005"});
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out, terrain_text("12340005", "false") + sample_info_text("1234FFFE"));
    EXPECT_EQ(r.err, "");
}

TEST_F(LandblockTest, WithoutInfoRecordOnlyTheTerrainIsPrinted) {
    // Neither landblock has an info record, so the output stops after the heightmap; the
    // eor/portal copy of 1234 was built with objects flag 0.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"landblock", "cell.dat", "0x56780000"}, terrain_text("5678FFFF")},  // has_objects 2 shows true
        {{"landblock", "both.qva", "0x12340000", "--namespace", "eor/portal"}, terrain_text("1234FFFF", "false")},
    };
    for (const auto& [args, expected] : cases) {
        const ProgramResult r = run(args);
        EXPECT_EQ(r.status, 0) << testing::PrintToString(args) << "\n" << r;
        EXPECT_EQ(r.out, expected);
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(LandblockTest, InfoWithoutBuildingsPrintsCountZero) {
    const ProgramResult r = run({"landblock", "cell.dat", "0x9ABC0000"});
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out, terrain_text("9ABCFFFF") + "\nLandblock Info (9ABCFFFE):\nObjects:   2\nBuildings: 0\n");
}

TEST_F(LandblockTest, StoredIdsArePrintedButTheRequestedIdPicksTheInfo) {
    // Key 4444 is requested; the terrain line shows the stored id DEADFFFF, but the info heading
    // shows 4444FFFE, not the stored 0BADFFFE.
    const ProgramResult r = run({"landblock", "cell.dat", "0x44440000"});
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out, terrain_text("DEADFFFF") + sample_info_text("4444FFFE"));
}

TEST_F(LandblockTest, Failures) {
    // A short terrain record fails before anything is printed: the top error with its context,
    // then a Caused by chain repeating them.
    const std::string short_terrain =
        "Error: Binary read error: failed to fill whole buffer\n"
        "While parsing field 'height' in CellLandblock\n"
        "\nCaused by:\n"
        "    failed to fill whole buffer\n"
        "    While parsing field 'height' in CellLandblock\n";
    // The missing byte of 7777's info record falls in its restriction tables, so the context names
    // both nested fields.
    const std::string short_info =
        "Error: Binary read error: failed to fill whole buffer\n"
        "While parsing field 'tables' in RestrictionTable\n"
        "While parsing field 'restriction_tables' in LandblockInfo\n"
        "\nCaused by:\n"
        "    failed to fill whole buffer\n"
        "    While parsing field 'tables' in RestrictionTable\n"
        "    While parsing field 'restriction_tables' in LandblockInfo\n";
    // out is the stdout expected before the error; it holds the terrain when that was printed
    // first.
    struct Case {
        std::vector<std::string> args;
        std::string out;
        std::string err;
    };
    // An unknown landblock names the terrain id it looked for; a short or over-sized info record
    // still leaves the terrain printed; both.qva needs --namespace; a bad id fails after the file
    // opens, while an unopenable path fails before "zz" is read.
    const std::vector<Case> cases = {
        {{"landblock", "cell.dat", "0x99990000"}, "", "Error: File ID 9999FFFF not found in provider\n"},
        {{"landblock", "cell.dat", "0x88880000"}, "", short_terrain},
        {{"landblock", "cell.dat", "0x77770000"}, terrain_text("7777FFFF"), short_info},  // after the terrain
        {{"landblock", "damaged.qva", "0x12340000"}, terrain_text("1234FFFF"),  // damaged, not absent
         "Error: Corruption detected: Entry range out of bounds for 0x1234FFFE: offset 24 + comp_size 268435456 > file_len 655\n"},
        {{"landblock", "both.qva", "0x12340000"}, "",
         "Error: Other error: QVA v2 archive contains multiple namespaces; explicit namespace lookup is required\n"},
        {{"landblock", "cell.dat", "0x1234zz"}, "", "Error: invalid digit found in string\n"},
        {{"landblock", "cell", "0x12340000zz"}, "", "Error: invalid digit found in string\n"},  // the ".qva" sibling opens
        {{"landblock", "nothing", "zz"}, "", "Error: Could not open provider for \"nothing\". Expected .qva or .dat\n"},
    };
    // Every failure must exit with status 1 and match both streams exactly.
    for (const auto& c : cases) {
        const ProgramResult r = run(c.args);
        EXPECT_EQ(r.status, 1) << testing::PrintToString(c.args) << "\n" << r;
        EXPECT_EQ(r.out, c.out) << testing::PrintToString(c.args);
        EXPECT_EQ(r.err, c.err) << testing::PrintToString(c.args);
    }
}

// --- JSON: landblock --json and landblock-export ---

// The grid of terrain(): the same heights as terrain_text, row 0 first.
std::string height_json() {
    // JSON rows run from row 0 to row 8, the reverse of the text: the first row holds the 7 in
    // column 4 and the last holds 12 and 255.
    std::string rows = R"("height":[[0,0,0,0,7,0,0,0,0],)";
    for (int row = 1; row <= 7; ++row) rows += "[0,0,0,0,0,0,0,0,0],";
    return rows + "[12,0,0,0,0,0,0,0,255]]";
}

// The buildings of sample_landblock_info, as the text shows them.
const std::string buildings_json_origins[] = {
    R"("modelId":16781876,"frame":{"origin":{"x":96.0,"y":48.5,"z":0.0})",
    R"("modelId":16799352,"frame":{"origin":{"x":24.0,"y":120.25,"z":5.5})",
};

TEST_F(LandblockTest, JsonHoldsWhatTheTextShows) {
    const ProgramResult r = run({"landblock", "cell.dat", "0x12340000", "--json"});
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_TRUE(matches_schema("landblock.schema.json", r.out));
    // 305463295 is 0x1234FFFF, and the info's 305463294 is 0x1234FFFE: each id appears as a number
    // and as a hex string.
    EXPECT_TRUE(r.out.starts_with(R"({"id":305463295,"hex":"1234FFFF","hasObjects":true,)" + height_json() + ","));
    EXPECT_NE(r.out.find(R"("info":{"id":305463294,"hex":"1234FFFE","numCells":)"), std::string::npos) << r.out;
    for (const auto& building : buildings_json_origins) EXPECT_NE(r.out.find(building), std::string::npos) << r.out;
    EXPECT_TRUE(r.out.ends_with("}\n"));
    // The whole object sits on one line, ended by its only newline.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);

    // Landblock 5678 has no info record, so info is null and comes last.
    const ProgramResult bare = run({"landblock", "cell.dat", "0x56780000", "--json"});
    EXPECT_EQ(bare.status, 0) << bare;
    EXPECT_TRUE(matches_schema("landblock.schema.json", bare.out));
    EXPECT_TRUE(bare.out.ends_with(R"("info":null})" "\n")) << bare.out;
}

TEST_F(LandblockTest, JsonOfADamagedInfoRecordIsAnErrorWithNothingPrinted) {
    // In text mode this landblock prints its terrain before failing; with --json nothing reaches
    // stdout.
    const ProgramResult r = run({"landblock", "cell.dat", "0x77770000", "--json"});
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("Error: Binary read error: failed to fill whole buffer\n")) << r.err;
}

TEST_F(LandblockTest, ExportWritesOneLinePerLandblockInIdOrder) {
    // good.dat holds 1234 with info, 5678 without, and an indoor cell under 1234 that the export
    // leaves out.
    write_dat(dir / "good.dat",
              {{0x1234FFFF, cell_landblock_bytes(terrain(0x1234FFFF))},
               {0x1234FFFE, landblock_info_bytes(sample_landblock_info(0x1234FFFE))},
               {0x12340100, Bytes(40, 1)},  // an indoor cell: not a landblock
               {0x5678FFFF, cell_landblock_bytes(terrain(0x5678FFFF, 2))}},
              cell_header());
    const ProgramResult r = run({"landblock-export", "good.dat"});
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(matches_schema("landblock-export.schema.json", r.out));
    // Offset just past the first newline, where the second line begins; ascending id order puts
    // 1234 first and 5678 second.
    const auto second_line = r.out.find('\n') + 1;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2);
    // Each line is what landblock --json prints for the landblock.
    EXPECT_EQ(r.out.substr(0, second_line), run({"landblock", "good.dat", "0x12340000", "--json"}).out);
    EXPECT_EQ(r.out.substr(second_line), run({"landblock", "good.dat", "0x56780000", "--json"}).out);

    // With -o the lines go to the file and stdout carries only a count; --namespace leaves out the
    // eor/portal copy of 1234.
    const ProgramResult archive = run({"landblock-export", "both.qva", "--namespace", "eor/cell", "-o", "out.jsonl"});
    EXPECT_EQ(archive.status, 0) << archive;
    EXPECT_EQ(archive.out, "Wrote 1 landblocks to \"out.jsonl\"\n");
    const std::string written = dir.read_text("out.jsonl");
    EXPECT_TRUE(matches_schema("landblock-export.schema.json", written));
    EXPECT_TRUE(written.starts_with(R"({"id":305463295,"hex":"1234FFFF","hasObjects":true,)")) << written;
    EXPECT_NE(written.find(R"("info":{"id":305463294)"), std::string::npos);
}

TEST_F(LandblockTest, ExportStopsAtADamagedLandblockUnlessToldToKeepGoing) {
    // Without --keep-going the damaged landblock 7777 ends the command before out.jsonl is
    // created, although 1234 and 4444 come before it.
    const ProgramResult stopped = run({"landblock-export", "cell.dat", "-o", "out.jsonl"});
    EXPECT_EQ(stopped.status, 1) << stopped;
    EXPECT_EQ(stopped.out, "");
    EXPECT_TRUE(stopped.err.starts_with("Error: Failed to decode landblock 7777FFFF\n")) << stopped.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.jsonl"));

    // With --keep-going and no -o the lines go to stdout, and the exit status is still 1 because
    // landblocks were skipped.
    const ProgramResult kept = run({"landblock-export", "cell.dat", "--keep-going"});
    EXPECT_EQ(kept.status, 1) << kept;
    EXPECT_TRUE(matches_schema("landblock-export.schema.json", kept.out));
    // 1234, 4444, 5678, 9ABC written; 7777 (info cut short) and 8888 (terrain cut short) skipped.
    EXPECT_EQ(std::count(kept.out.begin(), kept.out.end(), '\n'), 4);
    // Each skipped landblock gets one stderr line, headed by its terrain id, with its causes
    // joined by semicolons; a closing line gives the count.
    EXPECT_EQ(kept.err,
              "7777FFFF: Failed to decode its info record 7777FFFE: Binary read error: failed to fill whole buffer; "
              "While parsing field 'tables' in RestrictionTable; While parsing field 'restriction_tables' in "
              "LandblockInfo: failed to fill whole buffer; While parsing field 'tables' in RestrictionTable; While "
              "parsing field 'restriction_tables' in LandblockInfo\n"
              "8888FFFF: Binary read error: failed to fill whole buffer; While parsing field 'height' in "
              "CellLandblock: failed to fill whole buffer; While parsing field 'height' in CellLandblock\n"
              "Error: 2 entries could not be decoded and were skipped\n");
}

}  // namespace
}  // namespace quorvel::test
