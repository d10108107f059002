// End-to-end tests of "unpack": the round trip through qva-pack, file names, namespaces, refusals,
// selection, conversion, damaged entries, workers and JSON.
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "quorvel/common/byte_cursor.hpp"
#include "quorvel/dat/archive/qva_writer.hpp"
#include "quorvel/test_support/dat_writer.hpp"
#include "archive_inputs.hpp"
#include "e2e_test.hpp"
#include "file_inputs.hpp"
#include "json_schema.hpp"

namespace quorvel::test {
namespace {

using Files = std::map<std::string, std::vector<std::uint8_t>>;

// Every file of a directory by name; a subdirectory would fail the comparison as an empty entry.
Files read_directory(const std::filesystem::path& dir) {
    Files files;
    for (const auto& item : std::filesystem::directory_iterator(dir)) {
        // The map entry is created before the regular-file check, so a subdirectory shows up as an
        // empty file. is_regular_file follows symlinks, so a link to a file contributes its
        // target's bytes. Only the top level is read.
        std::vector<std::uint8_t>& bytes = files[item.path().filename().string()];
        if (!item.is_regular_file()) continue;
        std::ifstream in(item.path(), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

// Runs of repeated bytes, so that both compressors find matches, with a seed-dependent start.
std::vector<std::uint8_t> sample_bytes(std::size_t n, std::uint32_t seed) {
    std::vector<std::uint8_t> bytes(n);
    // Each byte is seed * 31 + (i / 7) * (seed % 5 + 1), wrapped to 8 bits. Seed 3 gives 93 for
    // bytes 0 to 6, 97 for bytes 7 to 13, and so on.
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(seed * 31 + (i / 7) * (seed % 5 + 1));
    return bytes;
}

// Pairs an id's top byte with the type code that must appear after the dot in the file name.
struct PrefixType {
    std::uint32_t prefix;
    std::uint32_t type;  // the code the directory name must carry
};
// Portal files classify by the id's top byte; 0x07 is a texture too, 0x5A names no type.
constexpr PrefixType prefixes[] = {{0x01, 0x1}, {0x07, 0x6}, {0x0A, 0xA}, {0x0E, 0xE}, {0x22, 0x22}, {0x5A, 0x0}};

using UnpackTest = E2eTest;

TEST_F(UnpackTest, RoundTripThroughQvaPackRebuildsTheSameDirectory) {
    DatWriter writer;
    Files expected;
    for (std::uint32_t k = 0; k < 3000; ++k) {
        const PrefixType& p = prefixes[k % std::size(prefixes)];
        // k * 13 stays below 2^24 (2999 * 13 = 38987), so it never reaches the prefix byte and all
        // 3000 ids differ. For k = 1 the prefix is 0x07, the id is 0x0700000D and the name is
        // "0700000D.6".
        const std::uint32_t id = (p.prefix << 24) | (k * 13);
        // Sizes run from 0 bytes (k = 0) up to 2499, and every third entry is stored compressed.
        auto data = sample_bytes((k * 37) % 2500, k);
        expected[fmt::format("{:08X}.{:X}", id, p.type)] = data;
        writer.add(id, std::move(data), {.compress = k % 3 == 0});
    }
    writer.add(0xFFFF0001, {1, 2, 3});  // the iteration record has a type of its own
    expected["FFFF0001.FE01"] = {1, 2, 3};
    ASSERT_TRUE(std::move(writer).finish().write(dir / "portal.dat"));

    const ProgramResult first = run({"unpack", "portal.dat", "first"});
    ASSERT_EQ(first.status, 0) << first;
    // The 3000 entries plus the iteration record make 3001.
    EXPECT_EQ(first.out, "Unpacked 3001 entries into \"first\"\n");
    EXPECT_EQ(first.err, "");
    EXPECT_EQ(read_directory(dir / "first"), expected);

    // The first directory is packed into an archive and unpacked again, and the second directory
    // must equal expected as well.
    const ProgramResult pack = run({"qva-pack", "-c", "first", "portal.qva"});
    ASSERT_EQ(pack.status, 0) << pack;
    const ProgramResult second = run({"unpack", "portal.qva", "second"});
    ASSERT_EQ(second.status, 0) << second;
    EXPECT_EQ(second.out, "Unpacked 3001 entries into \"second\"\n");
    EXPECT_EQ(read_directory(dir / "second"), expected);

    for (const char* input : {"portal.dat", "portal.qva"}) {
        const ProgramResult verified = run({"verify", input});
        EXPECT_EQ(verified.status, 0) << input << "\n" << verified;
        // Only the byte count is left open here; the check below ties the two inputs' counts
        // together.
        EXPECT_THAT(verified.out, testing::MatchesRegex("Checked 3001 entries, [0-9]+ bytes: no problems\n"));
        EXPECT_EQ(verified.err, "");
    }
    // Both inputs hold the same bytes after decompression.
    EXPECT_EQ(run({"verify", "portal.dat"}).out, run({"verify", "portal.qva"}).out);
}

// An archive with the same ids in two namespaces, told apart by content.
void write_two_namespace_archive(const std::filesystem::path& path) {
    QvaWriter writer;
    ASSERT_TRUE(writer.add("eor/portal", 0x06000001, 0x6, {'p', '1'}));
    ASSERT_TRUE(writer.add("eor/portal", 0x0A000002, 0xA, {'p', '2'}));
    // The cell entry's type, 0xFE, is what its file name carries.
    ASSERT_TRUE(writer.add("eor/cell", 0x0123FFFF, 0xFE, {'c', '1'}));
    ASSERT_TRUE(std::move(writer).write(path));
}

TEST_F(UnpackTest, NamespaceSelectsOneDatasetOfAnArchive) {
    write_two_namespace_archive(dir / "both.qva");
    const ProgramResult cell = run({"unpack", "both.qva", "cell", "--namespace", "eor/cell"});
    ASSERT_EQ(cell.status, 0) << cell;
    EXPECT_EQ(read_directory(dir / "cell"), (Files{{"0123FFFF.FE", {'c', '1'}}}));
    // The namespace is accepted as a separate argument or as --namespace=, before or after the
    // positional arguments.
    const ProgramResult portal = run({"unpack", "--namespace=eor/portal", "both.qva", "portal"});
    ASSERT_EQ(portal.status, 0) << portal;
    EXPECT_EQ(read_directory(dir / "portal"), (Files{{"06000001.6", {'p', '1'}}, {"0A000002.A", {'p', '2'}}}));
}

TEST_F(UnpackTest, FailuresLeaveNoFilesBehind) {
    write_two_namespace_archive(dir / "both.qva");
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // Each failure is found before the output directory is created, so out never exists afterwards
    // and every case can reuse the name.
    const Case cases[] = {
        {{"unpack", "both.qva", "out"},
         "Error: Other error: QVA v2 archive contains multiple namespaces; explicit namespace lookup is required\n"},
        {{"unpack", "both.qva", "out", "--namespace", "eor/none"},
         "Error: Namespace \"eor/none\" not found in the archive\n"},
        {{"unpack", "both.qva", "out", "--namespace", ""}, "Error: Invalid namespace: namespace label cannot be empty\n"},
        {{"unpack", "missing.qva", "out"},
         "Error: Failed to open file at missing.qva: No such file or directory\n\nCaused by:\n    No such file or "
         "directory\n"},
    };
    for (const Case& c : cases) {
        const ProgramResult r = run(c.args);
        EXPECT_EQ(r.status, 1) << r;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(std::filesystem::exists(dir / "out"));
    }
}

TEST_F(UnpackTest, RefusesToOverwriteUnlessForced) {
    DatWriter writer;
    writer.add(0x06000001, {1, 2});
    writer.add(0x06000002, {3, 4});
    ASSERT_TRUE(std::move(writer).finish().write(dir / "portal.dat"));
    // Only the second entry's name exists beforehand.
    dir.write_file("out/06000002.6", "old");

    const ProgramResult refused = run({"unpack", "portal.dat", "out"});
    EXPECT_EQ(refused.status, 1) << refused;
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err,
              "Error: Refusing to overwrite \"out/06000002.6\"; use --force to replace existing files\n");
    // The check comes before any write: the other entry was not written either.
    EXPECT_EQ(read_directory(dir / "out"), (Files{{"06000002.6", {'o', 'l', 'd'}}}));

    // A link in the way is replaced, not written through.
    dir.write_file("target", "keep");
    // The link is relative to out, so it points at dir/target.
    std::filesystem::create_symlink("../target", dir / "out/06000001.6");
    const ProgramResult forced = run({"unpack", "portal.dat", "out", "--force"});
    EXPECT_EQ(forced.status, 0) << forced;
    EXPECT_EQ(read_directory(dir / "out"), (Files{{"06000001.6", {1, 2}}, {"06000002.6", {3, 4}}}));
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "out/06000001.6"));
    // The link's target keeps its text, so the forced write replaced the link instead of writing
    // through it.
    EXPECT_EQ(dir.read_text("target"), "keep");

    // A directory is never removed, forced or not.
    std::filesystem::remove(dir / "out/06000001.6");
    std::filesystem::create_directory(dir / "out/06000001.6");
    // -f is the short form of --force.
    const ProgramResult blocked = run({"unpack", "portal.dat", "out", "-f"});
    EXPECT_EQ(blocked.status, 1) << blocked;
    EXPECT_EQ(blocked.err, "Error: Cannot write \"out/06000001.6\": a directory of that name exists\n");
}

TEST_F(UnpackTest, OutputDirectoryThatIsAFileFails) {
    DatWriter writer;
    writer.add(0x06000001, {1});
    ASSERT_TRUE(std::move(writer).finish().write(dir / "portal.dat"));
    dir.write_file("out", "a file");
    const ProgramResult r = run({"unpack", "portal.dat", "out"});
    EXPECT_EQ(r.status, 1) << r;
    // Only the start of the message is fixed, because the cause text comes from the operating
    // system.
    EXPECT_THAT(r.err, testing::StartsWith("Error: Failed to create output directory \"out\"\n\nCaused by:\n    "));
}

// A portal file with one entry of each kind that --convert treats differently.
constexpr std::uint32_t jpeg_id = 0x06000001;
constexpr std::uint32_t other_texture_id = 0x06000002;  // a texture in another format
constexpr std::uint32_t short_texture_id = 0x06000003;  // too short to hold its format
constexpr std::uint32_t sound_id = 0x0A000001;
constexpr std::uint32_t short_sound_id = 0x0A000002;  // too short to hold its format block
constexpr std::uint32_t model_id = 0x01000001;
constexpr std::uint32_t table_id = 0x0E000001;

// --convert must write this stream unchanged as 06000001.jpg.
const std::vector<std::uint8_t> jpeg_stream = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3, 4, 0xFF, 0xD9};

// As the conversion tests show, texture format 500 converts to .jpg and format 21 does not. The
// model and table entries have no conversion and come out raw.
DatImage kinds_dat() {
    DatWriter writer;
    writer.add(jpeg_id, texture(500, jpeg_stream));
    writer.add(other_texture_id, texture(21, pattern_bytes(40, 1)), {.compress = true});
    writer.add(short_texture_id, pattern_bytes(10, 2));
    writer.add(sound_id, sound(pattern_bytes(3000, 3)));
    writer.add(short_sound_id, pattern_bytes(20, 4));
    writer.add(model_id, compressible_bytes(2000), {.compress = true});
    writer.add(table_id, pattern_bytes(70, 5));
    return std::move(writer).finish();
}

std::set<std::string> names_of(const Files& files) {
    std::set<std::string> names;
    for (const auto& [name, bytes] : files) names.insert(name);
    return names;
}

TEST_F(UnpackTest, TypesAndRangesChooseTheEntries) {
    ASSERT_TRUE(kinds_dat().write(dir / "portal.dat"));
    // Type codes are hex, with or without 0x and in either case. Values in one option and in
    // repeated options are joined, --ids ranges include both ends, and 16777217 is 0x01000001.
    // Combined with --type, --ids keeps only entries matching both: in the sixth case the ids give
    // 01000001, 06000003, 0A000001 and 0A000002, and types 6 and 1 leave 01000001 and 06000003.
    const struct {
        std::vector<std::string> options;
        std::set<std::string> names;
    } cases[] = {
        {{"--type", "6"}, {"06000001.6", "06000002.6", "06000003.6"}},
        {{"--type", "0x0A,e"}, {"0A000001.A", "0A000002.A", "0E000001.E"}},
        {{"--type", "0A", "--type", "1"}, {"01000001.1", "0A000001.A", "0A000002.A"}},
        {{"--ids", "0x06000002-0x0A000001"}, {"06000002.6", "06000003.6", "0A000001.A"}},
        {{"--ids", "0x0E000001", "--ids", "16777217"}, {"01000001.1", "0E000001.E"}},
        {{"--ids", "0x06000003-0x0A000002,0x01000001", "--type", "6,1"}, {"01000001.1", "06000003.6"}},
        {{"--type", "5"}, {}},
    };
    int i = 0;
    for (const auto& c : cases) {
        // Each case unpacks into its own directory, out0 to out6.
        const std::string out = "out" + std::to_string(i++);
        std::vector<std::string> args{"unpack", "portal.dat", out};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProgramResult r = run(args);
        EXPECT_EQ(r.status, 0) << r;
        // The case that selects nothing still succeeds and reports 0 entries.
        EXPECT_EQ(r.out, fmt::format("Unpacked {} entries into \"{}\"\n", c.names.size(), out));
        EXPECT_EQ(names_of(read_directory(dir / out)), c.names) << out;
    }
}

TEST_F(UnpackTest, BadSelectionsAreUsageErrors) {
    ASSERT_TRUE(kinds_dat().write(dir / "portal.dat"));
    const struct {
        std::vector<std::string> options;
        std::string first_line;
    } cases[] = {
        {{"--type", "6,x"}, "error: --type: invalid value 'x': invalid digit found in string"},
        {{"--type", "0x"}, "error: --type: invalid value '0x': cannot parse integer from empty string"},
        {{"--ids", "0x10-0x5"}, "error: --ids: invalid value '0x10-0x5': range ends at 00000005 before it starts at 00000010"},
        {{"--ids", "1-"}, "error: --ids: invalid value '1-': cannot parse integer from empty string"},
        {{"-j", "0"}, "error: --jobs: Value 0 not in range 1 to 32"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"unpack", "portal.dat", "out"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProgramResult r = run(args);
        // Bad values exit with status 2 before the output directory is made, and only the first
        // line of the error is fixed.
        EXPECT_EQ(r.status, 2) << r;
        EXPECT_THAT(r.err, testing::StartsWith(c.first_line + "\n")) << r;
        EXPECT_FALSE(std::filesystem::exists(dir / "out"));
    }
}

TEST_F(UnpackTest, ConvertWritesWhatExtractWrites) {
    ASSERT_TRUE(kinds_dat().write(dir / "portal.dat"));
    const ProgramResult r = run({"unpack", "portal.dat", "out", "--convert"});
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out, "Unpacked 7 entries into \"out\"\n");
    // The warnings name the two entries too short to convert, in id order, and the run still
    // succeeds.
    EXPECT_EQ(r.err,
              "Warning: Texture 06000003 is too short to hold its format (10 bytes); written raw as 06000003.6\n"
              "Warning: Sound 0A000002 is too short to hold its format block (20 bytes); written raw as 0A000002.A\n");
    const Files files = read_directory(dir / "out");
    EXPECT_EQ(names_of(files), (std::set<std::string>{"01000001.1", "06000001.jpg", "06000002.6", "06000003.6",
                                                      "0A000001.wav", "0A000002.A", "0E000001.E"}));
    for (const auto& name : {"06000001.jpg", "0A000001.wav"}) {
        // The id passed to extract is "0x" plus the first eight characters of the name, so
        // 06000001.jpg gives 0x06000001.
        const std::string id = std::string("0x") + std::string(name).substr(0, 8);
        const ProgramResult extracted = run({"extract", "portal.dat", id, "-o", name});
        ASSERT_EQ(extracted.status, 0) << extracted;
        EXPECT_EQ(files.at(name), dir.read_file(name)) << name;
    }
    EXPECT_EQ(files.at("06000001.jpg"), jpeg_stream);
    // A texture in another format is written byte for byte as stored.
    EXPECT_EQ(files.at("06000002.6"), texture(21, pattern_bytes(40, 1)));
    // A compressed entry is written decompressed.
    EXPECT_EQ(files.at("01000001.1"), compressible_bytes(2000));
}

// The kinds of kinds_dat in an archive, compressed where zstd pays: the JPEG texture, the other
// texture and the sound are read through their frames.
void write_kinds_qva(const std::filesystem::path& path) {
    write_qva(path,
              {{"eor/portal", jpeg_id, 6, texture(500, compressible_bytes(3000))},
               {"eor/portal", other_texture_id, 6, texture(21, compressible_bytes(2000))},
               {"eor/portal", short_texture_id, 6, pattern_bytes(10, 2)},
               {"eor/portal", sound_id, 0xA, sound(compressible_bytes(3000))},
               {"eor/portal", short_sound_id, 0xA, pattern_bytes(20, 4)}},
              /*compress=*/true);
}

TEST_F(UnpackTest, ConvertRefusesOnlyTheNamesItWouldWrite) {
    ASSERT_TRUE(kinds_dat().write(dir / "portal.dat"));
    write_kinds_qva(dir / "portal.qva");
    const struct {
        std::string existing;
        std::string type;
        bool refused;
    } cases[] = {
        {"06000001.6", "6", false},   // converts to 06000001.jpg
        {"06000001.jpg", "6", true},
        {"06000002.6", "6", true},    // another format: written raw
        {"06000002.jpg", "6", false},
        {"06000003.6", "6", true},    // too short to convert: written raw
        {"0A000001.A", "A", false},   // converts to 0A000001.wav
        {"0A000001.wav", "A", true},
        {"0A000002.wav", "A", false},  // too short to convert: written raw
        {"0A000001.wav", "6", false},  // not selected
    };
    int i = 0;
    for (const char* input : {"portal.dat", "portal.qva"})
        for (const auto& c : cases) {
            // The 9 cases run for both inputs, so each of the 18 runs gets a fresh directory, out0
            // to out17.
            const std::string out = "out" + std::to_string(i++);
            SCOPED_TRACE(fmt::format("{} {} {}", input, c.existing, c.type));
            dir.write_file(out + "/" + c.existing, "old");
            const ProgramResult r = run({"unpack", input, out, "--convert", "--type", c.type});
            EXPECT_EQ(r.status, c.refused ? 1 : 0) << r;
            if (c.refused) {
                EXPECT_EQ(r.err, fmt::format("Error: Refusing to overwrite \"{}/{}\"; use --force to replace existing files\n",
                                             out, c.existing));
                // Only the file written beforehand is there, because the refusal comes before any
                // write.
                EXPECT_EQ(read_directory(dir / out).size(), 1u);
            } else {
                // A run that is not refused leaves the file of the other name untouched.
                EXPECT_EQ(dir.read_text(out + "/" + c.existing), "old");
            }
        }
}

// The sound's chain is moved past the end of the file, so it cannot be read.
DatImage damaged_dat() {
    DatImage image = kinds_dat();
    // Only the sound's offset changes, so every other entry still reads as it does from kinds_dat.
    image.patch_entry(sound_id, EntryField::offset, 0x7FFFFF00);
    return image;
}

TEST_F(UnpackTest, ADamagedEntryEndsTheRunUnlessKeepGoing) {
    ASSERT_TRUE(kinds_dat().write(dir / "whole.dat"));
    ASSERT_EQ(run({"unpack", "whole.dat", "whole"}).status, 0);
    // The unpack of the undamaged file is the reference for every file a failed run leaves behind.
    const Files whole = read_directory(dir / "whole");
    ASSERT_TRUE(damaged_dat().write(dir / "portal.dat"));
    for (const char* jobs : {"1", "4"}) {
        const std::string stopped = std::string("stopped") + jobs;
        // Without --keep-going the first failure ends the run with status 1 and no summary line,
        // with one worker or with four.
        const ProgramResult r = run({"unpack", "portal.dat", stopped, "-j", jobs});
        EXPECT_EQ(r.status, 1) << r;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err,
                  "Error: 0A000001: IO error: failed to fill whole buffer\n\nCaused by:\n    failed to fill whole buffer\n");
        // The entry's file was never begun, and no other file is left half-written.
        const Files files = read_directory(dir / stopped);
        EXPECT_FALSE(files.contains("0A000001.A"));
        for (const auto& [name, bytes] : files) EXPECT_EQ(bytes, whole.at(name)) << name;

        const std::string kept = std::string("kept") + jobs;
        // With --keep-going the six other entries are written and the status is still 1. The
        // failed entry's line has no "Error: " prefix and is followed by the overall error.
        const ProgramResult k = run({"unpack", "portal.dat", kept, "--keep-going", "--convert", "-j", jobs});
        EXPECT_EQ(k.status, 1) << k;
        EXPECT_EQ(k.out, "Unpacked 6 entries into \"" + kept + "\"; 1 entry failed\n");
        EXPECT_EQ(k.err,
                  "Warning: Texture 06000003 is too short to hold its format (10 bytes); written raw as 06000003.6\n"
                  "Warning: Sound 0A000002 is too short to hold its format block (20 bytes); written raw as 0A000002.A\n"
                  "0A000001: IO error: failed to fill whole buffer\n"
                  "Error: Unpacking failed for 1 entry\n");
        EXPECT_EQ(names_of(read_directory(dir / kept)),
                  (std::set<std::string>{"01000001.1", "06000001.jpg", "06000002.6", "06000003.6", "0A000002.A",
                                         "0E000001.E"}));
    }
}

