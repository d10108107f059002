// End-to-end tests of "mount": the folder holds what unpack writes, refuses changes, fails a damaged
// entry alone, serves many readers, and unmounts on a signal. Each mount has a time limit and is
// unmounted in cleanup; without /dev/fuse the tests that mount are skipped.
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include <fcntl.h>
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "archive_inputs.hpp"
#include "e2e_test.hpp"
#include "file_inputs.hpp"
#include "mounted_folder.hpp"

namespace quorvel::test {
namespace {

using Files = std::map<std::string, Bytes>;

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty result rather
// than an exception, so a comparison against expected bytes fails instead of aborting the test.
Bytes read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every file below `root` by its relative path, with its stated size checked against its bytes.
Files read_tree(const std::filesystem::path& root) {
    Files files;
    // Without an error_code the iterator throws if listing fails, and the test then fails on the
    // uncaught exception.
    for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
        // Directories are skipped, so an empty folder leaves no trace and two trees compare by
        // their files alone.
        if (item.is_directory()) continue;
        Bytes bytes = read_bytes(item.path());
        // The size from stat must match the bytes read, which catches a node whose reported size
        // disagrees with what its reads return.
        EXPECT_EQ(item.file_size(), bytes.size()) << item.path();
        // Keys are relative to `root`, so the tree unpacked under dir/out and the one under the
        // mount point compare equal.
        files[std::filesystem::relative(item.path(), root).string()] = std::move(bytes);
    }
    return files;
}

class MountTest : public E2eTest {
protected:
    void SetUp() override {
        // Skipping here also skips the rest of SetUp, so no mount point is made.
        if (!fuse_available()) GTEST_SKIP() << "/dev/fuse cannot be opened: the mount tests are skipped";
        // Canonical because is_mounted compares the path text with /proc/self/mounts, which lists
        // absolute paths without symbolic links; dir is canonicalised before "mnt" is appended
        // because canonical needs an existing path.
        folder = std::filesystem::canonical(dir.path()) / "mnt";
        // The mount command requires an existing empty folder, as the last test checks.
        std::filesystem::create_directory(folder);
    }

    /// Mounts `input` with `options` in the foreground and calls `body` while it is mounted.
    ProgramResult mounted(const std::string& input, std::vector<std::string> options, const std::function<void()>& body) {
        // --foreground keeps the mounting process as the child run_mounted started, so the exit
        // status and standard error are the mount's own and the SIGTERM reaches it.
        std::vector<std::string> args = {"mount", input, folder.native(), "--foreground"};
        args.insert(args.end(), options.begin(), options.end());
        // Relative input names resolve in dir, where the tests write their archives; the default
        // 60-second limit applies.
        return run_mounted(args, dir.path(), folder, body);
    }

