// End-to-end tests of "weenie" and "weenie-find" on DAT files and QVA archives.
#include <algorithm>
#include <array>

#include <gtest/gtest.h>

#include "archive_inputs.hpp"
#include "json_schema.hpp"
#include "quorvel/test_support/weenie_builder.hpp"
#include "e2e_test.hpp"

namespace quorvel::test {
namespace {

// Runs the tools program end to end on DAT files and QVA archives written into each test's
// directory, and checks the exact standard output, standard error and exit status of the weenie,
// weenie-find and weenie-export subcommands, in text and JSON. Builders make one full weenie
// record, one nameless record and weenie tables whose keys are searched; `truncated` cuts one byte
// off any of them to get a record that fails to decode. WeenieTest and WeenieExportTest write
// their inputs in SetUp before every test, while the tests on plain E2eTest write their own.
// Expected outputs are literal strings, and `full_weenie_json` and the hit lines are shared by
// several tests, so a change to the output format has to be made in each of them.
constexpr std::uint32_t table_type = 14;  // the type id of table files in a QVA index

// Counted: ints 1, 5, 19; float 39; strings 1, 14; data ids 1, 8. Not counted: int 400 and float
// 8019 (unknown numbers), string 16 (empty), data id 3 (zero), and the three uncounted families.
WeenieBuilder full_weenie() {
    // Class id 0xAC1 is 2753 in decimal. That is the key `key_table` files its Copper Key under
    // and the WCID the weenie-find tests search for.
    WeenieBuilder w(0xAC1, 22);
    // Int property 1 is 0x4000, which the JSON expects as 16384.
    w.int_property(1, 0x4000).int_property(5, 10).int_property(19, 25).int_property(400, 7);
    w.int64_property(1, 5).bool_property(19, 1);
    w.float_property(39, 0.8).float_property(8019, 1.0);
    // The record stores é as the single byte E9. The expected text and JSON hold the UTF-8 bytes
    // C3 A9, so the tools convert the name's encoding.
    w.string_property(1, "Cl\xE9 de cuivre").string_property(14, "Opens.").string_property(16, "");
    // Data id 8 (0x060012F4, 100668148 in decimal) is what the summary prints as "Icon ID" and the
    // JSON as iconId. Data id 1, 0x02000155, appears in the JSON as 33554773.
    w.data_id_property(1, 0x02000155).data_id_property(8, 0x060012F4).data_id_property(3, 0);
    w.instance_id_property(1, 5);
    return w;
}

// "File ID" comes from the id that was asked for, not from the record. The four counts are the
// counted properties listed above full_weenie (3, 1, 2, 2), and no line appears for the int64,
// bool or instance-id families.
constexpr const char* full_weenie_text =
    "File ID:         0E100001\n"
    "Weenie Class ID: 00000AC1\n"
    "Weenie Type:     22\n"
    "Name:            Cl\xC3\xA9 de cuivre\n"
    "Icon ID:         060012F4\n"
    "Properties (Int):    3\n"
    "Properties (Float):  1\n"
    "Properties (String): 2\n"
    "Properties (DID):    2\n";

// A name that is set and then removed, and no data id 8.
WeenieBuilder nameless_weenie() {
    // 4100 is 0x1004, which is printed as "00001004".
    WeenieBuilder w(4100, 7);
    // The expected summary has no Name line and counts no strings. So only the last value of
    // string 1, the empty one, survives, and "Gone" never shows.
    w.int_property(1, 0x10000).string_property(1, "Gone").string_property(1, "").data_id_property(1, 0x02000001);
    return w;
}

// Drops the last byte so that decoding runs out of data ("failed to fill whole buffer"). `bytes`
// must not be empty.
Bytes truncated(Bytes bytes) {
    bytes.resize(bytes.size() - 1);
    return bytes;
}

class WeenieTest : public E2eTest {
protected:
    void SetUp() override {
        // Three DAT entries: a full record, a nameless one and a full record cut short by one
        // byte.
        write_dat(dir / "portal.dat", {{0x0E100001, full_weenie().bytes()},
                                       {0x0E100002, nameless_weenie().bytes()},
                                       {0x0E100003, truncated(full_weenie().bytes())}});
        write_qva(dir / "portal.qva", {{"eor/portal", 0x0E100001, table_type, full_weenie().bytes()}});
        // Both namespaces hold id 0x0E100001, so a lookup without --namespace is ambiguous and
        // fails. The archive is compressed so that the tests also read compressed entries.
        write_qva(dir / "both.qva", {{"eor/portal", 0x0E100001, table_type, full_weenie().bytes()},
                                     {"eor/cell", 0x0E100001, table_type, nameless_weenie().bytes()}},
                  /*compress=*/true);
    }
};

TEST_F(WeenieTest, PrintsTheSummaryFromEveryKindOfInput) {
    // 235929601 is 0x0E000000 (234881024) plus 0x100001 (1048577). An empty --namespace is
    // accepted for a DAT file, but the same argument makes a QVA lookup fail.
    const std::vector<std::vector<std::string>> cases = {
        {"weenie", "portal.dat", "0x0E100001"},
        {"weenie", "portal.dat", "0E100001"},
        {"weenie", "portal.dat", "235929601"},  // the same id in decimal
        {"weenie", "portal.dat", "0x0E100001", "--namespace", ""},  // a DAT file ignores the namespace
        {"weenie", "portal.qva", "0x0E100001"},
        {"weenie", "portal", "0x0E100001"},  // the ".qva" sibling
        {"weenie", "both.qva", "0x0E100001", "--namespace", "eor/portal"},
    };
    // Every spelling of the input and the id must give the byte-for-byte same summary.
    for (const auto& args : cases) {
        const ProgramResult r = run(args);
        EXPECT_EQ(r.status, 0) << testing::PrintToString(args) << "\n" << r;
        EXPECT_EQ(r.out, full_weenie_text) << testing::PrintToString(args);
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(WeenieTest, OmitsNameAndIconLinesWhenAbsent) {
    const std::string expected =
        "File ID:         0E100002\n"
        "Weenie Class ID: 00001004\n"
        "Weenie Type:     7\n"
        "Properties (Int):    1\n"
        "Properties (Float):  0\n"
        "Properties (String): 0\n"
        "Properties (DID):    1\n";
    const ProgramResult r = run({"weenie", "portal.dat", "0x0E100002"});
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, "");

    // The eor/cell copy of 0x0E100001 holds the nameless record, so only the File ID line differs
    // from the DAT case.
    const ProgramResult cell = run({"weenie", "both.qva", "0x0E100001", "--namespace", "eor/cell"});
    EXPECT_EQ(cell.status, 0) << cell;
    EXPECT_EQ(cell.out, std::string(expected).replace(expected.find("0E100002"), 8, "0E100001"));
}

// Whatever makes fetching or decoding fail is one line on standard output, and success.
TEST_F(WeenieTest, UnreadableRecordIsOneLineAndSuccess) {
    // The id in the message is zero-padded to eight hex digits, so 0xABCD is printed as 0000ABCD.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"weenie", "portal.dat", "0xABCD"}, "0000ABCD"},                                       // absent
        {{"weenie", "portal.dat", "0x0E100003"}, "0E100003"},                                   // cut short
        {{"weenie", "portal.qva", "0xABCD"}, "0000ABCD"},                                       // absent
        {{"weenie", "both.qva", "0x0E100001"}, "0E100001"},                                     // several namespaces
        {{"weenie", "both.qva", "0x0E100001", "--namespace", "eor/other"}, "0E100001"},         // unknown namespace
        {{"weenie", "both.qva", "0x0E100001", "--namespace", ""}, "0E100001"},                  // invalid namespace
    };
    // Text mode treats every one of these failures as a normal result: status 0 and nothing on
    // standard error.
    for (const auto& [args, id] : cases) {
        const ProgramResult r = run(args);
        EXPECT_EQ(r.status, 0) << testing::PrintToString(args) << "\n" << r;
        EXPECT_EQ(r.out, "Could not decode a Weenie record from ID " + id + ".\n") << testing::PrintToString(args);
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(WeenieTest, BadInputOrIdIsAnError) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"weenie", "portal.dat", "xyz"}, "Error: invalid digit found in string\n"},
        {{"weenie-find", "portal.dat", ""}, "Error: cannot parse integer from empty string\n"},
        {{"weenie", "missing.bin", "xyz"}, "Error: Could not open provider for \"missing.bin\". Expected .qva or .dat\n"},
        {{"weenie-find", "missing.bin", "1"}, "Error: Could not open provider for \"missing.bin\". Expected .qva or .dat\n"},
    };
    // The third case pairs a bad id with a missing file and expects the file error, so the input
    // is opened before the id is parsed.
    for (const auto& [args, err] : cases) {
        const ProgramResult r = run(args);
        EXPECT_EQ(r.status, 1) << testing::PrintToString(args) << "\n" << r;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, err);
    }
}

