// End-to-end tests of export and extract: output names, written bytes, conversions and write failures.
#include <algorithm>
#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "file_inputs.hpp"
#include "quorvel/common/byte_cursor.hpp"
#include "quorvel/test_support/byte_builder.hpp"
#include "quorvel/test_support/dat_writer.hpp"
#include "e2e_test.hpp"

namespace quorvel::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The RIFF WAVE file extract makes of a sound entry.
Bytes wave_of(const Bytes& entry) {
    // The RIFF size is entry.size() + 6: the 36 bytes from "WAVE" through the data length, plus
    // entry.size() - 30 bytes of samples. The entry's bytes 12..27 become the 16-byte fmt block,
    // and everything from byte 30 on becomes the data.
    ByteBuilder b;
    b.text("RIFF")
        .u32(static_cast<std::uint32_t>(entry.size() + 6))
        .text("WAVE")
        .text("fmt ")
        .u32(16)
        .bytes(std::span(entry).subspan(12, 16))
        .text("data")
        .u32(static_cast<std::uint32_t>(entry.size() - 30))
        .bytes(std::span(entry).subspan(30));
    return b.take();
}

// The JPEG start and APP0 markers, 200 pattern bytes and the end marker make 206 bytes, which
// extract must copy out unchanged.
const Bytes jpeg_stream = [] {
    Bytes b{0xFF, 0xD8, 0xFF, 0xE0};
    const Bytes rest = pattern_bytes(200, 9);
    b.insert(b.end(), rest.begin(), rest.end());
    b.push_back(0xFF);
    b.push_back(0xD9);
    return b;
}();

class ExportExtractTest : public E2eTest {
protected:
    // Runs in a fresh subdirectory, so that the files a command creates are exactly its new names.
    ProgramResult run_in(const std::string& sub, const std::vector<std::string>& args) const {
        // The subdirectory becomes the working directory, so default output names land there and
        // inputs are reached through "../".
        std::filesystem::create_directories(dir / sub);
        return run_tools(args, dir / sub);
    }
    std::set<std::string> names_in(const std::string& sub) const {
        // The walk is recursive and the paths are relative, so any nested directory or file a
        // command creates also shows up.
        std::set<std::string> names;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir / sub))
            names.insert(std::filesystem::relative(e.path(), dir / sub).string());
        return names;
    }
};