TEST_F(UnpackTest, AnArchiveProblemNamesTheNamespace) {
    write_qva(dir / "p.qva", {{"eor/portal", 0x06000001, 0x6, compressible_bytes(3000)}, {"eor/portal", 0x0A000002, 0xA, {'p', '2'}}},
              true);
    // The compressed entry's recorded size is made one byte short of what its frame holds.
    const auto stored = dir.read_file("p.qva");
    // The value at offset 12 of the archive is the base for the second read. The value read there
    // is passed on together with 2999, one less than the 3000 bytes of entry 0.
    const std::uint64_t index = load_le<std::uint64_t>(stored.data() + 12);
    patch_index_sizes(dir / "p.qva", 0, 2999, load_le<std::uint32_t>(stored.data() + index + 52));

    const ProgramResult r = run({"unpack", "p.qva", "out", "--keep-going"});
    EXPECT_EQ(r.status, 1) << r;
    // In an archive an entry is named by namespace and id together, both with --keep-going and
    // without it.
    EXPECT_THAT(r.err, testing::StartsWith("eor/portal:06000001: "));
    EXPECT_THAT(r.err, testing::EndsWith("\nError: Unpacking failed for 1 entry\n"));
    // The other entry is still written.
    EXPECT_EQ(read_directory(dir / "out"), (Files{{"0A000002.A", {'p', '2'}}}));

    const ProgramResult stopped = run({"unpack", "p.qva", "stopped"});
    EXPECT_EQ(stopped.status, 1) << stopped;
    EXPECT_THAT(stopped.err, testing::StartsWith("Error: eor/portal:06000001: "));
}