// --- weenie-find ---

WeenieTableBuilder key_table(std::uint32_t table_id) {
    // Each key equals the class id of its record, 2753 and 200.
    WeenieTableBuilder t(table_id);
    t.add(2753, WeenieBuilder(2753, 22).string_property(1, "Copper Key"));
    t.add(200, WeenieBuilder(200, 6).string_property(1, "Training Sword"));
    return t;
}

// Key 2753 holds a record with another class id and no name.
WeenieTableBuilder odd_key_table(std::uint32_t table_id) {
    WeenieTableBuilder t(table_id);
    // Class id 9999 is 0x270F, as odd_hit_lines expects. The record has no name, so its hit shows
    // no Name line.
    t.add(2753, WeenieBuilder(9999, 3).data_id_property(8, 0x06000001));
    return t;
}

// Class id 2753 under another key: not a hit, since the key is searched.
WeenieTableBuilder class_only_table(std::uint32_t table_id) {
    WeenieTableBuilder t(table_id);
    t.add(77, WeenieBuilder(2753, 22).string_property(1, "Misfiled Key"));
    return t;
}

// A hit block prints the record's class id and type, with a Name line only when the record has a
// name.
const std::string key_hit_lines = "  Entry WCID: 00000AC1\n  WeenieType: 22\n  Name: Copper Key\n";
const std::string odd_hit_lines = "  Entry WCID: 0000270F\n  WeenieType: 3\n";

