// Tests of the streaming QVA writer: layout, compression choices, refusals and failure handling.
#include "quorvel/dat/archive/qva_stream_writer.hpp"

#include <csignal>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>
#include <zstd.h>

#include "qva_test_support.hpp"
#include "quorvel/dat/archive/qva_reader.hpp"
#include "quorvel/dat/log.hpp"

namespace quorvel {
namespace {

using test::ByteBuilder;

// Copies the characters of s into a byte vector, so payloads can be written as readable strings
// such as "p5".
std::vector<std::uint8_t> text(std::string_view s) { return {s.begin(), s.end()}; }

/// Lowers the file size limit and ignores the signal that exceeding it raises, so writes fail with EFBIG.
class FileSizeLimit {
public:
    // Members initialise in declaration order, so SIGXFSZ is ignored before RLIMIT_FSIZE drops; a
    // write past the limit then fails with EFBIG instead of taking the signal's default action,
    // which ends the process.
    explicit FileSizeLimit(rlim_t bytes) : previous_(std::signal(SIGXFSZ, SIG_IGN)), limit_(RLIMIT_FSIZE, bytes) {}
    ~FileSizeLimit() { std::signal(SIGXFSZ, previous_); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    // The SIGXFSZ disposition in force before the guard, put back by the destructor.
    void (*previous_)(int);
    test::ResourceLimit limit_;
};

// Payloads go to the file in the order add is called, while namespace records and index entries
// are sorted by label and then id, so eor/cell 9 leads the index though it was added second.
TEST(QvaStreamWriter, WritesPayloadsInArrivalOrderAndTheIndexSorted) {
    test::TempDir dir;
    auto writer = QvaStreamWriter::create(dir / "out.qva", true).value();
    ASSERT_TRUE(writer.add("eor/portal", 5, 6, text("p5")));
    ASSERT_TRUE(writer.add("eor/cell", 9, 7, text("cell9")));
    ASSERT_TRUE(writer.add("eor/portal", 1, 8, text("p1")));
    ASSERT_TRUE(std::move(writer).finish());

    ByteBuilder expected;
    // The index starts at 117: the payloads end at 33, then comes an 84-byte metadata block of a
    // 4-byte record count and two 40-byte namespace records.
    test::qva_header(expected, 3, 117, 84);
    expected.text("p5").text("cell9").text("p1");  // 24, 26, 31; payloads end at 33
    expected.u32(2);                                  // namespace record count
    // eor/cell covers index entry 0 and eor/portal the two entries from 1, matching the sorted
    // index below.
    test::qva_namespace_record(expected, "eor/cell", 0, 1);
    test::qva_namespace_record(expected, "eor/portal", 1, 2);
    // Compression was on, yet each entry is stored raw with stored size equal to size, since a
    // zstd frame of a few bytes is longer than the bytes.
    test::qva_entry(expected, {"eor/cell", 9, 7, 26, 5, 5});
    test::qva_entry(expected, {"eor/portal", 1, 8, 31, 2, 2});
    test::qva_entry(expected, {"eor/portal", 5, 6, 24, 2, 2});
    EXPECT_EQ(test::read_file(dir / "out.qva"), expected.data());
    EXPECT_EQ(dir.names(), std::vector<std::string>{"out.qva"});
}

// Flag 0x01 marks a stored zstd frame and 0x04 a pruned entry, so a pruned, compressed payload
// gives 0x05; empty, one-byte and incompressible payloads stay raw because no frame of them is
// shorter.
TEST(QvaStreamWriter, StoresAFrameOnlyWhenItIsShorter) {
    struct Case {
        std::string name;
        std::vector<std::uint8_t> payload;
        bool compress;
        bool pruned;
        std::uint8_t flags;
    };
    const std::vector<std::uint8_t> mib_of_zeros(1 << 20, 0);
    const std::vector<Case> cases = {
        {"one byte", {0x42}, true, false, 0x00},
        {"1 MiB of zeros", mib_of_zeros, true, false, 0x01},
        {"empty", {}, true, false, 0x00},
        {"incompressible", test::pattern_bytes(200, 3), true, false, 0x00},
        {"pruned, compressed", mib_of_zeros, true, true, 0x05},
        {"pruned, compression off", mib_of_zeros, false, true, 0x04},
        {"compression off", mib_of_zeros, false, false, 0x00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        auto writer = QvaStreamWriter::create(dir / "out.qva", c.compress).value();
        // add and add_pruned take the payload by value and it is moved in, so this copy keeps
        // c.payload intact for the checks below.
        auto payload = c.payload;
        if (c.pruned) {
            ASSERT_TRUE(writer.add_pruned("eor/portal", 1, 2, std::move(payload)));
        } else {
            ASSERT_TRUE(writer.add("eor/portal", 1, 2, std::move(payload)));
        }
        ASSERT_TRUE(std::move(writer).finish());

        const auto reader = QvaReader::open(dir / "out.qva").value();
        const auto entry = reader.find_entry(1).value();
        EXPECT_EQ(entry.flags, c.flags);
        // With one entry per archive, its payload directly follows the 24-byte header.
        EXPECT_EQ(entry.offset, 24u);
        EXPECT_EQ(entry.size, c.payload.size());
        if (entry.compressed()) {
            // Only the 1 MiB of zeros gets here; its frame must stay under 10485 bytes (1048576 /
            // 100).
            EXPECT_LT(entry.comp_size, c.payload.size() / 100);
            // One frame that records its content size.
            const auto file = test::read_file(dir / "out.qva");
            // The frame must span exactly comp_size bytes, and its header must record the decoded
            // length, which ZSTD_getFrameContentSize returns only when the frame states it.
            EXPECT_EQ(ZSTD_findFrameCompressedSize(file.data() + 24, entry.comp_size), entry.comp_size);
            EXPECT_EQ(ZSTD_getFrameContentSize(file.data() + 24, entry.comp_size), c.payload.size());
        } else {
            EXPECT_EQ(entry.comp_size, c.payload.size());
        }
        EXPECT_EQ(reader.read_entry_data(entry).value(), c.payload);
    }
}

TEST(QvaStreamWriter, WritesBorrowedBytesThroughOneBuffer) {
    // A long frame first, then shorter ones: each entry must hold only its own frame.
    const std::vector<std::vector<std::uint8_t>> payloads = {
        std::vector<std::uint8_t>(1 << 20, 0x11), std::vector<std::uint8_t>(300, 0), text("abc"), test::pattern_bytes(200, 3)};
    test::TempDir dir;
    auto writer = QvaStreamWriter::create(dir / "out.qva", true).value();
    std::vector<std::uint8_t> buffer;
    for (std::uint32_t id = 0; id < payloads.size(); ++id) {
        // The same vector is refilled for each entry, so the readback below shows whether each
        // entry kept its own bytes rather than a later refill.
        buffer = payloads[id];
        ASSERT_TRUE(writer.write_entry("eor/portal", id, 2, std::span<const std::uint8_t>(buffer), false));
        EXPECT_EQ(buffer, payloads[id]);
    }
    ASSERT_TRUE(std::move(writer).finish());

    const auto reader = QvaReader::open(dir / "out.qva").value();
    // Only the 1 MiB of 0x11 and the 300 zeros shrink under zstd; "abc" and the 200 pattern bytes
    // stay raw.
    const std::vector<std::uint8_t> flags = {0x01, 0x01, 0x00, 0x00};
    for (std::uint32_t id = 0; id < payloads.size(); ++id) {
        const auto entry = reader.find_entry(id).value();
        EXPECT_EQ(entry.flags, flags[id]) << id;
        EXPECT_EQ(reader.read_entry_data(entry).value(), payloads[id]) << id;
    }
}

// A repeated namespace and id is refused even through add_pruned, while id 5 in another namespace
// is accepted; refused adds store nothing, so the archive holds two entries and eor/portal 5 keeps
// "a".
TEST(QvaStreamWriter, RefusesDuplicatesAndInvalidNamespaces) {
    test::TempDir dir;
    auto writer = QvaStreamWriter::create(dir / "out.qva", false).value();
    ASSERT_TRUE(writer.add("eor/portal", 5, 1, text("a")));
    const auto duplicate = writer.add_pruned("eor/portal", 5, 1, text("b"));
    ASSERT_FALSE(duplicate);
    EXPECT_EQ(duplicate.error().kind(), DatErrorKind::DuplicateNamespacedId);
    EXPECT_EQ(duplicate.error().message(), "Duplicate namespaced file eor/portal:00000005 detected");
    ASSERT_TRUE(writer.add("eor/cell", 5, 1, text("c")));
    const auto invalid = writer.add("", 6, 1, text("d"));
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error().message(), "Invalid namespace: namespace label cannot be empty");
    ASSERT_TRUE(std::move(writer).finish());

    const auto reader = QvaReader::open(dir / "out.qva").value();
    EXPECT_EQ(reader.header().entry_count, 2u);
    EXPECT_EQ(reader.read_entry_data(reader.find_entry_with_namespace_id(
                                             ResourceNamespace::create("eor/portal").value(), 5).value()).value(),
              text("a"));
}

// The target keeps its old bytes while entries are added and after a writer is dropped without
// finish, and a dropped writer for a new path leaves no file at all.
TEST(QvaStreamWriter, LeavesTheTargetAloneUntilFinish) {
    test::TempDir dir;
    const auto target = dir / "out.qva";
    test::write_file(target, test::example_archive());
    {
        auto writer = QvaStreamWriter::create(target, true).value();
        ASSERT_TRUE(writer.add("eor/cell", 1, 1, text("x")));
        EXPECT_EQ(test::read_file(target), test::example_archive());
    }  // dropped without finish
    EXPECT_EQ(test::read_file(target), test::example_archive());
    EXPECT_EQ(dir.names(), std::vector<std::string>{"out.qva"});

    {
        auto writer = QvaStreamWriter::create(dir / "new.qva", true).value();
        ASSERT_TRUE(writer.add("eor/cell", 1, 1, text("x")));
    }
    EXPECT_EQ(dir.names(), std::vector<std::string>{"out.qva"});
}

TEST(QvaStreamWriter, ReportsOutputsThatCannotBeOpenedOrWritten) {
    test::TempDir dir;
    // A missing parent directory makes create itself fail with an Io error, and nothing is left in
    // the directory.
    const auto missing = QvaStreamWriter::create(dir / "no-such-dir" / "out.qva", true);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind(), DatErrorKind::Io);
    EXPECT_EQ(missing.error().message(), "IO error: No such file or directory");
    EXPECT_TRUE(dir.names().empty());

