// End-to-end tests of qva-pack: accepted and refused names, namespaces, compression and round trips.
#include <algorithm>
#include <sstream>

#include <sys/stat.h>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "file_inputs.hpp"
#include "json_schema.hpp"
#include "quorvel/dat/archive/qva_reader.hpp"
#include "quorvel/test_support/packing_corpus.hpp"
#include "e2e_test.hpp"

namespace quorvel::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::UnorderedElementsAreArray;

// Splits on newlines; a trailing newline adds no empty last entry.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class QvaPackTest : public E2eTest {
protected:
    // Each test starts with an empty in directory; outputs are written beside it in dir unless a
    // test puts them inside.
    void SetUp() override { std::filesystem::create_directories(dir / "in"); }
    void put(const std::string& name, const Bytes& bytes) const { dir.write_file("in/" + name, bytes); }
    void put(const std::string& name, std::string_view text) const { dir.write_file("in/" + name, text); }
};

// A name is a hex id, a dot and a hex type, in either case and with an optional leading +;
// "00000001A.01" has nine digits but its value 0x1A still fits 32 bits.
TEST_F(QvaPackTest, HexNamesInEitherCaseBecomeEntries) {
    put("0600127D.6", "12345");
    put("0a00002f.0A", "123456");
    put("+1f.+1", "1234");
    put("00000001A.01", "123");
    const ProgramResult r = run({"qva-pack", "in", "out.qva"});
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out, "Packing files from \"in\" into \"out.qva\"\nSuccessfully packed 4 files into \"out.qva\"\n");
    EXPECT_EQ(r.err, "");
    const ProgramResult list = run({"list", "out.qva"});
    EXPECT_EQ(list.status, 0) << list;
    // Entries are listed by id, and their data lie back to back from 0x18: 0x18 + 3 = 0x1B, 0x1B +
    // 4 = 0x1F, 0x1F + 5 = 0x24.
    EXPECT_EQ(list.out,
              "eor/portal:0000001A - Model (OBJ) (0x00000001)     - Size: 3          - Offset: 00000018 - Flags: 00\n"
              "eor/portal:0000001F - Model (OBJ) (0x00000001)     - Size: 4          - Offset: 0000001B - Flags: 00\n"
              "eor/portal:0600127D - Texture (DDS/JPG) (0x00000006) - Size: 5          - Offset: 0000001F - Flags: 00\n"
              "eor/portal:0A00002F - Audio (WAV) (0x0000000A)     - Size: 6          - Offset: 00000024 - Flags: 00\n");
}

TEST_F(QvaPackTest, OtherEntriesAreSkippedWithOrWithoutALine) {
    // Going by these cases, a file name with no dot, several dots or bytes that are not UTF-8 is
    // skipped with a line, while directories, broken links, links to directories and FIFOs are
    // skipped without one.
    put("01.01", "a");
    put("notes", "n");
    put("a.b.c", "abc");
    put(std::string("\xff\xfe.06"), "x");  // not UTF-8: shown as an empty name
    std::filesystem::create_directories(dir / "in/0A00000B.06");
    dir.write_file("in/0A00000B.06/0C.06", "nested");
    std::filesystem::create_symlink("01.01", dir / "in/0D.06");           // a link to a regular file counts
    std::filesystem::create_symlink("nowhere", dir / "in/0E.06");         // a broken link does not
    std::filesystem::create_directory_symlink(".", dir / "in/0F.06");     // nor a link to a directory
    ASSERT_EQ(::mkfifo((dir / "in/10.06").c_str(), 0644), 0);            // nor a FIFO
    const ProgramResult r = run({"qva-pack", "in", "out.qva"});
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.err, "");
    auto lines = lines_of(r.out);
    // Five lines: the opening line, three skip lines and the summary.
    ASSERT_EQ(lines.size(), 5u) << r;
    EXPECT_EQ(lines.front(), "Packing files from \"in\" into \"out.qva\"");
    EXPECT_EQ(lines.back(), "Successfully packed 2 files into \"out.qva\"");
    // Skip lines come in directory order, which is not fixed, so they are matched in any order.
    EXPECT_THAT(std::vector<std::string>(lines.begin() + 1, lines.end() - 1),
                UnorderedElementsAreArray({"Skipping notes (expected format: [ID].[TYPE] in hex)",
                                           "Skipping a.b.c (expected format: [ID].[TYPE] in hex)",
                                           "Skipping  (expected format: [ID].[TYPE] in hex)"}));
    // The link 0D.06 is packed with its target's one byte, right after 01.01 at 0x18 + 1 = 0x19.
    EXPECT_EQ(run({"list", "out.qva"}).out,
              "eor/portal:00000001 - Model (OBJ) (0x00000001)     - Size: 1          - Offset: 00000018 - Flags: 00\n"
              "eor/portal:0000000D - Texture (DDS/JPG) (0x00000006) - Size: 1          - Offset: 00000019 - Flags: 00\n");
}