TEST_F(ExportExtractTest, ExportNamesAndBytes) {
    {
        DatWriter w;
        w.add(0x06000001, pattern_bytes(300, 1));
        w.add(0x0E000002, compressible_bytes(5000), {.compress = true});
        DatImage image = std::move(w).finish();
        // The entry is checked to be stored compressed, so the case that exports it shows that
        // export decompresses.
        ASSERT_LT(image.entry(0x0E000002).size, 5000u);  // stored compressed
        ASSERT_TRUE(image.write(dir / "p.dat"));
    }
    // m.qva holds id 1 in two namespaces, one with a label made of ':', '\\' and '/' to test how
    // output names are built.
    write_qva(dir / "c.qva", {{"eor/cell", 0x5C3AFFFE, 0xFF, compressible_bytes(4000)}}, true);
    write_qva(dir / "m.qva",
              {{"a:b\\c/d", 1, 6, pattern_bytes(10, 2)}, {"eor/portal", 1, 6, pattern_bytes(12, 3)}});
    // This confirms the archive entry really is compressed before its export is checked.
    ASSERT_NE(run({"info", "c.qva", "0x5C3AFFFE"}).out.find("Compressed:true"), std::string::npos);

    // A DAT entry's default name is the 8-digit uppercase hex id plus .bin. An archive prefixes
    // the namespace label with ':', '\\' and '/' each replaced by '_'. Decimal ids such as
    // 100663297 (0x06000001) and lowercase hex without leading zeros are accepted. --namespace on
    // a DAT leaves the name unprefixed. A quote in the output name is escaped in the message.
    const struct {
        std::vector<std::string> args;
        std::string name;
        std::string out;
        Bytes bytes;
    } cases[] = {
        {{"export", "../p.dat", "0x06000001"}, "06000001.bin", "Exported 06000001 to \"06000001.bin\"\n", pattern_bytes(300, 1)},
        {{"export", "../p.dat", "100663297", "--namespace", "eor/cell"}, "06000001.bin",
         "Exported 06000001 to \"06000001.bin\"\n", pattern_bytes(300, 1)},
        {{"export", "../p.dat", "0xe000002"}, "0E000002.bin", "Exported 0E000002 to \"0E000002.bin\"\n",
         compressible_bytes(5000)},
        {{"export", "../c.qva", "0x5c3afffe"}, "eor_cell_5C3AFFFE.bin", "Exported 5C3AFFFE to \"eor_cell_5C3AFFFE.bin\"\n",
         compressible_bytes(4000)},
        {{"export", "../m.qva", "1", "--namespace", "a:b\\c/d"}, "a_b_c_d_00000001.bin",
         "Exported 00000001 to \"a_b_c_d_00000001.bin\"\n", pattern_bytes(10, 2)},
        {{"export", "../m.qva", "1", "--namespace", "eor/portal", "-o", "x.raw"}, "x.raw", "Exported 00000001 to \"x.raw\"\n",
         pattern_bytes(12, 3)},
        {{"export", "../c.qva", "1547370494", "--output", "we\"ird name"}, "we\"ird name",
         "Exported 5C3AFFFE to \"we\\\"ird name\"\n", compressible_bytes(4000)},
    };
    int i = 0;
    for (const auto& c : cases) {
        // Each case gets its own subdirectory, so names_in sees only the file that case wrote.
        const std::string sub = "case" + std::to_string(i++);
        const ProgramResult r = run_in(sub, c.args);
        EXPECT_EQ(r.status, 0) << r;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(names_in(sub), std::set<std::string>{c.name}) << sub;
        EXPECT_EQ(dir.read_file(sub + "/" + c.name), c.bytes) << sub;
    }
}

TEST_F(ExportExtractTest, ExportIntoAnotherDirectoryAndOverAnExistingFile) {
    DatWriter w;
    w.add(0x06000001, pattern_bytes(300, 1));
    ASSERT_TRUE(std::move(w).finish().write(dir / "p.dat"));
    // The existing 1000-byte file is longer than the 300-byte export, so the read-back shows the
    // file is truncated rather than overwritten only at its start.
    dir.write_file("out/old.bin", std::string(1000, 'x'));
    const ProgramResult r = run({"export", "p.dat", "0x06000001", "-o", "out/old.bin"});
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out, "Exported 06000001 to \"out/old.bin\"\n");
    EXPECT_EQ(dir.read_file("out/old.bin"), pattern_bytes(300, 1));
}

