// Tests of the temporary-file-and-rename writer.
#include "quorvel/dat/utils/atomic_file.hpp"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "qva_test_support.hpp"

namespace quorvel {
namespace {

// Copies the characters of text into a byte vector, without any terminator.
std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The temporary must sit beside the target and differ from it, and the target keeps its old bytes
// until commit replaces them.
TEST(AtomicFile, CommitRenamesTheTemporaryOverTheTarget) {
    test::TempDir dir;
    const auto target = dir / "out.qva";
    test::write_file(target, bytes("old contents"));

    // value() throws on an error, which fails the test.
    auto file = AtomicFile::create(target).value();
    EXPECT_TRUE(file.replaces_target());
    EXPECT_EQ(file.working_path().parent_path(), dir.path());
    EXPECT_NE(file.working_path(), target);
    ASSERT_TRUE(file.write(bytes("new")));
    EXPECT_EQ(file.position(), 3u);
    EXPECT_TRUE(std::filesystem::exists(file.working_path()));
    EXPECT_EQ(test::read_file(target), bytes("old contents"));  // untouched until the commit

    ASSERT_TRUE(std::move(file).commit());
    EXPECT_EQ(test::read_file(target), bytes("new"));
    // Only the target is left, so the commit consumed the temporary.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"out.qva"});
}

// Leaving scope without commit must drop the temporaries for an existing target and for an absent
// one alike.
TEST(AtomicFile, AFileNeverCommittedIsRemoved) {
    test::TempDir dir;
    const auto existing = dir / "existing.qva";
    test::write_file(existing, bytes("keep me"));
    {
        auto a = AtomicFile::create(existing).value();
        auto b = AtomicFile::create(dir / "absent.qva").value();
        ASSERT_TRUE(a.write(bytes("lost")));
        ASSERT_TRUE(b.write(bytes("lost")));
        AtomicFile moved = std::move(b);  // the moved-from object must not remove anything twice
    }
    EXPECT_EQ(test::read_file(existing), bytes("keep me"));
    EXPECT_EQ(dir.names(), std::vector<std::string>{"existing.qva"});
}

// Deleting the temporary makes the rename in commit fail with the ENOENT text; the old target must
// survive.
TEST(AtomicFile, ARenameThatFailsLeavesTheTarget) {
    test::TempDir dir;
    const auto target = dir / "out.qva";
    test::write_file(target, bytes("old"));
    auto file = AtomicFile::create(target).value();
    ASSERT_TRUE(file.write(bytes("new")));
    std::filesystem::remove(file.working_path());
    const auto committed = std::move(file).commit();
    ASSERT_FALSE(committed);
    EXPECT_EQ(committed.error().message(), "No such file or directory");
    EXPECT_EQ(test::read_file(target), bytes("old"));
}

TEST(AtomicFile, NewFilesGetReadWriteForAllLessTheUmask) {
    test::TempDir dir;
    // The umask is restored right after create, so only create sees 027: 0666 less 027 gives 0640.
    const mode_t saved = ::umask(027);
    auto file = AtomicFile::create(dir / "out.qva");
    ::umask(saved);
    ASSERT_TRUE(file);
    ASSERT_TRUE(std::move(*file).commit());
    struct stat st {};
    ASSERT_EQ(::stat((dir / "out.qva").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// A replaced target keeps its own mode 0604, even though umask 077 would make a new file 0600.
TEST(AtomicFile, AReplacedFileKeepsItsPermissionBits) {
    test::TempDir dir;
    const auto target = dir / "out.qva";
    test::write_file(target, bytes("old"));
    ::chmod(target.c_str(), 0604);
    const mode_t saved = ::umask(077);
    auto file = AtomicFile::create(target);
    ::umask(saved);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write(bytes("new")));
    ASSERT_TRUE(std::move(*file).commit());
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(test::read_file(target), bytes("new"));
}

// With a 255-byte target name, the temporary's name must still be shorter than 16 bytes, and the
// commit must leave only the target.
TEST(AtomicFile, TheLongestLegalTargetNameHasRoomForTheTemporary) {
    test::TempDir dir;
    const auto target = dir / std::string(255, 'n');
    auto file = AtomicFile::create(target).value();
    EXPECT_LT(file.working_path().filename().native().size(), 16u);
    ASSERT_TRUE(file.write(bytes("long")));
    ASSERT_TRUE(std::move(file).commit());
    EXPECT_EQ(test::read_file(target), bytes("long"));
    EXPECT_EQ(dir.names(), std::vector<std::string>{std::string(255, 'n')});
}

// create_new writes straight at the target path, and an uncommitted one is removed when it leaves
// scope.
TEST(AtomicFile, ANewFileIsWrittenInPlaceAndRemovedUnlessCommitted) {
    test::TempDir dir;
    {
        auto file = AtomicFile::create_new(dir / "kept").value();
        EXPECT_FALSE(file.replaces_target());
        EXPECT_EQ(file.working_path(), dir / "kept");
        ASSERT_TRUE(file.write(bytes("kept")));
        ASSERT_TRUE(std::move(file).commit());
        auto lost = AtomicFile::create_new(dir / "lost").value();
        ASSERT_TRUE(lost.write(bytes("lost")));
    }
    EXPECT_EQ(dir.names(), std::vector<std::string>{"kept"});
    EXPECT_EQ(test::read_file(dir / "kept"), bytes("kept"));

    // An existing name, whether a file or a symbolic link to one, makes create_new fail with the
    // EEXIST text and leaves the file alone.
    std::filesystem::create_symlink("kept", dir / "link");
    for (const char* name : {"kept", "link"}) {
        const auto existing = AtomicFile::create_new(dir / name);
        ASSERT_FALSE(existing);
        EXPECT_EQ(existing.error().message(), "File exists");
    }
    EXPECT_EQ(test::read_file(dir / "kept"), bytes("kept"));
    // sync_file_system on the directory must also succeed.
    EXPECT_TRUE(sync_file_system(dir.path()));
}

// Committing through a link replaces the file it names and keeps the link a link.
TEST(AtomicFile, WritesThroughASymbolicLink) {
    test::TempDir dir;
    std::filesystem::create_directory(dir / "real");
    test::write_file(dir / "real" / "data.qva", bytes("old"));
    std::filesystem::create_symlink("real/data.qva", dir / "link.qva");
    auto file = AtomicFile::create(dir / "link.qva").value();
    ASSERT_TRUE(file.write(bytes("new")));
    ASSERT_TRUE(std::move(file).commit());
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.qva"));
    EXPECT_EQ(test::read_file(dir / "real" / "data.qva"), bytes("new"));
}

TEST(AtomicFile, SeeksBackToOverwrite) {
    test::TempDir dir;
    auto file = AtomicFile::create(dir / "out").value();
    ASSERT_TRUE(file.write(bytes("hello world")));
    // After seek(0), a one-byte write overwrites only the first byte; the rest keeps its length
    // and bytes.
    ASSERT_TRUE(file.seek(0));
    EXPECT_EQ(file.position(), 0u);
    ASSERT_TRUE(file.write(bytes("J")));
    EXPECT_EQ(file.position(), 1u);
    ASSERT_TRUE(std::move(file).commit());
    EXPECT_EQ(test::read_file(dir / "out"), bytes("Jello world"));
}

// A large file is written back in steps as it grows; what is rewritten after a seek still counts.
TEST(AtomicFile, ALargeFileWrittenInPiecesAndPatchedAtTheStartReadsBackWhole) {
    test::TempDir dir;
    std::vector<std::uint8_t> expected;
    auto file = AtomicFile::create(dir / "out").value();
    // Twenty pieces, piece k being 1 MiB plus k bytes all of value k: 20 MiB plus 190 bytes in
    // all.
    for (std::uint8_t k = 0; k < 20; ++k) {
        const std::vector<std::uint8_t> piece((std::size_t{1} << 20) + k, k);
        ASSERT_TRUE(file.write(piece));
        expected.insert(expected.end(), piece.begin(), piece.end());
    }
    ASSERT_TRUE(file.seek(0));
    ASSERT_TRUE(file.write(bytes("head")));
    // Copies only the four letters of the literal, not its terminator.
    std::copy_n("head", 4, expected.begin());
    ASSERT_TRUE(std::move(file).commit());
    EXPECT_EQ(test::read_file(dir / "out"), expected);
}

// A character device is written in place, with no temporary, and is still a device after commit.
TEST(AtomicFile, WritesDevicesDirectly) {
    auto file = AtomicFile::create("/dev/null").value();
    EXPECT_FALSE(file.replaces_target());
    EXPECT_EQ(file.working_path(), "/dev/null");
    ASSERT_TRUE(file.write(bytes("discarded")));
    ASSERT_TRUE(std::move(file).commit());
    struct stat st {};
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    // /dev/full rejects every write, so write returns the ENOSPC text.
    auto full = AtomicFile::create("/dev/full").value();
    const auto written = full.write(bytes("x"));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message(), "No space left on device");
}

// A missing parent and a directory target both fail at create, and nothing is left in dir.
TEST(AtomicFile, ReportsTargetsThatCannotBeWritten) {
    test::TempDir dir;
    const auto missing = AtomicFile::create(dir / "no-such-dir" / "out.qva");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "No such file or directory");
    const auto directory = AtomicFile::create(dir.path());
    ASSERT_FALSE(directory);
    EXPECT_EQ(directory.error().message(), "Is a directory");
    EXPECT_TRUE(dir.names().empty());
}

}  // namespace
}  // namespace quorvel