// Unlike the skipped names, a name with exactly one dot whose parts fail to parse stops the whole
// pack with status 1 and leaves no archive; "10000000A" is 0x10000000A, past 32 bits, hence the
// overflow cause.
TEST_F(QvaPackTest, BadHexNamesStopThePackWithTheirCause) {
    const struct {
        std::string name;
        std::string err;
    } cases[] = {
        {".gitkeep", "Error: Invalid hex ID in filename: .gitkeep\n\nCaused by:\n    cannot parse integer from empty string\n"},
        {"0A00000B.", "Error: Invalid hex Type ID in filename: 0A00000B.\n\nCaused by:\n    cannot parse integer from empty string\n"},
        {"readme.txt", "Error: Invalid hex ID in filename: readme.txt\n\nCaused by:\n    invalid digit found in string\n"},
        {"0x1A.06", "Error: Invalid hex ID in filename: 0x1A.06\n\nCaused by:\n    invalid digit found in string\n"},
        {"10000000A.01", "Error: Invalid hex ID in filename: 10000000A.01\n\nCaused by:\n    number too large to fit in target type\n"},
        {"01.100000000", "Error: Invalid hex Type ID in filename: 01.100000000\n\nCaused by:\n    number too large to fit in target type\n"},
        {"+.01", "Error: Invalid hex ID in filename: +.01\n\nCaused by:\n    invalid digit found in string\n"},
        {"01.-1", "Error: Invalid hex Type ID in filename: 01.-1\n\nCaused by:\n    invalid digit found in string\n"},
        {" 1.01", "Error: Invalid hex ID in filename:  1.01\n\nCaused by:\n    invalid digit found in string\n"},
        {"out.qva", "Error: Invalid hex ID in filename: out.qva\n\nCaused by:\n    invalid digit found in string\n"},
    };
    for (const auto& c : cases) {
        // Clears the previous case's input, so each run sees only one name.
        std::filesystem::remove_all(dir / "in");
        put(c.name, "x");
        const ProgramResult r = run({"qva-pack", "in", "out.qva"});
        EXPECT_EQ(r.status, 1) << r;
        EXPECT_EQ(r.out, "Packing files from \"in\" into \"out.qva\"\n");
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(std::filesystem::exists(dir / "out.qva")) << c.name;
    }
}

TEST_F(QvaPackTest, AnEarlierArchiveInsideTheInputStopsTheNextRun) {
    put("01.06", "x");
    // The first run writes out.qva inside its own input; the second run treats it as an input
    // named with one dot and fails on its hex id.
    const ProgramResult first = run({"qva-pack", "in", "in/out.qva"});
    EXPECT_EQ(first.status, 0) << first;
    const ProgramResult second = run({"qva-pack", "in", "in/out.qva"});
    EXPECT_EQ(second.status, 1) << second;
    EXPECT_EQ(second.err, "Error: Invalid hex ID in filename: out.qva\n\nCaused by:\n    invalid digit found in string\n");
}