    // The placeholder header is a record, so its failure is reported as one.
    const auto full = QvaStreamWriter::create("/dev/full", true);
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error().kind(), DatErrorKind::BinRead);
    EXPECT_EQ(full.error().message(), "Binary read error: No space left on device");
}

TEST(QvaStreamWriter, WritesToDevNull) {
    auto writer = QvaStreamWriter::create("/dev/null", true).value();
    ASSERT_TRUE(writer.add("eor/portal", 1, 1, std::vector<std::uint8_t>(5000, 7)));
    EXPECT_TRUE(std::move(writer).finish());
}

// Each case lowers the file size limit so that one stage of writing fails with EFBIG; the error
// kind shows which write reported it.
TEST(QvaStreamWriter, WriteFailuresKeepTheOldArchive) {
    struct Case {
        std::string name;
        std::size_t entries;       // empty payloads after one of 10 bytes
        rlim_t file_size_limit;
        bool fails_in_add;
        DatErrorKind kind;
    };
    // Payloads end at 34; one namespace makes a 44-byte metadata block ending at 78.
    const std::vector<Case> cases = {
        // Small payloads are written in runs, the last one by finish.
        {"payload write", 0, 30, false, DatErrorKind::Io},
        {"final flush of the metadata", 3, 60, false, DatErrorKind::Io},
        {"final flush of the index", 3, 100, false, DatErrorKind::Io},
        // 140 index records overflow the 8192-byte buffer, so writing a record flushes it.
        {"index record", 140, 200, false, DatErrorKind::BinRead},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const auto target = dir / "out.qva";
        test::write_file(target, test::example_archive());
        DatResult<void> result;
        {
            FileSizeLimit limit(c.file_size_limit);
            auto writer = QvaStreamWriter::create(target, false).value();
            // The 10-byte payload ends at 34, past the first case's limit of 30, yet add succeeds
            // since the failure only surfaces in finish.
            result = writer.add("eor/portal", 0, 1, std::vector<std::uint8_t>(10, 1));
            // Empty payloads add index records without moving the payload end; with the first
            // entry, the last case has 141 records of 60 bytes, 8460 bytes in all.
            for (std::uint32_t id = 1; result && id <= c.entries; ++id) result = writer.add("eor/portal", id, 1, {});
            EXPECT_EQ(!result, c.fails_in_add);
            // finish consumes the writer and runs only if every add succeeded.
            if (result) result = std::move(writer).finish();
        }
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind(), c.kind);
        EXPECT_EQ(result.error().message(), c.kind == DatErrorKind::Io ? "IO error: File too large"
                                                                       : "Binary read error: File too large");
        // After any failure the old archive is byte for byte the same and no other file remains.
        EXPECT_EQ(test::read_file(target), test::example_archive());
        EXPECT_EQ(dir.names(), std::vector<std::string>{"out.qva"});
    }
}