TEST_F(UnpackTest, ASizeBeyondTheFileNamesTheEntry) {
    DatImage image = kinds_dat();
    // The declared size, 1 << 20 = 1048576 bytes, is larger than the whole image. The error gives
    // the entry's offset in eight hex digits and the file's length.
    image.patch_entry(sound_id, EntryField::size, 1 << 20);
    ASSERT_TRUE(image.write(dir / "portal.dat"));
    const ProgramResult r = run({"unpack", "portal.dat", "out"});
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_EQ(r.err, fmt::format("Error: 0A000001: Corruption detected: item at offset 0x{:08X} declares 1048576 bytes, "
                                 "more than the file length of {} bytes\n",
                                 image.entry(sound_id).offset, image.bytes.size()));
}

TEST_F(UnpackTest, AChainThatRevisitsABlockIsSkippedWithKeepGoing) {
    DatImage image = kinds_dat();
    const std::uint32_t first = image.entry(sound_id).offset;
    ASSERT_NE(load_le<std::uint32_t>(image.bytes.data() + first), 0u) << "the sound spans two blocks";
    // The first word of the sound's first block is nonzero while the sound spans two blocks.
    // Setting it to that block's own offset makes the chain lead back to its start, which the run
    // must report instead of looping.
    image.patch_u32(first, first);
    ASSERT_TRUE(image.write(dir / "portal.dat"));
    const ProgramResult r = run({"unpack", "portal.dat", "out", "--keep-going"});
    EXPECT_EQ(r.status, 1) << r;
    // {0:08X} prints the one offset twice.
    EXPECT_EQ(r.err, fmt::format("0A000001: Corruption detected: block chain at offset 0x{0:08X} revisits the block at "
                                 "offset 0x{0:08X}\nError: Unpacking failed for 1 entry\n",
                                 first));
    EXPECT_FALSE(read_directory(dir / "out").contains("0A000001.A"));
}