TEST_F(QvaPackTest, TheSameIdTwiceIsADuplicateInTheChosenNamespace) {
    // 0A and 00A parse to the same id 0xA; the differing types do not stop them counting as a
    // duplicate.
    put("0A.06", "a");
    put("00A.07", "b");
    const struct {
        std::string output;
        std::string err;
    } cases[] = {
        {"out.qva", "Error: Duplicate namespaced file eor/portal:0000000A detected\n"},
        {"cell.qva", "Error: Duplicate namespaced file eor/cell:0000000A detected\n"},
    };
    for (const auto& c : cases) {
        const ProgramResult r = run({"qva-pack", "in", c.output});
        EXPECT_EQ(r.status, 1) << r;
        EXPECT_EQ(r.out, "Packing files from \"in\" into \"" + c.output + "\"\n");
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(std::filesystem::exists(dir / c.output));
    }
}

// Going by these cases, the namespace is eor/cell when the final component's stem contains "cell"
// in any case ("data.cell" has stem "data"), and eor/portal otherwise.
TEST_F(QvaPackTest, NamespaceFollowsTheOutputName) {
    put("01.06", "x");
    // The directory lets sub.cell/out.qva be written, showing that "cell" in a directory name does
    // not count.
    std::filesystem::create_directories(dir / "sub.cell");
    const struct {
        std::string output;
        std::string label;
    } cases[] = {
        {"cell.qva", "eor/cell"},
        {"CELLS.QVA", "eor/cell"},
        {"archive.cell.qva", "eor/cell"},
        {"excellent.qva", "eor/cell"},
        {"Cell", "eor/cell"},
        {".cell", "eor/cell"},
        {"portal.qva", "eor/portal"},
        {"data.cell", "eor/portal"},
        {"out", "eor/portal"},
        {"sub.cell/out.qva", "eor/portal"},  // only the final component counts
        {"ce ll.qva", "eor/portal"},
    };
    for (const auto& c : cases) {
        const ProgramResult r = run({"qva-pack", "in", c.output});
        EXPECT_EQ(r.status, 0) << r;
        // Read directly: names without a .qva extension are not what the provider opens.
        auto reader = QvaReader::open(dir / c.output);
        ASSERT_TRUE(reader) << c.output;
        // All inputs go into one namespace, so each archive has exactly one span.
        ASSERT_EQ(reader->spans().size(), 1u);
        EXPECT_EQ(reader->spans()[0].namespace_.as_str(), c.label) << c.output;
    }
}

TEST_F(QvaPackTest, NamespaceOptionOverridesTheName) {
    put("01.06", "x");
    // The option wins both ways: cell.qva gets a custom label, and out.qva gets eor/cell.
    for (const auto& [output, label] : {std::pair{"cell.qva", "mod/textures"}, std::pair{"out.qva", "eor/cell"}}) {
        const ProgramResult r = run({"qva-pack", "in", output, "--namespace", label});
        EXPECT_EQ(r.status, 0) << r;
        auto reader = QvaReader::open(dir / output);
        ASSERT_TRUE(reader) << output;
        ASSERT_EQ(reader->spans().size(), 1u);
        EXPECT_EQ(reader->spans()[0].namespace_.as_str(), label) << output;
    }
    // A 33-byte label is refused before anything is written, so bad.qva must not exist.
    const ProgramResult bad = run({"qva-pack", "in", "bad.qva", "--namespace", std::string(33, 'n')});
    EXPECT_EQ(bad.status, 1) << bad;
    EXPECT_EQ(bad.err, "Error: Invalid namespace: namespace label '" + std::string(33, 'n') + "' exceeds 32 bytes\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.qva"));
}