// Neither file has an id with the 0x0E prefix. The table stored at 0x0F000001 is therefore not
// scanned, and the count is 0.
TEST_F(E2eTest, WeenieFindWithoutTablesSaysSo) {
    write_dat(dir / "portal.dat", {{0x06000001, Bytes(30, 1)}, {0x0F000001, key_table(0x0F000001).bytes()}});
    write_qva(dir / "empty.qva", {});
    for (const char* input : {"portal.dat", "empty.qva"}) {
        const ProgramResult r = run({"weenie-find", input, "1234"});
        EXPECT_EQ(r.status, 0) << r;
        EXPECT_EQ(r.out,
                  "Scanning 0 table files (0x0E prefix) for WCID 1234...\n"
                  "No WCID 1234 entries found in scan-able table files (0x0E range).\n");
        EXPECT_EQ(r.err, "");
    }
}

// Six ids carry the 0x0E prefix (0E000003 to 0E000007 and 0EFFFFFF), and all six are counted. Only
// 0E000003 and 0E000004 hit: the entries that fail to read or decode are passed over without any
// output on standard error.
TEST_F(E2eTest, WeenieFindOnADatFileSearchesEveryTableByKey) {
    DatWriter writer;
    writer.add(0x0E000003, key_table(0x0E000003).bytes());
    writer.add(0x0E000004, odd_key_table(0x0E000004).bytes(), {.compress = true});
    writer.add(0x0E000005, class_only_table(0x0E000005).bytes());
    writer.add(0x0E000006, truncated(key_table(0x0E000006).bytes()));  // fails to decode
    writer.add(0x0E000007, key_table(0x0E000007).bytes());             // fails to read, below
    writer.add(0x0EFFFFFF, Bytes{1, 2, 3});                             // too short for a table
    writer.add(0x0F000003, key_table(0x0F000003).bytes());             // not a table id
    writer.add(0x0D000003, key_table(0x0D000003).bytes());
    DatImage image = std::move(writer).finish();
    // Points entry 0E000007 at an offset far past the end of the file, so reading it fails.
    image.patch_entry(0x0E000007, EntryField::offset, 0x7FFFFF00);
    ASSERT_TRUE(image.write(dir / "portal.dat"));

    // A WCID with a letter in it is read as hex, with or without "0x", and an all-digit one as
    // decimal. All three spellings name 2753.
    for (const char* wcid : {"2753", "0xAC1", "AC1"}) {
        const ProgramResult r = run({"weenie-find", "portal.dat", wcid});
        EXPECT_EQ(r.status, 0) << r;
        EXPECT_EQ(r.err, "");
        // The directory's order is not fixed: compare the hit blocks as a set.
        const std::string head = "Scanning 6 table files (0x0E prefix) for WCID 2753...\n";
        // ASSERT ends the test on a wrong header, before substr is used on output that may be too
        // short.
        ASSERT_EQ(r.out.substr(0, head.size()), head) << r;
        const std::string block3 = "Hit in table 0E000003\n" + key_hit_lines;
        const std::string block4 = "Hit in table 0E000004\n" + odd_hit_lines;
        const std::string rest = r.out.substr(head.size());
        EXPECT_TRUE(rest == block3 + block4 || rest == block4 + block3) << r;
    }

    const ProgramResult none = run({"weenie-find", "portal.dat", "4242"});
    EXPECT_EQ(none.status, 0) << none;
    EXPECT_EQ(none.out,
              "Scanning 6 table files (0x0E prefix) for WCID 4242...\n"
              "No WCID 4242 entries found in scan-able table files (0x0E range).\n");
}