TEST_F(UnpackTest, EveryNumberOfJobsGivesTheSameResult) {
    DatWriter writer;
    for (std::uint32_t k = 0; k < 600; ++k) {
        // k % 3 picks the top byte 0x06, 0x0A or 0x0E, and k itself fills the low bits, so all 600
        // ids differ.
        const std::uint32_t id = (k % 3 == 0 ? 0x06000000 : k % 3 == 1 ? 0x0A000000 : 0x0E000000) | k;
        // Every seventh entry is too short to convert, so warnings come from many workers.
        auto data = k % 7 == 0 ? pattern_bytes(5, 1) : k % 3 == 0 ? texture(k % 2 ? 500 : 21, pattern_bytes(k, 2))
                                                                   : sound(sample_bytes(k * 5, k));
        // Every fourth entry is stored compressed.
        writer.add(id, std::move(data), {.compress = k % 4 == 0});
    }
    DatImage image = std::move(writer).finish();
    // The damaged ids are k = 9 (9 % 3 = 0, top byte 0x06), k = 400 (0x190, 400 % 3 = 1, top byte
    // 0x0A) and k = 83 (0x53, 83 % 3 = 2, top byte 0x0E): one for each top byte.
    for (std::uint32_t id : {0x06000009u, 0x0A000190u, 0x0E000053u}) image.patch_entry(id, EntryField::offset, 0x7FFFFF00);
    ASSERT_TRUE(image.write(dir / "portal.dat"));

    const ProgramResult one = run({"unpack", "portal.dat", "one", "--convert", "--keep-going", "-j", "1"});
    EXPECT_EQ(one.status, 1) << one;
    // 600 entries minus the 3 damaged ones make 597.
    EXPECT_EQ(one.out, "Unpacked 597 entries into \"one\"; 3 entries failed\n");
    const Files expected = read_directory(dir / "one");
    EXPECT_EQ(expected.size(), 597u);
    for (const char* jobs : {"2", "4", "32"}) {
        const std::string out = std::string("jobs") + jobs;
        const ProgramResult r = run({"unpack", "portal.dat", out, "--convert", "--keep-going", "--jobs", jobs});
        EXPECT_EQ(r.status, 1) << r;
        EXPECT_EQ(r.out, "Unpacked 597 entries into \"" + out + "\"; 3 entries failed\n");
        // Standard error must match byte for byte, so warnings and failures from many workers come
        // out in the same order as with one worker.
        EXPECT_EQ(r.err, one.err) << jobs;
        EXPECT_EQ(read_directory(dir / out), expected) << jobs;
    }
}