TEST_F(QvaPackTest, EmptyDirectoryGivesTheEmptyArchive) {
    // An empty input still gives an archive, compared byte for byte with a fixed image, so any
    // change to the empty layout fails here.
    const ProgramResult r = run({"qva-pack", "in", "empty.qva"});
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out, "Packing files from \"in\" into \"empty.qva\"\nSuccessfully packed 0 files into \"empty.qva\"\n");
    const Bytes expected = {'Q', 'V', 'A', 0, 2, 0, 0, 0, 0, 0, 0, 0, 28, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(dir.read_file("empty.qva"), expected);
}

TEST_F(QvaPackTest, InputThatCannotBeListed) {
    // plain is a regular file, so listing it fails with "Not a directory", while missing does not
    // exist at all.
    dir.write_file("plain", "x");
    const struct {
        std::string input;
        std::string cause;
    } cases[] = {
        {"missing", "No such file or directory"},
        {"plain", "Not a directory"},
    };
    for (const auto& c : cases) {
        const ProgramResult r = run({"qva-pack", c.input, "out.qva"});
        EXPECT_EQ(r.status, 1) << r;
        EXPECT_EQ(r.out, "Packing files from \"" + c.input + "\" into \"out.qva\"\n");
        EXPECT_EQ(r.err, "Error: Failed to read input directory\n\nCaused by:\n    " + c.cause + "\n");
        EXPECT_FALSE(std::filesystem::exists(dir / "out.qva"));
    }
}

TEST_F(QvaPackTest, ArchiveThatCannotBeWritten) {
    put("01.06", "x");
    // The output's parent directories do not exist; the error chain has two numbered causes.
    const ProgramResult r = run({"qva-pack", "in", "no/such/dir/out.qva"});
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_EQ(r.out, "Packing files from \"in\" into \"no/such/dir/out.qva\"\n");
    EXPECT_EQ(r.err,
              "Error: Failed to write QVA file\n\nCaused by:\n"
              "    0: IO error: No such file or directory\n"
              "    1: No such file or directory\n");
}

TEST_F(QvaPackTest, PathsInMessagesAreQuoted) {
    // The input name holds a quote and a tab, the output name a backslash; both messages escape
    // them as the provider messages do.
    std::filesystem::create_directories(dir / "in \"x\"\t");
    const ProgramResult r = run({"qva-pack", "in \"x\"\t", "a\\b.qva"});
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out,
              "Packing files from \"in \\\"x\\\"\\t\" into \"a\\\\b.qva\"\n"
              "Successfully packed 0 files into \"a\\\\b.qva\"\n");
}

TEST_F(QvaPackTest, CompressionFlagSetsFlagsWhereTheFrameIsShorter) {
    // Only the 5000 compressible bytes gain flag 01; the 100 pattern bytes stay uncompressed since
    // their frame is not shorter.
    put("01.06", compressible_bytes(5000));
    put("02.06", pattern_bytes(100, 1));
    const std::string plain =
        "eor/portal:00000001 - Texture (DDS/JPG) (0x00000006) - Size: 5000       - Offset: 00000018 - Flags: 00\n"
        "eor/portal:00000002 - Texture (DDS/JPG) (0x00000006) - Size: 100        - Offset: 000013A0 - Flags: 00\n";
    ProgramResult r = run({"qva-pack", "in", "plain.qva"});
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_EQ(run({"list", "plain.qva"}).out, plain);

    // -c and --compress are accepted before, between or after the positional arguments.
    const std::vector<std::vector<std::string>> compressed_runs = {
        {"qva-pack", "-c", "in", "c1.qva"},
        {"qva-pack", "in", "--compress", "c2.qva"},
        {"qva-pack", "in", "c3.qva", "-c"},
    };
    Bytes first;
    for (const auto& args : compressed_runs) {
        r = run(args);
        ASSERT_EQ(r.status, 0) << r;
        // When -c comes last the output name is args[2]; otherwise it is the last argument.
        const std::string name = args[args.size() - 1] == "-c" ? args[2] : args[args.size() - 1];
        const auto lines = lines_of(run({"list", name}).out);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_THAT(lines[0], testing::StartsWith("eor/portal:00000001 - Texture (DDS/JPG) (0x00000006) - Size: 5000       - Offset: 00000018 - Flags: 01"));
        // The second offset depends on the first entry's compressed size, so only the start and
        // end of that line are checked.
        EXPECT_THAT(lines[1], testing::StartsWith("eor/portal:00000002 - Texture (DDS/JPG) (0x00000006) - Size: 100        - Offset: "));
        EXPECT_THAT(lines[1], testing::EndsWith(" - Flags: 00"));
        EXPECT_LT(std::filesystem::file_size(dir / name), std::filesystem::file_size(dir / "plain.qva"));
        // Every compressed run must give the same bytes as the first one.
        if (first.empty()) first = dir.read_file(name);
        EXPECT_EQ(dir.read_file(name), first);
    }
}