// The key is recorded before the payload is written, so after the failed add the same key is
// refused as a duplicate.
TEST(QvaStreamWriter, AKeyStaysRecordedWhenItsPayloadWriteFails) {
    test::TempDir dir;
    auto writer = QvaStreamWriter::create(dir / "out.qva", false).value();
    // A payload this large is written at once rather than collected.
    const std::vector<std::uint8_t> large(std::size_t{1} << 20, 1);
    {
        // A 30-byte limit fails the first write of the 1 MiB payload, inside add.
        FileSizeLimit limit(30);
        ASSERT_FALSE(writer.add("eor/portal", 1, 1, std::vector<std::uint8_t>(large)));
    }
    EXPECT_EQ(writer.add("eor/portal", 1, 1, std::vector<std::uint8_t>(10, 1)).error().kind(),
              DatErrorKind::DuplicateNamespacedId);
}

TEST(QvaStreamWriter, ACompressionFailureIsLoggedAndThePayloadStoredRaw) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#else
    test::TempDir dir;
    std::vector<std::string> warnings;
    // Captures only warnings as "target: message"; the previous sink is put back after add, so
    // messages from finish are not collected.
    const LogSink previous = set_log_sink([&](const LogRecord& r) {
        if (r.level == LogLevel::Warn) warnings.push_back(fmt::format("{}: {}", r.target, r.message));
    });
    auto writer = QvaStreamWriter::create(dir / "out.qva", true).value();
    std::vector<std::uint8_t> payload(64 << 20, 0);
    {
        // Too little address space left for the compressed copy of 64 MiB.
        std::ifstream statm("/proc/self/statm");
        // The first field of /proc/self/statm is the total program size in pages; times the page
        // size plus 32 MiB, the limit leaves about 32 MiB of address space for new mappings.
        std::uint64_t pages = 0;
        statm >> pages;
        test::ResourceLimit limit(RLIMIT_AS, pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) + (32ULL << 20));
        // add still succeeds: the failed compression is reported as a warning and the payload is
        // kept.
        ASSERT_TRUE(writer.add("eor/portal", 7, 1, std::move(payload)));
    }
    set_log_sink(previous);
    ASSERT_TRUE(std::move(writer).finish());

    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0],
              "quorvel_dat::archive: Compression failed for eor/portal:0x00000007: Allocation error : not enough memory");
    const auto entry = QvaReader::open(dir / "out.qva").value().find_entry(7).value();
    // Flags 0 and a stored size of the full 64 MiB show the payload was written raw.
    EXPECT_EQ(entry.flags, 0);
    EXPECT_EQ(entry.comp_size, 64u << 20);
#endif
}

}  // namespace
}  // namespace quorvel