// The index is ordered by namespace, then by id. Hits are reported in that order and labelled
// "namespace:id".
TEST_F(E2eTest, WeenieFindOnAnArchiveScansTypeFourteenInIndexOrder) {
    write_qva(dir / "all.qva",
              {
                  {"eor/portal", 0x0E000003, table_type, key_table(0x0E000003).bytes()},
                  {"eor/portal", 0x06000009, table_type, odd_key_table(0x06000009).bytes()},  // table type, other id
                  {"eor/portal", 0x0E000001, 6, key_table(0x0E000001).bytes()},               // table id, other type
                  {"eor/portal", 0x0E000002, table_type, truncated(key_table(0x0E000002).bytes())},
                  {"eor/cell", 0x0E000003, table_type, key_table(0x0E000003).bytes()},
                  {"eor/cell", 0x0E000004, table_type, key_table(0x0E000004).bytes()},  // its label is damaged below
              },
              /*compress=*/true);
    // Index order: eor/cell 0E000003, 0E000004, then eor/portal 06000009, 0E000001, 0E000002, 0E000003.
    std::array<std::uint8_t, 32> damaged{'e', 'o', 'r', '/', 'c', 'e', 'l', 'l'};
    // A nonzero byte after the label's terminating zero damages the label.
    damaged[20] = 'x';  // data after the label's end
    // Index record 1 is eor/cell 0E000004 in the order given above.
    patch_index_namespace(dir / "all.qva", 1, damaged);

    const ProgramResult r = run({"weenie-find", "all.qva", "2753"});
    EXPECT_EQ(r.status, 0) << r;
    // 06000009 is hit although its id lacks the 0x0E prefix, and 0E000001 of type 6 is not, so
    // records are chosen by type. Neither the truncated 0E000002 nor the damaged label produces a
    // hit or an error.
    EXPECT_EQ(r.out, "Scanning 4 table files (0x0E prefix) for WCID 2753...\n"
                     "Hit in table eor/cell:0E000003\n" + key_hit_lines +
                     "Hit in table eor/portal:06000009\n" + odd_hit_lines +
                     "Hit in table eor/portal:0E000003\n" + key_hit_lines);
    EXPECT_EQ(r.err, "");
}