TEST_F(ExportExtractTest, ExtractByIdPrefix) {
    const Bytes sound_entry = sound(pattern_bytes(64, 4));
    // A sound with no samples is just its 30-byte header.
    const Bytes silent_sound = sound({});
    ASSERT_EQ(silent_sound.size(), 30u);
    const Bytes other_texture = texture(21, pattern_bytes(40, 5));
    // Its content is a JPEG texture, but its id starts with 07. The case list shows that extract
    // chooses by the id's top byte, so this entry falls back to raw .bin.
    const Bytes prefix7 = texture(500, jpeg_stream);  // classified as a texture, but not by its prefix
    {
        DatWriter w;
        w.add(0x06000001, texture(500, jpeg_stream));
        w.add(0x06000002, texture(500, {}));
        w.add(0x06000003, other_texture);
        // Twenty bytes are enough for a format to be read, and here it reads as 0, so the entry is
        // exported as .bin.
        w.add(0x06000004, Bytes(20, 0));  // format 0, no bytes after it
        w.add(0x0A000001, sound_entry, {.compress = true});
        w.add(0x0A000002, silent_sound);
        w.add(0x07000001, prefix7);
        w.add(0x01000001, pattern_bytes(50, 6));
        w.add(0x00000005, pattern_bytes(5, 7));
        // An empty entry must still produce an empty output file.
        w.add(0xFF000001, {});
        ASSERT_TRUE(std::move(w).finish().write(dir / "p.dat"));
    }
    Bytes silent_wave = wave_of(silent_sound);
    // 44 bytes is the 36-byte RIFF size plus the 8 bytes of "RIFF" and its size field. Byte 4 is
    // the low byte of that size, 36.
    ASSERT_EQ(silent_wave.size(), 44u);
    ASSERT_EQ(silent_wave[4], 36);

    // Ids are given as 0x hex, bare hex, lowercase hex and decimal (167772162 is 0x0A000002). The
    // expected messages cover JPEG textures, including an empty stream; non-JPEG formats; WAV
    // conversion; the model notice; and raw fallbacks.
    const struct {
        std::string id;
        std::string name;
        std::string out;
        Bytes bytes;
    } cases[] = {
        {"0x06000001", "06000001.jpg", "Extracted JPEG texture 06000001 to \"06000001.jpg\"\n", jpeg_stream},
        {"0x06000002", "06000002.jpg", "Extracted JPEG texture 06000002 to \"06000002.jpg\"\n", {}},
        {"0x06000003", "06000003.bin", "Texture 06000003 is not a JPEG (Format 21), exporting as .bin\n", other_texture},
        {"0x06000004", "06000004.bin", "Texture 06000004 is not a JPEG (Format 0), exporting as .bin\n", Bytes(20, 0)},
        {"0xa000001", "0A000001.wav", "Extracted WAV audio 0A000001 to \"0A000001.wav\"\n", wave_of(sound_entry)},
        {"167772162", "0A000002.wav", "Extracted WAV audio 0A000002 to \"0A000002.wav\"\n", silent_wave},
        {"0x07000001", "07000001.bin", "No extraction specialist for type 07, exporting raw .bin\n", prefix7},
        {"0x01000001", "01000001.bin", "Model 01000001 (GraphicsObject) exported as .bin (custom client format)\n",
         pattern_bytes(50, 6)},
        {"5", "00000005.bin", "No extraction specialist for type 00, exporting raw .bin\n", pattern_bytes(5, 7)},
        {"FF000001", "FF000001.bin", "No extraction specialist for type FF, exporting raw .bin\n", {}},
    };
    int i = 0;
    for (const auto& c : cases) {
        const std::string sub = "case" + std::to_string(i++);
        const ProgramResult r = run_in(sub, {"extract", "../p.dat", c.id});
        EXPECT_EQ(r.status, 0) << r;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(names_in(sub), std::set<std::string>{c.name}) << c.id;
        EXPECT_EQ(dir.read_file(sub + "/" + c.name), c.bytes) << c.id;

        // An output path replaces the default name and changes nothing else.
        const std::string named = "named" + std::to_string(i);
        const ProgramResult o = run_in(named, {"extract", "../p.dat", c.id, "-o", "given.out"});
        EXPECT_EQ(o.status, 0) << o;
        std::string expected_out = c.out;
        // Everything from the first quote onward is replaced by the given name. Fallback messages
        // contain no quote and must come out unchanged, so -o alters nothing but the file name.
        if (const auto at = expected_out.find('"'); at != std::string::npos)
            expected_out = expected_out.substr(0, at) + "\"given.out\"\n";
        EXPECT_EQ(o.out, expected_out);
        EXPECT_EQ(dir.read_file(named + "/given.out"), c.bytes) << c.id;
    }
}

