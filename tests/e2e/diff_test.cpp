// End-to-end tests of "diff": one pair of versions differing in every way, compared across input kinds.
#include <gtest/gtest.h>

#include "archive_inputs.hpp"
#include "e2e_test.hpp"
#include "file_inputs.hpp"
#include "json_schema.hpp"
#include "quorvel/test_support/dat_writer.hpp"

namespace quorvel::test {
namespace {

class DiffTest : public E2eTest {
protected:
    // old.dat and new.dat differ by a removed, an added and two changed entries. old.qva is old.dat
    // packed compressed; new.qva is new.dat packed uncompressed with 06000002's type changed to 7.
    void SetUp() override {
        // old.dat has five entries, two of them stored compressed.
        DatWriter old_dat;
        old_dat.add(0x01000001, pattern_bytes(100, 1));
        old_dat.add(0x06000001, compressible_bytes(500), {.compress = true});
        old_dat.add(0x06000002, pattern_bytes(300, 2));
        old_dat.add(0x0A000001, compressible_bytes(200), {.compress = true});
        old_dat.add(0x0E00000E, pattern_bytes(80, 3));
        ASSERT_TRUE(std::move(old_dat).finish().write(dir / "old.dat"));

        // Compared with old.dat, 01000001 is gone, 06000001 grows from 500 to 600 bytes, 0E00000E
        // keeps its size but changes content, and 0E100001 is new. 06000002 and 0A000001 are
        // identical.
        DatWriter new_dat;
        new_dat.add(0x06000001, compressible_bytes(600), {.compress = true});
        new_dat.add(0x06000002, pattern_bytes(300, 2));
        new_dat.add(0x0A000001, compressible_bytes(200), {.compress = true});
        new_dat.add(0x0E00000E, pattern_bytes(80, 4));
        new_dat.add(0x0E100001, pattern_bytes(50, 5));
        ASSERT_TRUE(std::move(new_dat).finish().write(dir / "new.dat"));

        // old.qva is packed with -c, so comparing it with old.dat checks that compression alone
        // counts as no difference.
        for (const auto& args : std::vector<std::vector<std::string>>{
                 {"unpack", "old.dat", "old"}, {"unpack", "new.dat", "new"}, {"qva-pack", "-c", "old", "old.qva"}}) {
            const ProgramResult r = run(args);
            ASSERT_EQ(r.status, 0) << r;
        }
        // The unpacked file's extension carries its type. Renaming .6 to .7 is what gives 06000002
        // type 7 in new.qva while its bytes stay the same.
        std::filesystem::rename(dir / "new/06000002.6", dir / "new/06000002.7");
        // Without -c the new archive is stored uncompressed.
        const ProgramResult packed = run({"qva-pack", "new", "new.qva"});
        ASSERT_EQ(packed.status, 0) << packed;
    }
};

// Against new.dat, 06000002 and 0A000001 are unchanged, giving 2 unchanged.
constexpr const char* dat_lines =
    "- 01000001 Model (OBJ) (0x00000001) 100\n"
    "M 06000001 Texture (DDS/JPG) (0x00000006) 500 -> 600\n"
    "M 0E00000E Table (0x0000000E) 80 -> 80\n"
    "+ 0E100001 Table (0x0000000E) 50\n"
    "1 added, 1 removed, 2 changed, 2 unchanged\n";

// A type change alone makes 06000002 a change even at equal size, so against new.qva there are 3
// changed and only 1 unchanged.
constexpr const char* qva_lines =
    "- 01000001 Model (OBJ) (0x00000001) 100\n"
    "M 06000001 Texture (DDS/JPG) (0x00000006) 500 -> 600\n"
    "M 06000002 Texture (DDS/JPG) (0x00000006) -> Unknown (0x00000007) 300 -> 300\n"
    "M 0E00000E Table (0x0000000E) 80 -> 80\n"
    "+ 0E100001 Table (0x0000000E) 50\n"
    "1 added, 1 removed, 3 changed, 1 unchanged\n";

// Only the new side decides the output. Swapping old.dat for old.qva, or changing -j, must not
// alter a single byte.
TEST_F(DiffTest, ShowsEveryDifferenceInIdOrderWhateverTheInputKinds) {
    struct Case {
        std::vector<std::string> args;
        const char* out;
    };
    const Case cases[] = {
        {{"diff", "old.dat", "new.dat"}, dat_lines},
        {{"diff", "old.dat", "new.qva"}, qva_lines},
        {{"diff", "old.qva", "new.qva"}, qva_lines},
        {{"diff", "old.qva", "new.qva", "-j", "1"}, qva_lines},
        {{"diff", "old.qva", "new.dat", "-j", "3"}, dat_lines},
    };
    for (const auto& c : cases) {
        const ProgramResult r = run(c.args);
        EXPECT_EQ(r.status, 0) << r;
        EXPECT_EQ(r.out, c.out) << c.args[1] << " " << c.args[2];
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(DiffTest, ExitCodeTellsWhetherTheInputsDiffer) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* out;
    };
    // With --exit-code, status 1 means the inputs differ and 0 means they are equal. The first
    // case shows that equal inputs give 0 without the flag as well.
    const Case cases[] = {
        {{"diff", "old.dat", "old.qva"}, 0, "0 added, 0 removed, 0 changed, 5 unchanged\n"},
        {{"diff", "old.dat", "old.qva", "--exit-code"}, 0, "0 added, 0 removed, 0 changed, 5 unchanged\n"},
        {{"diff", "new.qva", "new.qva", "--exit-code"}, 0, "0 added, 0 removed, 0 changed, 5 unchanged\n"},
        {{"diff", "old.dat", "new.dat", "--exit-code"}, 1, dat_lines},
    };
    for (const auto& c : cases) {
        const ProgramResult r = run(c.args);
        EXPECT_EQ(r.status, c.status) << r;
        EXPECT_EQ(r.out, c.out) << c.args[1] << " " << c.args[2];
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(DiffTest, JsonLinesFollowTheSchema) {
    const ProgramResult r = run({"diff", "old.dat", "new.qva", "--json"});
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_TRUE(matches_schema("diff.schema.json", r.out));
    // Each entry line gives its id in decimal and in hex; for example 16777217 is 0x01000001. A
    // type with no known name is labelled "Unknown".
    EXPECT_EQ(r.out,
              R"j({"change":"removed","id":16777217,"hex":"01000001","old":{"type":1,"typeLabel":"Model (OBJ)","size":100}})j"
              "\n"
              R"j({"change":"changed","id":100663297,"hex":"06000001","old":{"type":6,"typeLabel":"Texture (DDS/JPG)","size":500},"new":{"type":6,"typeLabel":"Texture (DDS/JPG)","size":600}})j"
              "\n"
              R"j({"change":"changed","id":100663298,"hex":"06000002","old":{"type":6,"typeLabel":"Texture (DDS/JPG)","size":300},"new":{"type":7,"typeLabel":"Unknown","size":300}})j"
              "\n"
              R"j({"change":"changed","id":234881038,"hex":"0E00000E","old":{"type":14,"typeLabel":"Table","size":80},"new":{"type":14,"typeLabel":"Table","size":80}})j"
              "\n"
              R"j({"change":"added","id":235929601,"hex":"0E100001","new":{"type":14,"typeLabel":"Table","size":50}})j"
              "\n"
              R"j({"summary":{"added":1,"removed":1,"changed":3,"unchanged":1}})j"
              "\n");
}

TEST_F(DiffTest, TroubleIsAnErrorReportWithStatusOne) {
    // An unreadable file and an absent one both fail with status 1. Since --exit-code also uses 1
    // for a real difference, the empty standard output and the "Error: " prefix are what mark
    // these as failures.
    dir.write_file("broken.dat", std::vector<std::uint8_t>(64, 0));
    for (const char* missing : {"broken.dat", "absent.dat"}) {
        const ProgramResult r = run({"diff", "old.dat", missing, "--exit-code"});
        EXPECT_EQ(r.status, 1) << r;
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err.starts_with("Error: ")) << r.err;
    }
}

// The merge by id depends on each side's ids ascending, which an archive's index need not keep.
TEST_F(DiffTest, AnInputWhoseIdsDoNotAscendIsAnError) {
    // The three items are written with ascending ids.
    write_qva(dir / "unsorted.qva", {{"eor/portal", 0x06000001, 6, {1}},
                                     {"eor/portal", 0x06000002, 6, {2}},
                                     {"eor/portal", 0x06000003, 6, {3}}});
    // Record 2 is changed to 06000001, so the index reads 06000001, 06000002, 06000001. The diff
    // must stop where the order first drops.
    patch_index_id(dir / "unsorted.qva", 2, 0x06000001);
    const ProgramResult r = run({"diff", "old.qva", "unsorted.qva"});
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_EQ(r.err, "Error: The new input's ids do not ascend: 06000001 follows 06000002\n");
}

}  // namespace
}  // namespace quorvel::test