// --- JSON: weenie --json, weenie-find --json and weenie-export ---

// full_weenie as JSON: the counted properties only, typed, and the two keys with a role named.
const std::string full_weenie_json =
    R"({"classId":2753,"weenieType":22,"name":"Cl)" "\xC3\xA9" R"( de cuivre","iconId":100668148,"properties":{)"
    R"("int":[{"key":1,"value":16384},{"key":5,"value":10},{"key":19,"value":25}],)"
    R"("int64":[{"key":1,"value":5}],"bool":[{"key":19,"value":true}],"float":[{"key":39,"value":0.8}],)"
    R"("string":[{"key":1,"name":"name","value":"Cl)" "\xC3\xA9" R"( de cuivre"},{"key":14,"value":"Opens."}],)"
    R"("dataId":[{"key":1,"value":33554773},{"key":8,"name":"icon","value":100668148}],)"
    R"("instanceId":[{"key":1,"value":5}]}})";

TEST_F(WeenieTest, JsonHoldsWhatTheTextShowsAndEveryProperty) {
    const ProgramResult r = run({"weenie", "portal.dat", "0x0E100001", "--json"});
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(matches_schema("weenie.schema.json", r.out));
    // "id" is the decimal form of "hex", 235929601 for 0E100001.
    EXPECT_EQ(r.out, R"({"id":235929601,"hex":"0E100001","weenie":)" + full_weenie_json + "}\n");

    const ProgramResult nameless = run({"weenie", "portal.dat", "0x0E100002", "--json"});
    EXPECT_EQ(nameless.status, 0) << nameless;
    EXPECT_TRUE(matches_schema("weenie.schema.json", nameless.out));
    // A missing name and a missing icon are written as null rather than left out.
    EXPECT_NE(nameless.out.find(R"("classId":4100,"weenieType":7,"name":null,"iconId":null,)"), std::string::npos);
}

// Unlike text mode, where an unreadable record is one line and status 0, --json turns it into an
// error with status 1.
TEST_F(WeenieTest, JsonOfAnUnreadableRecordIsAnError) {
    const ProgramResult r = run({"weenie", "portal.dat", "0x0E100003", "--json"});
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("Error: Could not decode a Weenie record from ID 0E100003\n")) << r.err;
}

TEST_F(E2eTest, WeenieFindJsonListsEveryHitWithItsTable) {
    write_qva(dir / "all.qva", {{"eor/cell", 0x0E000003, table_type, key_table(0x0E000003).bytes()},
                                {"eor/portal", 0x06000009, table_type, odd_key_table(0x06000009).bytes()},
                                {"eor/portal", 0x0E000005, table_type, class_only_table(0x0E000005).bytes()}});
    const ProgramResult r = run({"weenie-find", "all.qva", "2753", "--json"});
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_TRUE(matches_schema("weenie-find.schema.json", r.out));
    // "tables" is 3, one for each type-14 record, hit or not. Hit ids are given in decimal and in
    // hex: 234881027 is 0x0E000003.
    EXPECT_TRUE(r.out.starts_with(R"({"wcid":2753,"tables":3,"hits":[{"id":234881027,"hex":"0E000003",)"
                                  R"("namespace":"eor/cell","weenie":{"classId":2753,"weenieType":22,"name":"Copper Key",)"))
        << r.out;
    EXPECT_NE(r.out.find(R"({"id":100663305,"hex":"06000009","namespace":"eor/portal","weenie":{"classId":9999,)"
                         R"("weenieType":3,"name":null,"iconId":100663297,)"),
              std::string::npos)
        << r.out;
    // The class-only table files 2753 under key 77, so nothing of it appears.
    EXPECT_EQ(r.out.find("Misfiled"), std::string::npos);

    const ProgramResult none = run({"weenie-find", "all.qva", "4242", "--json"});
    // With no hits, "hits" is an empty array and "tables" is still counted.
    EXPECT_EQ(none.out, R"({"wcid":4242,"tables":3,"hits":[]})" "\n");
}