TEST_F(QvaPackTest, EveryNumberOfJobsGivesTheSameArchive) {
    // 60 files named as 8-digit uppercase hex with type 6: every third holds 300 + id pattern
    // bytes (id 3 gives 303), the rest 2000 + 37 * id compressible bytes (id 1 gives 2037).
    for (std::uint32_t id = 1; id <= 60; ++id)
        put(fmt::format("{:08X}.06", id), id % 3 == 0 ? pattern_bytes(300 + id, static_cast<std::uint8_t>(id))
                                                      : compressible_bytes(2000 + 37 * id));
    Bytes first;
    // 1, 2 and 8 jobs, and a run without -j, must all give byte-identical archives.
    for (const char* jobs : {"1", "2", "8"}) {
        SCOPED_TRACE(jobs);
        const std::string name = fmt::format("j{}.qva", jobs);
        const ProgramResult r = run({"qva-pack", "-c", "-j", jobs, "in", name});
        ASSERT_EQ(r.status, 0) << r;
        EXPECT_EQ(r.out, fmt::format("Packing files from \"in\" into \"{0}\"\nSuccessfully packed 60 files into \"{0}\"\n", name));
        if (first.empty()) first = dir.read_file(name);
        EXPECT_EQ(dir.read_file(name), first);
    }
    ASSERT_EQ(run({"qva-pack", "-c", "in", "default.qva"}).status, 0);
    EXPECT_EQ(dir.read_file("default.qva"), first);
    EXPECT_EQ(run({"verify", "j8.qva"}).status, 0);
}

TEST_F(QvaPackTest, AFileThatFailsToReadEndsEveryNumberOfJobsWithItsErrorAndKeepsTheOldArchive) {
    // The process's own memory opens as a regular file but fails to read at offset 0.
    if (!std::filesystem::exists("/proc/self/mem")) GTEST_SKIP() << "no /proc";
    // 39 files, leaving out id 0x14, whose name is later taken by a link to /proc/self/mem.
    for (std::uint32_t id = 1; id <= 40; ++id)
        if (id != 0x14) put(fmt::format("{:08X}.06", id), compressible_bytes(1000 + id));
    // A good archive is written first so the failing runs can be checked to leave it untouched.
    ASSERT_EQ(run({"qva-pack", "-c", "in", "out.qva"}).status, 0);
    const Bytes old = dir.read_file("out.qva");
    std::filesystem::create_symlink("/proc/self/mem", dir / "in/00000014.06");

    for (const char* jobs : {"1", "2", "8"}) {
        SCOPED_TRACE(jobs);
        const ProgramResult r = run({"qva-pack", "-c", "-j", jobs, "in", "out.qva"});
        EXPECT_EQ(r.status, 1) << r;
        EXPECT_EQ(r.out, "Packing files from \"in\" into \"out.qva\"\n");
        // The read error is reported alone, with no Caused-by chain.
        EXPECT_EQ(r.err, "Error: Input/output error\n");
        EXPECT_EQ(dir.read_file("out.qva"), old);
        // dir should hold only in and out.qva, so a leftover temporary file makes the count 3.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2) << "a temporary was left behind";
    }
}

