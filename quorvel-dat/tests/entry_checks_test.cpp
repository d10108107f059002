// Tests of the integrity checks: the batches a walk hands on, in order, and the problems found while
// walking and while checking, for a DAT file and an archive.
#include "quorvel/dat/entry_checks.hpp"

#include <gtest/gtest.h>

#include "quorvel/test_support/byte_builder.hpp"
#include "quorvel/test_support/dat_writer.hpp"
#include "quorvel/test_support/qva_records.hpp"
#include "quorvel/test_support/temp_dir.hpp"

namespace quorvel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Every batch checked as it comes; the sizes of the batches in `sizes`.
std::vector<EntryProblems> checked(const Source& source, std::vector<std::size_t>* sizes = nullptr) {
    // Every batch is checked against the same source as it arrives, and the reports are appended
    // in arrival order.
    std::vector<EntryProblems> all;
    // Returning an empty success lets the walk go on to the next batch.
    const auto walked = for_each_check_batch(source, [&](CheckBatch&& batch) -> DatResult<void> {
        auto reports = std::move(batch).check(source);
        if (sizes) sizes->push_back(reports.size());
        all.insert(all.end(), reports.begin(), reports.end());
        return {};
    });
    // The walk itself must succeed; if it does not, its message is printed.
    EXPECT_TRUE(walked) << walked.error().message();
    return all;
}

// Each test gets its own temporary directory.
class EntryChecksTest : public testing::Test {
protected:
    test::TempDir dir_;
};

TEST_F(EntryChecksTest, ADatFileIsCheckedInOffsetOrderABatchAtATime) {
    test::DatWriter writer;
    // Forty small stored entries, then one compressed entry whose stream can be damaged.
    for (std::uint32_t i = 0; i < 40; ++i) writer.add(0x06000000 + i, Bytes(10, 'a'));
    writer.add(0x0A000001, Bytes(500, 'x'), {.compress = true});
    test::DatImage image = std::move(writer).finish();
    const std::uint32_t packed_at = image.entry(0x0A000001).offset;
    // The stream now decodes one byte past the declared size. This shows up as a problem with that
    // entry and not as a walk error.
    image.patch_item_u32(packed_at, 0, 499);  // the size prefix now declares one byte less
    // 1 << 30 is 1,073,741,824 bytes, far beyond the image's length.
    image.patch_u32(DatHeader::offset + 8, 1 << 30);  // the header's file size
    ASSERT_TRUE(image.write(dir_ / "portal.dat"));
    const auto source = Source::open_dat(dir_ / "portal.dat");
    ASSERT_TRUE(source);

    // A file size larger than the file is reported once, for the whole input, before any entry is
    // checked.
    EXPECT_EQ(input_problems(*source),
              std::vector<std::string>{fmt::format("file size of {} bytes exceeds the file's length of {} bytes",
                                                   1 << 30, image.bytes.size())});
    std::vector<std::size_t> sizes;
    const auto reports = checked(*source, &sizes);
    // The 41 entries arrive as a batch of 32, then the remaining 9.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{32, 9}));
    ASSERT_EQ(reports.size(), 41u);
    // Offsets rise strictly across all reports, including across the boundary between the two
    // batches.
    for (std::size_t i = 1; i < reports.size(); ++i) EXPECT_LT(reports[i - 1].entry.offset, reports[i].entry.offset);
    for (const auto& report : reports) {
        if (report.entry.id != 0x0A000001) {
            EXPECT_EQ(report.problems, std::vector<std::string>{});
            EXPECT_EQ(report.bytes, 10u);
            continue;
        }
        EXPECT_EQ(report.problems, std::vector<std::string>{"LZ stream holds 1 more bytes after its declared size of 499"});
        // The byte count follows the declared 499, not the 500 bytes originally written.
        EXPECT_EQ(report.bytes, 499u);
    }
}

// eor/cell 2, eor/cell 1 (out of order), eor/portal 1 stating eor/cell and recording a size its stored
// bytes do not have, eor/portal 2 lying in the namespace metadata.
Bytes damaged_archive() {
    test::ByteBuilder b;
    test::qva_header(b, 4, 24 + 12 + 84, 84);
    // Twelve payload bytes; the error text below shows the payload area as 24..36.
    b.bytes(Bytes(12, 'x'));
    b.u32(2);  // namespace record count
    // The namespace records make index positions 0 and 1 eor/cell and positions 2 and 3
    // eor/portal.
    test::qva_namespace_record(b, "eor/cell", 0, 2);
    test::qva_namespace_record(b, "eor/portal", 2, 2);
    test::qva_entry(b, {"eor/cell", 2, 6, 24, 4, 4, 0});
    test::qva_entry(b, {"eor/cell", 1, 6, 28, 4, 4, 0});
    // The third record sits at position 2, inside eor/portal's range, yet states eor/cell and
    // records size 5 for 4 stored bytes.
    test::qva_entry(b, {"eor/cell", 1, 6, 32, 5, 4, 0});
    test::qva_entry(b, {"eor/portal", 2, 6, 40, 4, 4, 0});
    return b.take();
}

TEST_F(EntryChecksTest, AnArchiveRecordIsCheckedAgainstItsRangeAndTheRecordBefore) {
    dir_.write_file("a.qva", damaged_archive());
    const auto source = Source::open_qva(dir_ / "a.qva");
    ASSERT_TRUE(source);
    // Every fault here is in a single record, so the archive as a whole shows no input problems.
    EXPECT_EQ(input_problems(*source), std::vector<std::string>{});

    const auto reports = checked(*source);
    ASSERT_EQ(reports.size(), 4u);
    // Record 1 (id 1 after id 2) is out of order. Record 2 collects two problems at once. Record
    // 3's range at 40 lies past the payload end at 36.
    const std::vector<std::vector<std::string>> problems{
        {},
        {"id is out of order after 00000002"},
        {"stored namespace \"eor/cell\" differs from its index range's \"eor/portal\"",
         "uncompressed entry stores 4 bytes but records a size of 5"},
        {"stored range of 4 bytes at offset 40 lies outside the payload area 24..36"},
    };
    for (std::size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].problems, problems[i]) << i;
        // A record whose range lies outside the payload counts 0 bytes; the others count their 4.
        EXPECT_EQ(reports[i].bytes, i == 3 ? 0u : 4u) << i;
    }
    // The reported namespace comes from the index range, not from the one stored in the record.
    EXPECT_EQ(reports[2].entry.namespace_->as_str(), "eor/portal");
}

TEST_F(EntryChecksTest, TheWalkStopsWithTheFirstErrorOfItsVisitor) {
    dir_.write_file("a.qva", damaged_archive());
    const auto source = Source::open_qva(dir_ / "a.qva");
    ASSERT_TRUE(source);
    int visits = 0;
    const auto walked = for_each_check_batch(*source, [&](CheckBatch&&) -> DatResult<void> {
        ++visits;
        // The visitor fails on its very first batch.
        return std::unexpected(DatError::other("enough"));
    });
    ASSERT_FALSE(walked);
    EXPECT_EQ(walked.error().text(), "enough");
    // After the visitor's error the walk makes no further visits and returns that error unchanged.
    EXPECT_EQ(visits, 1);
}

}  // namespace
}  // namespace quorvel