class WeenieExportTest : public E2eTest {
protected:
    void SetUp() override {
        // 0E00000E and 0F000001 are not exported, which leaves four entries. The two good ones
        // give three templates: two from the table and the bare record.
        write_dat(dir / "portal.dat", {{0x0E000003, key_table(0x0E000003).bytes()},
                                       {0x0E000004, truncated(key_table(0x0E000004).bytes())},
                                       {0x0E00000E, Bytes(64, 7)},  // the spell table's id: passed over
                                       {0x0E100001, full_weenie().bytes()},
                                       {0x0E100003, truncated(full_weenie().bytes())},
                                       {0x0F000001, full_weenie().bytes()}});  // not a table id
    }
};

// One line per template: the table's by ascending key, then the bare record, key null.
const std::string table_lines =
    R"({"id":234881027,"hex":"0E000003","key":200,"weenie":{"classId":200,"weenieType":6,"name":"Training Sword",)";
// A record that is not inside a table has a null key.
const std::string bare_line = R"({"id":235929601,"hex":"0E100001","key":null,"weenie":)" + full_weenie_json + "}\n";

TEST_F(WeenieExportTest, StopsAtTheFirstDamagedEntryWithItsError) {
    const ProgramResult r = run({"weenie-export", "portal.dat"});
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_TRUE(r.out.starts_with(table_lines)) << r.out;
    // Only the two templates of 0E000003, which is read before the damaged 0E000004, reach
    // standard output before the export stops.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2);  // what came before it stays streamed
    EXPECT_EQ(r.err,
              "Error: Failed to decode weenie table or record 0E000004\n\nCaused by:\n"
              "    0: Binary read error: failed to fill whole buffer\n    1: failed to fill whole buffer\n");

    const ProgramResult to_file = run({"weenie-export", "portal.dat", "-o", "out.jsonl"});
    EXPECT_EQ(to_file.status, 1) << to_file;
    // When the export fails, no output file is left behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "out.jsonl"));
}

TEST_F(WeenieExportTest, KeepGoingReportsEachDamagedEntryAndWritesTheRest) {
    const ProgramResult r = run({"weenie-export", "portal.dat", "--keep-going", "-o", "out.jsonl"});
    EXPECT_EQ(r.status, 1) << r;
    // The counts are 3 templates from 4 entries. Each damaged entry gets one line on standard
    // error, headed by its hex id, and the status is still 1.
    EXPECT_EQ(r.out, "Wrote 3 templates from 4 entries to \"out.jsonl\"\n");
    EXPECT_EQ(r.err,
              "0E000004: Binary read error: failed to fill whole buffer: failed to fill whole buffer\n"
              "0E100003: Binary read error: failed to fill whole buffer: failed to fill whole buffer\n"
              "Error: 2 entries could not be decoded and were skipped\n");
    const std::string written = dir.read_text("out.jsonl");
    EXPECT_TRUE(matches_schema("weenie-export.schema.json", written));
    EXPECT_TRUE(written.starts_with(table_lines)) << written;
    EXPECT_NE(written.find(R"("key":2753,"weenie":{"classId":2753,)"), std::string::npos);
    EXPECT_TRUE(written.ends_with(bare_line)) << written;
}

