// End-to-end tests of where the commands that write a file put it: never over one of their inputs, and,
// for "-" or the very file standard output already is, into standard output with the status line moved
// to standard error so that it never lands among the bytes.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_test.hpp"

namespace quorvel::test {
namespace {

class OutputPathTest : public E2eTest {
protected:
    void SetUp() override {
        // The sample program writes the inputs into dir; the tests need portal.dat, cell.dat,
        // world.dat and pack/06000002.6.
        const ProgramResult r = run_program(QUORVEL_MAKE_SAMPLE_EXE, {"."}, dir.path());
        ASSERT_EQ(r.status, 0) << r;
        // The folder pack is packed into pack.qva, one more input.
        ASSERT_EQ(run({"qva-pack", "pack", "pack.qva"}).status, 0);
    }

    // Every input file's bytes, to show that a refused command changed none of them.
    std::vector<std::string> inputs() const {
        // Read as text; a byte changed anywhere changes the vector.
        std::vector<std::string> contents;
        for (const char* name : {"portal.dat", "cell.dat", "world.dat", "pack.qva", "pack/06000002.6"})
            contents.push_back(dir.read_text(name));
        return contents;
    }
};

TEST_F(OutputPathTest, AnOutputThatIsAnInputIsRefusedBeforeAnythingIsWritten) {
    // A hard link and a symbolic link name an input by another path, so the refusal must compare
    // the files themselves, not their path text.
    std::filesystem::create_hard_link(dir / "portal.dat", dir / "portal-link.dat");
    std::filesystem::create_symlink("cell.dat", dir / "cell-link");
    const auto before = inputs();
    // "./portal-link.dat" adds a different spelling of the linked path on top.
    const std::vector<std::vector<std::string>> cases = {
        {"export", "portal.dat", "0x06000001", "-o", "portal.dat"},
        {"export", "portal.dat", "0x06000001", "-o", "./portal-link.dat"},
        {"export", "pack.qva", "0x06000002", "-o", "pack.qva"},
        {"extract", "portal.dat", "0x0A000001", "-o", "portal.dat"},
        {"extract", "portal.dat", "0x01000001", "-o", "portal-link.dat"},
        {"spell-export", "portal.dat", "-o", "portal.dat"},
        {"weenie-export", "portal.dat", "-o", "portal-link.dat"},
        {"landblock-export", "cell.dat", "-o", "cell-link"},
        {"map", "world.dat", "-o", "world.dat"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0] + " " + args.back());
        const ProgramResult r = run(args);
        // Each is refused with status 1 and nothing on standard output.
        EXPECT_EQ(r.status, 1) << r;
        EXPECT_EQ(r.out, "");
        // The message quotes the output path as it was given.
        EXPECT_EQ(r.err, "Error: Refusing to write \"" + args.back() + "\": it is the same file as the input\n");
    }
    // The hard link shares portal.dat's data, so any write before the refusal would show here.
    EXPECT_EQ(inputs(), before);
}

TEST_F(OutputPathTest, PackingIntoOneOfTheFilesPackedIsRefused) {
    // A link inside the folder being packed, pointing at one of its files.
    std::filesystem::create_symlink("06000002.6", dir / "pack/link");
    const auto before = inputs();
    for (const char* output : {"pack/06000002.6", "pack/link"}) {
        SCOPED_TRACE(output);
        const ProgramResult r = run({"qva-pack", "-c", "pack", output});
        EXPECT_EQ(r.status, 1) << r;
        // The message names the packed file by its own path, even when the output was its link.
        EXPECT_EQ(r.err, std::string("Error: Refusing to write \"") + output +
                             "\": it is the same file as the input file \"pack/06000002.6\"\n");
    }
    EXPECT_EQ(inputs(), before);
}

TEST_F(OutputPathTest, UnpackingOverTheInputIsRefusedEvenWithForce) {
    // The input reached through a link, its file standing where unpack would write entry 06000001.
    std::filesystem::create_directories(dir / "out");
    // After these two steps the input portal.dat is a link to out/06000001.6, the very path unpack
    // writes for entry 06000001.
    std::filesystem::rename(dir / "portal.dat", dir / "out/06000001.6");
    std::filesystem::create_symlink("out/06000001.6", dir / "portal.dat");
    const auto before = inputs();
    // Even with --force the write is refused.
    const ProgramResult r = run({"unpack", "portal.dat", "out", "--force"});
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_EQ(r.err, "Error: Refusing to write \"out/06000001.6\": it is the same file as the input\n");
    EXPECT_EQ(inputs(), before);
}

TEST_F(OutputPathTest, StandardOutputTakesTheBytesAndStandardErrorTheStatus) {
    const std::vector<std::vector<std::string>> cases = {
        {"export", "portal.dat", "0x06000002"},
        {"export", "pack.qva", "0x06000002"},
        {"extract", "portal.dat", "0x06000001"},  // JPEG
        {"extract", "portal.dat", "0x0A000001"},  // WAVE
        {"extract", "portal.dat", "0x06000002"},  // not a JPEG: its line comes before the write
        {"spell-export", "portal.dat"},
        {"weenie-export", "portal.dat"},
        {"landblock-export", "cell.dat"},
        {"map", "world.dat"},
        {"map", "world.dat", "--json"},
    };
    for (const auto& base : cases) {
        SCOPED_TRACE(base[0] + " " + base[1] + " " + base.back());
        auto to_file = base;
        // The run into a file gives the reference bytes and the status lines.
        to_file.insert(to_file.end(), {"-o", "out.file"});
        const ProgramResult file = run(to_file);
        ASSERT_EQ(file.status, 0) << file;
        ASSERT_EQ(file.err, "");
        const std::string bytes = dir.read_text("out.file");
        // "-" and "/dev/stdout", a path to the file standard output already is.
        for (const std::string output : {"-", "/dev/stdout"}) {
            auto to_stdout = base;
            to_stdout.insert(to_stdout.end(), {"-o", output});
            const ProgramResult r = run(to_stdout);
            EXPECT_EQ(r.status, 0) << r;
            // EXPECT_TRUE rather than EXPECT_EQ, so a failure does not print the binary output.
            EXPECT_TRUE(r.out == bytes) << "standard output differs from the file written with -o";
            std::string status = file.out;
            // The expected standard error is the file run's standard output with each "out.file"
            // (8 characters) replaced by the output name; the search resumes at the replacement,
            // which never contains "out.file", so the loop ends.
            for (auto at = status.find("out.file"); at != std::string::npos; at = status.find("out.file", at))
                status.replace(at, 8, output);
            // The status lines move from standard output to standard error, leaving only the
            // file's bytes on standard output.
            EXPECT_EQ(r.err, status);
        }
    }
}

}  // namespace
}  // namespace quorvel::test