TEST_F(UnpackTest, AFullDiskLeavesNoPartialFile) {
    DatWriter writer;
    writer.add(0x06000001, pattern_bytes(1000, 1));
    writer.add(0x06000002, pattern_bytes(100000, 2));  // beyond the file-size limit below
    writer.add(0x06000003, pattern_bytes(1000, 3));
    ASSERT_TRUE(std::move(writer).finish().write(dir / "portal.dat"));
    for (const char* jobs : {"1", "4"}) {
        const std::string out = std::string("out") + jobs;
        // prlimit sets a file-size limit of 65536 bytes for the run, so only the write of the
        // 100000-byte entry fails.
        const ProgramResult r = run_program("/usr/bin/prlimit", {"--fsize=65536", QUORVEL_TOOLS_EXE, "unpack",
                                                                 "portal.dat", out, "-j", jobs, "--keep-going"},
                                            dir.path());
        EXPECT_EQ(r.status, 1) << r;
        // Even with --keep-going, the failed write is the only text on standard error, with the
        // system's "File too large" as the cause.
        EXPECT_EQ(r.err, "Error: Failed to write \"" + out + "/06000002.6\"\n\nCaused by:\n    File too large\n");
        const Files files = read_directory(dir / out);
        // The file that hit the limit is not left behind cut short, and every other file present
        // is whole at 1000 bytes.
        EXPECT_FALSE(files.contains("06000002.6"));
        for (const auto& [name, bytes] : files) EXPECT_EQ(bytes.size(), 1000u) << name;
    }
}