    std::filesystem::path folder;
};

// A portal file with an entry of each kind --convert treats differently, some compressed.
void write_kinds_dat(const std::filesystem::path& path) {
    DatWriter writer;
    writer.add(0x06000001, texture(500, pattern_bytes(300, 1)), {.compress = true});  // a JPEG texture
    writer.add(0x06000002, texture(21, pattern_bytes(40, 2)));                        // another format
    writer.add(0x06000003, pattern_bytes(10, 3));                                      // too short to convert
    writer.add(0x0A000001, sound(pattern_bytes(3000, 4)), {.compress = true});
    writer.add(0x0A000002, pattern_bytes(20, 5));  // too short to convert
    writer.add(0x01000001, compressible_bytes(5000), {.compress = true});
    writer.add(0x0E000001, pattern_bytes(70, 6));
    // finish consumes the writer, hence the std::move.
    if (!std::move(writer).finish().write(path)) throw std::runtime_error("cannot write " + path.native());
}

void write_two_namespaces(const std::filesystem::path& path) {
    write_qva(path,
              {{"eor/cell", 0x5C3AFFFF, 0xFE, compressible_bytes(4000)},
               {"eor/cell", 0x5C3AFFFE, 0xFF, pattern_bytes(90, 7)},
               {"eor/portal", 0x06000001, 6, texture(500, pattern_bytes(200, 8))},
               {"eor/portal", 0x0A000001, 0xA, sound(pattern_bytes(500, 9))}},
              true);
}

TEST_F(MountTest, TheFolderHoldsExactlyWhatUnpackWrites) {
    write_kinds_dat(dir / "portal.dat");
    write_two_namespaces(dir / "two.qva");
    const struct {
        std::string input;
        std::vector<std::string> options;
        // unpack runs writing each folder's files (options after "unpack INPUT FOLDER").
        std::vector<std::pair<std::string, std::vector<std::string>>> unpacked;
    } cases[] = {
        {"portal.dat", {}, {{"", {}}}},
        {"portal.dat", {"--convert"}, {{"", {"--convert"}}}},
        {"two.qva", {}, {{"eor/cell", {"--namespace", "eor/cell"}}, {"eor/portal", {"--namespace", "eor/portal"}}}},
        {"two.qva", {"--convert"},
         {{"eor/cell", {"--namespace", "eor/cell", "--convert"}}, {"eor/portal", {"--namespace", "eor/portal", "--convert"}}}},
        {"two.qva", {"--namespace", "eor/portal", "--convert"}, {{"", {"--namespace", "eor/portal", "--convert"}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} {}", c.input, fmt::join(c.options, " ")));
        // Clearing out/ keeps one case's unpacked files from leaking into the next case's expected
        // tree.
        std::filesystem::remove_all(dir / "out");
        // Without --namespace a .qva is expected to appear with each namespace as a folder path,
        // so unpack runs once per namespace into the matching subfolder; an empty folder name
        // writes straight into out/.
        for (const auto& [folder_name, options] : c.unpacked) {
            std::vector<std::string> args = {"unpack", c.input, (dir / "out" / folder_name).native()};
            args.insert(args.end(), options.begin(), options.end());
            const ProgramResult unpacked = run(args);
            ASSERT_EQ(unpacked.status, 0) << unpacked;
        }
        const Files expected = read_tree(dir / "out");
        // At least two files, so an unpack that writes nothing cannot let an empty mount pass.
        ASSERT_GE(expected.size(), 2u);
        // The comparison runs inside the body, while the folder is still mounted.
        const ProgramResult r = mounted(c.input, c.options, [&] { EXPECT_EQ(read_tree(folder), expected); });
        EXPECT_EQ(r.status, 0) << r;
        EXPECT_EQ(r.err, "");
        EXPECT_FALSE(is_mounted(folder));
    }
}

TEST_F(MountTest, NodesAreReadOnlyOwnedByTheUserWithTheInputsTimes) {
    write_two_namespaces(dir / "two.qva");
    // The input's own timestamps, which every node of the mount is expected to carry.
    struct stat input {};
    ASSERT_EQ(::stat((dir / "two.qva").c_str(), &input), 0);
    const ProgramResult r = mounted("two.qva", {}, [&] {
        // The mount root, a folder made only from the first part of "eor/cell", the namespace
        // folder and one file in it.
        for (const char* path : {"", "eor", "eor/cell", "eor/cell/5C3AFFFF.FE"}) {
            SCOPED_TRACE(path);
            struct stat st {};
            ASSERT_EQ(::stat((folder / path).c_str(), &st), 0);
            // Only the file path ends in ".FE"; each folder must be 0555 and the file 0444, with
            // no write bit for anyone.
            EXPECT_EQ(st.st_mode, std::string_view(path).ends_with(".FE") ? (S_IFREG | 0444) : (S_IFDIR | 0555));
            EXPECT_EQ(st.st_uid, ::getuid());
            EXPECT_EQ(st.st_gid, ::getgid());
            // Seconds and nanoseconds are both compared, so the input's time must pass through
            // whole, not rounded to seconds.
            EXPECT_EQ(st.st_mtim.tv_sec, input.st_mtim.tv_sec);
            EXPECT_EQ(st.st_mtim.tv_nsec, input.st_mtim.tv_nsec);
        }
    });
    EXPECT_EQ(r.status, 0) << r;
}

TEST_F(MountTest, EveryChangeIsRefusedAsReadOnly) {
    write_kinds_dat(dir / "portal.dat");
    const ProgramResult r = mounted("portal.dat", {}, [&] {
        // `file` exists and `other` does not, so each call fails only because the mount refuses
        // changes.
        const std::string file = (folder / "0E000001.E").native();
        const std::string other = (folder / "new").native();
        const struct {
            const char* what;
            std::function<int()> change;
        } cases[] = {
            {"open for writing", [&] { return ::open(file.c_str(), O_WRONLY); }},
            {"create", [&] { return ::open(other.c_str(), O_WRONLY | O_CREAT, 0644); }},
            {"mkdir", [&] { return ::mkdir(other.c_str(), 0755); }},
            {"rename", [&] { return ::rename(file.c_str(), other.c_str()); }},
            {"unlink", [&] { return ::unlink(file.c_str()); }},
            {"chmod", [&] { return ::chmod(file.c_str(), 0644); }},
            {"truncate", [&] { return ::truncate(file.c_str(), 0); }},
            {"utimes", [&] { return ::utimensat(AT_FDCWD, file.c_str(), nullptr, 0); }},
            {"symlink", [&] { return ::symlink(file.c_str(), other.c_str()); }},
        };
        for (const auto& c : cases) {
            // Cleared first, so an errno left by an earlier call cannot satisfy the check.
            errno = 0;
            // Every call here returns -1 on failure; open would return a descriptor on success,
            // which fails this check.
            EXPECT_EQ(c.change(), -1) << c.what;
            EXPECT_EQ(errno, EROFS) << c.what;
        }
        // After all nine attempts, truncate, rename and unlink among them, the file still holds
        // its original 70 bytes.
        EXPECT_EQ(read_bytes(file), pattern_bytes(70, 6));
    });
    EXPECT_EQ(r.status, 0) << r;
}

// The kernel keeps what it read: opening the file again finds all its pages still there.
TEST_F(MountTest, AFileReadOnceKeepsItsPagesWhenOpenedAgain) {
    write_kinds_dat(dir / "portal.dat");
    const ProgramResult r = mounted("portal.dat", {}, [&] {
        const auto file = folder / "01000001.1";
        // The first full read goes through the mount and leaves the file's pages in the kernel's
        // cache after the stream closes.
        ASSERT_EQ(read_bytes(file), compressible_bytes(5000));
        const int fd = ::open(file.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        // Mapping does not read the pages; they stay as the earlier read left them until touched.
        void* map = ::mmap(nullptr, 5000, PROT_READ, MAP_SHARED, fd, 0);
        ASSERT_NE(map, MAP_FAILED);
        // mincore writes one byte per page of the range; with 4096-byte pages the 5000 bytes take
        // two.
        unsigned char resident[2] = {};
        // mincore reports residency without faulting pages in, so bit 0 set on both means the
        // pages survived the close and reopen instead of being dropped.
        EXPECT_EQ(::mincore(map, 5000, resident), 0);
        EXPECT_EQ(resident[0] & 1, 1);
        EXPECT_EQ(resident[1] & 1, 1);
        ::munmap(map, 5000);
        ::close(fd);
    });
    EXPECT_EQ(r.status, 0) << r;
}

TEST_F(MountTest, ADamagedEntryFailsWithEioAndOneLineWhileTheRestReads) {
    write_qva(dir / "a.qva",
              {{"eor/portal", 0x01000001, 1, compressible_bytes(3000)},
               {"eor/portal", 0x01000002, 1, compressible_bytes(2000)},
               {"eor/portal", 0x01000003, 1, pattern_bytes(500, 1)}},
              true);
    // The second entry's stored bytes now reach past the end of the file.
    patch_index_sizes(dir / "a.qva", 1, 2000, 0x7FFFFFFF);
    const ProgramResult r = mounted("a.qva", {}, [&] {
        const auto damaged = folder / "eor/portal/01000002.1";
        // stat still reports 2000: the size does not depend on reading the stored bytes.
        EXPECT_EQ(std::filesystem::file_size(damaged), 2000u);
        // Two attempts show the failure repeats on every read and is not replaced by data or
        // another error on retry.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const int fd = ::open(damaged.c_str(), O_RDONLY);
            ASSERT_GE(fd, 0);
            char byte = 0;
            errno = 0;
            // The read fails with -1 and EIO, not with a short read or zeros.
            EXPECT_EQ(::read(fd, &byte, 1), -1);
            EXPECT_EQ(errno, EIO);
            ::close(fd);
        }
        // Its neighbours in the same archive still read in full.
        EXPECT_EQ(read_bytes(folder / "eor/portal/01000001.1"), compressible_bytes(3000));
        EXPECT_EQ(read_bytes(folder / "eor/portal/01000003.1"), pattern_bytes(500, 1));
        // The damaged entry stays listed; all three names remain.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "eor/portal"), {}), 3);
    });
    // A damaged entry does not end the program: it still exits 0 after the SIGTERM.
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_THAT(r.err, testing::StartsWith("Cannot read \"eor/portal/01000002.1\": "));
    // One line in all, though the file was read twice, so a repeated failure is reported once.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

TEST_F(MountTest, ManyReadersAtOnceReadAnyOffset) {
    DatWriter writer;
    Files expected;
    for (std::uint32_t k = 0; k < 120; ++k) {
        // Entries 0, 40 and 80 are 3 << 20 = 3,145,728 bytes; the rest grow by 37 bytes each, from
        // 1037 bytes at k = 1 to 5403 at k = 119.
        const std::uint32_t id = 0x01000000 + k;
        // Some entries beyond the cache's budget of reads in flight, all of them compressed.
        Bytes bytes = k % 40 == 0 ? compressible_bytes(3 << 20) : pattern_bytes(1000 + k * 37, static_cast<std::uint8_t>(k));
        // The name is the id as eight upper-case hex digits plus ".1", e.g. k = 5 gives
        // "01000005.1".
        expected[fmt::format("{:08X}.1", id)] = bytes;
        writer.add(id, std::move(bytes), {.compress = true});
    }
    ASSERT_TRUE(std::move(writer).finish().write(dir / "many.dat"));
    const ProgramResult r = mounted("many.dat", {}, [&] {
        std::vector<std::thread> readers;
        // One counter per thread, each written only by its own thread, so no locking is needed;
        // its size also sets the number of readers, eight.
        std::vector<int> mismatches(8, 0);
        for (std::size_t t = 0; t < mismatches.size(); ++t)
            readers.emplace_back([&, t] {
                // Each reader starts elsewhere and reads each file in slices from its end backwards.
                for (std::size_t n = 0; n < expected.size(); ++n) {
                    // Thread t starts at entry 15·t of the sorted map, wrapping at 120: thread 0
                    // at the first, thread 7 at the 106th, so the threads open different files at
                    // the same time.
                    const auto& [name, bytes] = *std::next(expected.begin(), static_cast<long>((n + t * 15) % expected.size()));
                    const int fd = ::open((folder / name).c_str(), O_RDONLY);
                    // Slices run from 4096 bytes for thread 0 up to 11096 for thread 7, so each
                    // thread's reads start at different offsets.
                    const std::size_t slice = 4096 + t * 1000;
                    for (std::size_t end = bytes.size(); fd >= 0 && end > 0;) {
                        // The last slice is clamped at 0: with a 4096-byte slice a 1037-byte file
                        // is one pread of bytes 0 to 1037, and a 3,145,728-byte file takes 768
                        // preads.
                        const std::size_t begin = end > slice ? end - slice : 0;
                        Bytes got(end - begin);
                        // A short read counts as a mismatch just like wrong bytes.
                        if (::pread(fd, got.data(), got.size(), static_cast<off_t>(begin)) != static_cast<ssize_t>(got.size()) ||
                            !std::equal(got.begin(), got.end(), bytes.begin() + static_cast<long>(begin))) {
                            ++mismatches[t];
                            // The first bad slice ends that file, so each file adds at most one to
                            // the count.
                            break;
                        }
                        end = begin;
                    }
                    // A file that fails to open also counts once.
                    if (fd < 0) ++mismatches[t];
                    else ::close(fd);
                }
            });
        // All readers finish before the counts are checked.
        for (auto& reader : readers) reader.join();
        EXPECT_THAT(mismatches, testing::Each(0));
    });
    EXPECT_EQ(r.status, 0) << r;
}

TEST_F(MountTest, SigintOrSigtermUnmountsAndExitsWithStatusZero) {
    write_kinds_dat(dir / "portal.dat");
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        // Declared inside the loop, so each signal's run gets its own 30-second limit and is
        // cleaned up before the next mount at the same folder.
        const UnmountGuard guard(folder, std::chrono::seconds(30));
        // run_program directly, not run_mounted, so the callback can send the chosen signal
        // instead of SIGTERM.
        const ProgramResult r = run_program(QUORVEL_TOOLS_EXE, {"mount", "portal.dat", folder.native(), "--foreground"},
                                            dir.path(), [&](pid_t pid) {
                                                // Polls every 5 ms until the child has mounted the
                                                // folder.
                                                while (!is_mounted(folder))
                                                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                                // A file is read first, so the signal arrives while
                                                // the mount is serving.
                                                EXPECT_EQ(read_bytes(folder / "0E000001.E"), pattern_bytes(70, 6));
                                                ::kill(pid, signal);
                                            });
        // Both signals must end the program with status 0 and nothing on standard error.
        EXPECT_EQ(r.status, 0) << r;
        EXPECT_EQ(r.err, "");
        // The program unmounted before it ended; the guard has found nothing to do yet.
        EXPECT_FALSE(is_mounted(folder));
    }
}

TEST_F(MountTest, WithoutForegroundTheFolderIsReadyWhenTheCommandReturns) {
    write_kinds_dat(dir / "portal.dat");
    const UnmountGuard guard(folder, std::chrono::seconds(30));
    // Without --foreground the command is expected to return only once the folder is mounted, so
    // no polling follows.
    const ProgramResult r = run({"mount", "portal.dat", folder.native()});
    ASSERT_EQ(r.status, 0) << r;
    // Nothing is printed on either stream.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    ASSERT_TRUE(is_mounted(folder));
    EXPECT_EQ(read_bytes(folder / "0E000001.E"), pattern_bytes(70, 6));
    // The mount outlives the command, so it is removed with fusermount3 -u, the FUSE unmount tool
    // for ordinary users; the guard remains as the fallback.
    const ProgramResult unmounted = run_program("/usr/bin/fusermount3", {"-u", folder.native()});
    EXPECT_EQ(unmounted.status, 0) << unmounted;
    EXPECT_FALSE(is_mounted(folder));
}

TEST_F(MountTest, AnArchiveThatCannotBeShownAsAFolderIsRefusedWithNothingMounted) {
    // A namespace with a ".." part, which as a folder path would climb out of its parent.
    write_qva(dir / "dots.qva", {{"eor/../cell", 0x5C3AFFFE, 0xFF, pattern_bytes(9, 1)}});
    const Bytes payload = pattern_bytes(7, 1);
    // Two identical records give the same namespace and id twice.
    const EntryFields twice[] = {
        {"eor/portal", 0x06000001, 0x06, 0x18, 7, 7, 0x00},
        {"eor/portal", 0x06000001, 0x06, 0x18, 7, 7, 0x00},
    };
    dir.write_file("twice.qva", hand_archive(payload, twice));
    const struct {
        std::string input;
        std::string err;
    } cases[] = {
        {"dots.qva", "Error: Namespace \"eor/../cell\" cannot be a folder: it has a \"..\" part\n"},
        {"twice.qva", "Error: Duplicate namespaced file eor/portal:06000001 detected\n"},
    };
    for (const auto& c : cases) {
        // No --foreground and no guard: each run is expected to fail before anything is mounted.
        const ProgramResult r = run({"mount", c.input, folder.native()});
        // Status 1 with the exact one-line message, and the folder left unmounted.
        EXPECT_EQ(r.status, 1) << r;
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(is_mounted(folder));
    }
}

// These fail before FUSE is touched, so they run everywhere.
TEST_F(E2eTest, MountRefusesAMissingInputAndAMountPointThatIsNotAnEmptyFolder) {
    write_kinds_dat(dir / "portal.dat");
    // write_file makes the folder "full" holding one file.
    dir.write_file("full/file", "x");
    // "empty" is the one valid mount point, paired with the missing input.
    std::filesystem::create_directory(dir / "empty");
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"mount", "missing.dat", "empty"},
         "Error: Failed to open file at missing.dat: No such file or directory\n\nCaused by:\n    No such file or directory\n"},
        {{"mount", "portal.dat", "full"}, "Error: Mount point \"full\" is not an empty folder\n"},
        {{"mount", "portal.dat", "portal.dat"}, "Error: Mount point \"portal.dat\" is not a folder\n"},
        {{"mount", "portal.dat", "nowhere"}, "Error: Mount point \"nowhere\" does not exist\n"},
    };
    for (const auto& c : cases) {
        const ProgramResult r = run(c.args);
        EXPECT_EQ(r.status, 1) << r;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        // weakly_canonical, since "nowhere" does not exist and canonical would throw; is_mounted
        // needs the absolute form.
        EXPECT_FALSE(is_mounted(std::filesystem::weakly_canonical(dir / c.args[2])));
    }
}

}  // namespace
}  // namespace quorvel::test