TEST_F(ExportExtractTest, ExtractFromArchiveUsesTheNamespaceOnlyForTheLookup) {
    const Bytes sound_entry = sound(compressible_bytes(3000));
    // Both namespaces hold 0x0A000001 with different payloads. The namespace chooses the payload,
    // but unlike export the output name carries no namespace prefix.
    write_qva(dir / "m.qva",
              {{"eor/cell", 0x0A000001, 0x0A, sound(pattern_bytes(8, 1))},
               {"eor/portal", 0x0A000001, 0x0A, sound_entry},
               {"eor/portal", 0x06000001, 0x06, texture(500, jpeg_stream)}},
              true);
    // This confirms the chosen sound is stored compressed, so conversion works on the decompressed
    // bytes.
    ASSERT_NE(run({"info", "m.qva", "0x0A000001", "--namespace", "eor/portal"}).out.find("Compressed:true"), std::string::npos);

    ProgramResult r = run({"extract", "m.qva", "0x0A000001", "--namespace", "eor/portal"});
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out, "Extracted WAV audio 0A000001 to \"0A000001.wav\"\n");
    EXPECT_EQ(dir.read_file("0A000001.wav"), wave_of(sound_entry));

    r = run({"extract", "m.qva", "0x06000001", "--namespace", "eor/portal"});
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out, "Extracted JPEG texture 06000001 to \"06000001.jpg\"\n");
    EXPECT_EQ(dir.read_file("06000001.jpg"), jpeg_stream);
}

TEST_F(ExportExtractTest, EntriesTooShortToConvertAreRefusedWithoutWritingAFile) {
    DatWriter w;
    const Bytes jpeg_header = texture(500, {});
    // The 20-byte entry of the previous test was enough to read format 0, so 19 bytes is below the
    // format field. 23 bytes lets the format be read but is too short for the JPEG header.
    w.add(0x06000010, Bytes(jpeg_header.begin(), jpeg_header.begin() + 19));
    w.add(0x06000011, Bytes(jpeg_header.begin(), jpeg_header.begin() + 23));
    // A silent sound needs 30 bytes, so 29 is one short of its format block, and an empty entry
    // fails the same way.
    w.add(0x0A000010, Bytes(29, 2));
    w.add(0x0A000011, {});
    ASSERT_TRUE(std::move(w).finish().write(dir / "p.dat"));
    const struct {
        std::string id;
        std::string err;
    } cases[] = {
        {"0x06000010", "Error: Texture 06000010 is too short to hold its format (19 bytes)\n"},
        {"0x06000011", "Error: JPEG texture 06000011 is too short to hold its header (23 bytes)\n"},
        {"0x0A000010", "Error: Sound 0A000010 is too short to hold its format block (29 bytes)\n"},
        {"0x0A000011", "Error: Sound 0A000011 is too short to hold its format block (0 bytes)\n"},
    };
    int i = 0;
    for (const auto& c : cases) {
        const std::string sub = "case" + std::to_string(i++);
        const ProgramResult r = run_in(sub, {"extract", "../p.dat", c.id});
        EXPECT_EQ(r.status, 1) << r;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        // A refused conversion must leave the subdirectory empty.
        EXPECT_EQ(names_in(sub), std::set<std::string>{}) << c.id;
    }
}

TEST_F(ExportExtractTest, LookupFailuresWriteNothing) {
    DatWriter w;
    w.add(0x06000001, pattern_bytes(30, 1));
    ASSERT_TRUE(std::move(w).finish().write(dir / "p.dat"));
    // Two namespaces make a lookup without --namespace an error. Id 2 exists only under
    // eor/portal, so asking for it under eor/cell is not found.
    write_qva(dir / "m.qva", {{"eor/cell", 1, 6, pattern_bytes(8, 1)}, {"eor/portal", 2, 6, pattern_bytes(8, 1)}});
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"export", "../p.dat", "0x06000002"}, "Error: File ID 06000002 not found in provider\n"},
        {{"extract", "../p.dat", "0x06000002"}, "Error: File ID 06000002 not found in provider\n"},
        {{"export", "../p.dat", "12 34"}, "Error: invalid digit found in string\n"},
        {{"extract", "../p.dat", ""}, "Error: cannot parse integer from empty string\n"},
        {{"export", "../m.qva", "1"},
         "Error: Other error: QVA v2 archive contains multiple namespaces; explicit namespace lookup is required\n"},
        {{"extract", "../m.qva", "2", "--namespace", "eor/cell"}, "Error: File ID 00000002 not found in provider\n"},
        {{"export", "../none.bak", "xyz", "-o", "x"}, "Error: Could not open provider for \"../none.bak\". Expected .qva or .dat\n"},
    };
    int i = 0;
    for (const auto& c : cases) {
        const std::string sub = "case" + std::to_string(i++);
        const ProgramResult r = run_in(sub, c.args);
        EXPECT_EQ(r.status, 1) << r;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(names_in(sub), std::set<std::string>{}) << testing::PrintToString(c.args);
    }
}