TEST_F(UnpackTest, JsonSummary) {
    ASSERT_TRUE(damaged_dat().write(dir / "portal.dat"));
    const ProgramResult r = run({"unpack", "portal.dat", "out", "--json", "--keep-going"});
    EXPECT_EQ(r.status, 1) << r;
    // The summary is one line of compact JSON, while failures still go to standard error as text.
    EXPECT_EQ(r.out, "{\"summary\":true,\"entries\":6,\"bytes\":2198,\"failed\":1,\"directory\":\"out\"}\n");
    EXPECT_EQ(r.err, "0A000001: IO error: failed to fill whole buffer\nError: Unpacking failed for 1 entry\n");
    EXPECT_TRUE(matches_schema("unpack.schema.json", r.out));
    const ProgramResult clean = run({"unpack", "portal.dat", "clean", "--json", "--type", "E"});
    EXPECT_EQ(clean.status, 0) << clean;
    // --type E writes only the table entry, and its 70 bytes are the pattern_bytes(70, 5) that
    // kinds_dat stores.
    EXPECT_EQ(clean.out, "{\"summary\":true,\"entries\":1,\"bytes\":70,\"failed\":0,\"directory\":\"clean\"}\n");
    EXPECT_TRUE(matches_schema("unpack.schema.json", clean.out));
    // A directory JSON cannot name fails before anything is written.
    const ProgramResult unnamable = run({"unpack", "portal.dat", "bad\xFF", "--json"});
    EXPECT_EQ(unnamable.status, 1) << unnamable;
    EXPECT_EQ(unnamable.out, "");
    // Index 3 is the 0xFF after "bad".
    EXPECT_EQ(unnamable.err, "Error: Cannot print the output directory as JSON\n\nCaused by:\n"
                             "    invalid UTF-8 byte at index 3: 0xFF\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "bad\xFF"));
}

TEST_F(UnpackTest, TheSummaryCountsOneEntryInTheSingular) {
    ASSERT_TRUE(damaged_dat().write(dir / "portal.dat"));
    const ProgramResult one = run({"unpack", "portal.dat", "one", "--type", "E"});
    EXPECT_EQ(one.status, 0) << one;
    // One entry is counted as "1 entry", both in the summary and in the failure count.
    EXPECT_EQ(one.out, "Unpacked 1 entry into \"one\"\n");
    const ProgramResult failed = run({"unpack", "portal.dat", "failed", "--type", "A", "--keep-going"});
    EXPECT_EQ(failed.status, 1) << failed;
    EXPECT_EQ(failed.out, "Unpacked 1 entry into \"failed\"; 1 entry failed\n");
}

}  // namespace
}  // namespace quorvel::test