TEST_F(QvaPackTest, PackedArchiveRoundTripsThroughListInfoAndExport) {
    // The set includes an empty file, the largest id 0xFFFFFFFF and a type wider than 8 bits.
    const struct {
        std::uint32_t id;
        std::uint32_t type;
        Bytes bytes;
    } files[] = {
        {0x01000005, 0x01, pattern_bytes(700, 1)},
        {0x06000001, 0x06, compressible_bytes(9000)},
        {0x0A000002, 0x0A, Bytes{}},
        {0xFFFFFFFF, 0xFFFFFF00, pattern_bytes(1, 2)},
    };
    // Types are written in unpadded hex, so {0x0A000002, 0x0A} becomes "0A000002.A".
    for (const auto& f : files) put(fmt::format("{:08X}.{:X}", f.id, f.type), f.bytes);
    for (const bool compress : {false, true}) {
        std::vector<std::string> args = {"qva-pack", "in", "round.qva"};
        if (compress) args.push_back("-c");
        const ProgramResult pack = run(args);
        ASSERT_EQ(pack.status, 0) << pack;
        EXPECT_EQ(pack.out, "Packing files from \"in\" into \"round.qva\"\nSuccessfully packed 4 files into \"round.qva\"\n");

        const auto lines = lines_of(run({"list", "round.qva"}).out);
        ASSERT_EQ(lines.size(), 4u);
        for (std::size_t i = 0; i < 4; ++i) {
            const auto& f = files[i];
            EXPECT_THAT(lines[i], testing::StartsWith(fmt::format("eor/portal:{:08X} - ", f.id)));
            // Sizes are left-aligned in 10 columns, as in "Size: 700        - ".
            EXPECT_THAT(lines[i], testing::HasSubstr(fmt::format(" - Size: {:<10} - ", f.bytes.size())));

            const auto info = lines_of(run({"info", "round.qva", fmt::format("0x{:X}", f.id)}).out);
            ASSERT_EQ(info.size(), 8u);
            EXPECT_EQ(info[1], fmt::format("File ID:   {:08X}", f.id));
            EXPECT_THAT(info[2], testing::EndsWith(fmt::format("(0x{:08X})", f.type)));
            EXPECT_EQ(info[3], fmt::format("Size:      {}", f.bytes.size()));
            EXPECT_EQ(info[7], compress && f.id == 0x06000001 ? "Compressed:true" : "Compressed:false");

            // The id is passed in decimal here, while info got it as 0x hex; both forms are
            // accepted.
            const ProgramResult exported = run({"export", "round.qva", std::to_string(f.id)});
            ASSERT_EQ(exported.status, 0) << exported;
            // Without -o, export writes eor_portal_<8-digit hex id>.bin in the working directory,
            // overwritten on the second pass.
            const std::string name = fmt::format("eor_portal_{:08X}.bin", f.id);
            EXPECT_EQ(exported.out, "Exported " + fmt::format("{:08X}", f.id) + " to \"" + name + "\"\n");
            EXPECT_EQ(dir.read_file(name), f.bytes) << name;
        }
    }
    // After the compressed pass the first entry is still uncompressed at 0x18, since 700 pattern
    // bytes do not shrink.
    EXPECT_EQ(lines_of(run({"list", "round.qva"}).out)[0],
              "eor/portal:01000005 - Model (OBJ) (0x00000001)     - Size: 700        - Offset: 00000018 - Flags: 00");
}