TEST_F(E2eTest, WeenieExportOfAnArchiveNamesTheNamespace) {
    write_qva(dir / "both.qva", {{"eor/portal", 0x0E100001, table_type, full_weenie().bytes()},
                                 {"eor/cell", 0x0E000003, table_type, key_table(0x0E000003).bytes()}},
              /*compress=*/true);
    const ProgramResult r = run({"weenie-export", "both.qva", "--namespace", "eor/portal"});
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out, R"({"id":235929601,"hex":"0E100001","namespace":"eor/portal","key":null,"weenie":)" +
                         full_weenie_json + "}\n");
    // Without --namespace, every namespace in turn.
    const ProgramResult several = run({"weenie-export", "both.qva"});
    EXPECT_EQ(several.status, 0) << several;
    // Without --namespace, eor/cell comes first although it was written second, because the export
    // follows the index order.
    EXPECT_EQ(several.out, run({"weenie-export", "both.qva", "--namespace", "eor/cell"}).out + r.out);
    EXPECT_TRUE(several.out.starts_with(R"({"id":234881027,"hex":"0E000003","namespace":"eor/cell","key":200,)"))
        << several.out;
}

// A table file need not start with its own id: the bytes decide, and the export holds every template
// weenie-find finds.
TEST_F(E2eTest, WeenieExportTellsATableByDecodingIt) {
    // The table's own bytes name 0x0E000001, but the output uses 0x0E000002, the id of its
    // directory entry (234881026).
    write_dat(dir / "portal.dat", {{0x0E000002, key_table(0x0E000001).bytes()},  // another table's id
                                   {0x0E100001, full_weenie().bytes()}});
    const ProgramResult r = run({"weenie-export", "portal.dat"});
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(matches_schema("weenie-export.schema.json", r.out));
    EXPECT_TRUE(r.out.starts_with(R"({"id":234881026,"hex":"0E000002","key":200,"weenie":{"classId":200,)")) << r.out;
    EXPECT_NE(r.out.find(R"({"id":234881026,"hex":"0E000002","key":2753,"weenie":{"classId":2753,)"), std::string::npos);
    EXPECT_TRUE(r.out.ends_with(bare_line)) << r.out;
    // Three lines: the table's keys 200 and 2753, then the bare record.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3);
    EXPECT_EQ(run({"weenie-find", "portal.dat", "2753"}).out,
              "Scanning 2 table files (0x0E prefix) for WCID 2753...\nHit in table 0E000002\n" + key_hit_lines);
}

// An index record naming a namespace the archive has no range for is fetched within that namespace,
// is not found, and is passed over, as info and export with that namespace do not find it.
TEST_F(E2eTest, WeenieFindPassesOverARecordOfNoNamespaceOfTheArchive) {
    write_qva(dir / "all.qva", {{"eor/portal", 0x0E000003, table_type, key_table(0x0E000003).bytes()},
                                {"eor/portal", 0x0E000005, table_type, key_table(0x0E000005).bytes()}});
    // The label is zero-filled after "eor/elsewhere", so nothing follows its end.
    std::array<std::uint8_t, 32> elsewhere{};
    std::ranges::copy(std::string_view("eor/elsewhere"), elsewhere.begin());
    // Index record 0 is eor/portal 0E000003, which is the id that the info lookup below fails to
    // find.
    patch_index_namespace(dir / "all.qva", 0, elsewhere);

    const ProgramResult r = run({"weenie-find", "all.qva", "2753"});
    EXPECT_EQ(r.status, 0) << r;
    // The re-labelled record still counts as one of the 2 tables, but it gives no hit and no
    // error.
    EXPECT_EQ(r.out, "Scanning 2 table files (0x0E prefix) for WCID 2753...\nHit in table eor/portal:0E000005\n" +
                         key_hit_lines);
    EXPECT_EQ(r.err, "");
    const ProgramResult json = run({"weenie-find", "all.qva", "2753", "--json"});
    EXPECT_EQ(json.out.find("eor/elsewhere"), std::string::npos) << json.out;
    EXPECT_EQ(run({"info", "all.qva", "0x0E000003", "--namespace", "eor/elsewhere"}).err,
              "Error: File ID 0E000003 not found in provider\n");
}

}  // namespace
}  // namespace quorvel::test