TEST_F(ExportExtractTest, AChainThatRevisitsABlockIsCorruptionNamingTheEntry) {
    // Two blocks, the first linking to itself: read as linked, its 1032 bytes would be the first block
    // and then its start again.
    DatWriter w;
    // 1032 bytes spans two blocks, so the entry's chain has a link to follow.
    w.add(0x04000001, pattern_bytes(1032, 3));
    DatImage image = std::move(w).finish();
    const std::uint32_t first = image.entry(0x04000001).offset;
    // The first 32-bit word of the first block must be a nonzero link, or the patch below would
    // not create a chain.
    ASSERT_NE(load_le<std::uint32_t>(image.bytes.data() + first), 0u);
    // Pointing the first block's link at itself makes the chain revisit its own start.
    image.patch_u32(first, first);
    ASSERT_TRUE(image.write(dir / "p.dat"));
    for (const char* command : {"export", "extract"}) {
        const ProgramResult r = run_in(command, {command, "../p.dat", "0x04000001"});
        EXPECT_EQ(r.status, 1) << r;
        EXPECT_EQ(r.out, "");
        // Both offsets in the message are the first block's, since the chain returns to where it
        // began.
        EXPECT_EQ(r.err, fmt::format("Error: Corruption detected: entry 04000001: block chain at offset 0x{0:08X} "
                                     "revisits the block at offset 0x{0:08X}\n",
                                     first));
        EXPECT_EQ(names_in(command), std::set<std::string>{});
    }
}

TEST_F(ExportExtractTest, WriteFailureReportsTheSystemErrorAndKeepsEarlierMessages) {
    DatWriter w;
    w.add(0x06000001, texture(500, jpeg_stream));
    w.add(0x06000003, texture(21, {}));
    w.add(0x0A000001, sound({}));
    w.add(0x07000001, pattern_bytes(8, 1));
    w.add(0x01000001, pattern_bytes(8, 2));
    ASSERT_TRUE(std::move(w).finish().write(dir / "p.dat"));
    const struct {
        std::string command;
        std::string id;
        std::string out;
    } cases[] = {
        {"export", "0x06000001", ""},
        {"extract", "0x06000001", ""},
        {"extract", "0x0A000001", ""},
        {"extract", "0x06000003", "Texture 06000003 is not a JPEG (Format 21), exporting as .bin\n"},
        {"extract", "0x07000001", "No extraction specialist for type 07, exporting raw .bin\n"},
        {"extract", "0x01000001", "Model 01000001 (GraphicsObject) exported as .bin (custom client format)\n"},
    };
    for (const auto& c : cases) {
        // The parent directory does not exist. Fallback notices are printed before the write fails
        // and stay on standard output, while the success messages of conversions never appear.
        const ProgramResult r = run({c.command, "p.dat", c.id, "-o", "missing/dir/out.bin"});
        EXPECT_EQ(r.status, 1) << r;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "Error: No such file or directory\n");
    }
    // A failed write must not create any of the missing directories.
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));

    // Writing to an existing directory fails with the system's message, just like a missing
    // parent.
    const ProgramResult r = run({"export", "p.dat", "0x06000001", "-o", "."});
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_EQ(r.err, "Error: Is a directory\n");
}

}  // namespace
}  // namespace quorvel::test