// Landblocks of a 24 x 24 patch and 600 templates: enough entries for their dictionaries to pay.
std::vector<LooseFile> dictionary_corpus() {
    auto files = cell_corpus(24);
    auto templates = template_corpus(600);
    files.insert(files.end(), std::make_move_iterator(templates.begin()), std::make_move_iterator(templates.end()));
    return files;
}

TEST_F(QvaPackTest, DictionariesGiveASmallerVersionThreeArchiveThatReadsBackTheSameFiles) {
    const auto files = dictionary_corpus();
    ASSERT_TRUE(write_loose_files(dir / "in", files));
    // The same input is packed twice: -c --dict gives dict.qva and -c alone gives plain.qva.
    for (const auto& [args, name] : {std::pair{std::vector<std::string>{"-c", "--dict"}, "dict.qva"},
                                     {std::vector<std::string>{"-c"}, "plain.qva"}}) {
        std::vector<std::string> command{"qva-pack"};
        command.insert(command.end(), args.begin(), args.end());
        command.insert(command.end(), {"in", name});
        const ProgramResult pack = run(command);
        ASSERT_EQ(pack.status, 0) << pack;
        EXPECT_EQ(pack.out, fmt::format("Packing files from \"in\" into \"{0}\"\nSuccessfully packed {1} files into \"{0}\"\n",
                                        name, files.size()));
    }
    const auto size_with = std::filesystem::file_size(dir / "dict.qva");
    const auto size_without = std::filesystem::file_size(dir / "plain.qva");
    // size_with * 4 < size_without * 3 requires the dictionary archive to be under three quarters
    // of the plain one: a 1000-byte plain archive needs a dictionary archive under 750 bytes.
    EXPECT_LT(size_with * 4, size_without * 3) << size_with << " vs " << size_without;

    const auto meta = lines_of(run({"meta", "dict.qva"}).out);
    ASSERT_GE(meta.size(), 7u);
    EXPECT_EQ(meta[4], "Version:     3");
    EXPECT_THAT(meta[7], testing::MatchesRegex("Dictionaries: 3 \\([0-9]+ bytes\\)"));
    EXPECT_EQ(lines_of(run({"meta", "plain.qva"}).out)[4], "Version:     2");
    EXPECT_EQ(lines_of(run({"list", "dict.qva"}).out).size(), files.size());

    const ProgramResult unpacked = run({"unpack", "dict.qva", "out"});
    ASSERT_EQ(unpacked.status, 0) << unpacked;
    // unpack names each file as its 8-digit hex id and unpadded hex type, and every file must come
    // back byte for byte.
    for (const auto& f : files) ASSERT_EQ(dir.read_file(fmt::format("out/{:08X}.{:X}", f.id, f.type)), f.bytes) << f.id;
    const ProgramResult verified = run({"verify", "dict.qva"});
    EXPECT_EQ(verified.status, 0) << verified;
    EXPECT_THAT(verified.out, testing::EndsWith(": no problems\n"));

    // One entry is exported by decimal id and its reported size checked, so single lookups read
    // through the dictionaries too.
    const auto& probe = files[501];
    const ProgramResult exported = run({"export", "dict.qva", std::to_string(probe.id), "-o", "probe.bin"});
    ASSERT_EQ(exported.status, 0) << exported;
    EXPECT_EQ(dir.read_file("probe.bin"), probe.bytes);
    EXPECT_EQ(lines_of(run({"info", "dict.qva", std::to_string(probe.id)}).out)[3], fmt::format("Size:      {}", probe.bytes.size()));
}

TEST_F(QvaPackTest, DictionaryPackingGivesTheSameArchiveForEveryNumberOfJobs) {
    ASSERT_TRUE(write_loose_files(dir / "in", dictionary_corpus()));
    // The single-job archive is the baseline; repeating one job in the loop also checks that two
    // runs agree.
    ASSERT_EQ(run({"qva-pack", "-c", "--dict", "-j", "1", "in", "j1.qva"}).status, 0);
    const Bytes first = dir.read_file("j1.qva");
    for (const char* jobs : {"1", "2", "8"}) {
        SCOPED_TRACE(jobs);
        const ProgramResult r = run({"qva-pack", "-c", "--dict", "-j", jobs, "in", "again.qva"});
        ASSERT_EQ(r.status, 0) << r;
        EXPECT_EQ(dir.read_file("again.qva"), first);
    }
}

// The commands that read with several threads, and diff, read a version 3 archive as they read the
// version 2 archive of the same files.
TEST_F(QvaPackTest, ParallelReadersAndDiffReadADictionaryArchiveLikeAPlainOne) {
    const auto files = dictionary_corpus();
    ASSERT_TRUE(write_loose_files(dir / "in", files));
    ASSERT_EQ(run({"qva-pack", "-c", "--dict", "-j", "2", "in", "dict.qva"}).status, 0);
    ASSERT_EQ(run({"qva-pack", "-c", "-j", "2", "in", "plain.qva"}).status, 0);

    const ProgramResult unpacked = run({"unpack", "-j", "2", "dict.qva", "out"});
    ASSERT_EQ(unpacked.status, 0) << unpacked;
    for (const auto& f : files) ASSERT_EQ(dir.read_file(fmt::format("out/{:08X}.{:X}", f.id, f.type)), f.bytes) << f.id;
    const ProgramResult verified = run({"verify", "-j", "2", "dict.qva"});
    EXPECT_EQ(verified.status, 0) << verified;
    EXPECT_THAT(verified.out, testing::EndsWith(": no problems\n"));
    // diff in both directions must find no difference, since both archives hold the same files.
    for (const auto& [old_input, new_input] : {std::pair{"dict.qva", "plain.qva"}, {"plain.qva", "dict.qva"}}) {
        const ProgramResult diffed = run({"diff", old_input, new_input, "--exit-code"});
        EXPECT_EQ(diffed.status, 0) << diffed;
    }

    // In JSON, the version 3 archive reports version 3 and a dictionaries object, while the
    // version 2 one has no dictionaries key at all.
    const ProgramResult with = run({"meta", "--json", "dict.qva"});
    ASSERT_EQ(with.status, 0) << with;
    EXPECT_TRUE(matches_schema("meta.schema.json", with.out));
    EXPECT_THAT(with.out, testing::HasSubstr("\"version\":3,"));
    EXPECT_THAT(with.out, testing::HasSubstr("\"dictionaries\":{\"count\":3,\"bytes\":"));
    const ProgramResult without = run({"meta", "--json", "plain.qva"});
    ASSERT_EQ(without.status, 0) << without;
    EXPECT_TRUE(matches_schema("meta.schema.json", without.out));
    EXPECT_THAT(without.out, testing::Not(testing::HasSubstr("dictionaries")));
}

// Option errors end with status 2, unlike the status 1 of failures during a pack, and no archive
// is written.
TEST_F(QvaPackTest, DictionariesNeedCompressionAndJobsAreCountedLikeElsewhere) {
    put("01.01", "a");
    const struct {
        std::vector<std::string> options;
        std::string first_line;
    } cases[] = {
        {{"--dict"}, "error: --dict requires --compress"},
        // A count of threads that cannot be started once ended the program with an abort.
        {{"-c", "-j", "4000000000"}, "error: --jobs: Value 4000000000 not in range 1 to 32"},
        {{"-c", "-j", "0"}, "error: --jobs: Value 0 not in range 1 to 32"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"qva-pack", "in", "out.qva"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProgramResult r = run(args);
        EXPECT_EQ(r.status, 2) << r;
        EXPECT_THAT(r.err, testing::StartsWith(c.first_line + "\n")) << r;
        EXPECT_FALSE(std::filesystem::exists(dir / "out.qva"));
    }
}

}  // namespace
}  // namespace quorvel::test
