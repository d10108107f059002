// Tests of the QVA record layouts, their readers and writers, and the format's size limits.
#include "quorvel/dat/archive/qva_format.hpp"

#include <gtest/gtest.h>

#include "qva_test_support.hpp"

namespace quorvel {
namespace {

using test::ByteBuilder;

// The 32-byte stored form of a namespace label.
ResourceNamespace::Bytes stored(std::string_view label) { return ResourceNamespace::create(label).value().bytes(); }

// Magic, version 2, 7 entries, index offset, and a metadata size of 84.
QvaHeader sample_header() { return {QvaHeader::expected_magic, 2, 7, 0x0102030405060708ULL, 84}; }
// Namespace, id, type 6, offset, size 100, compressed size 40, flags 0x05, then zero storage id
// and zero reserved bytes.
QvaEntry sample_entry() { return {stored("eor/portal"), 0x06000123, 6, 0x1122334455ULL, 100, 40, 0x05, 0, 0}; }
QvaNamespaceIndexEntry sample_namespace_record() { return {stored("eor/cell"), 3, 9}; }

template <std::size_t N>
std::vector<std::uint8_t> as_vector(const std::array<std::uint8_t, N>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// Each to_bytes must match the bytes the test helpers build field by field.
TEST(QvaFormat, RecordsHaveTheirLayouts) {
    ByteBuilder header;
    test::qva_header(header, 7, 0x0102030405060708ULL, 84);
    EXPECT_EQ(as_vector(sample_header().to_bytes()), header.data());

    ByteBuilder entry;
    test::qva_entry(entry, {"eor/portal", 0x06000123, 6, 0x1122334455ULL, 100, 40, 0x05});
    EXPECT_EQ(as_vector(sample_entry().to_bytes()), entry.data());

    ByteBuilder record;
    test::qva_namespace_record(record, "eor/cell", 3, 9);
    EXPECT_EQ(as_vector(sample_namespace_record().to_bytes()), record.data());
}

// The record must read back equal, and the cursor must advance exactly record_size. to_bytes
// returns a fixed array, so its size is checked at compile time.
template <class Record>
void expect_round_trip(const Record& value) {
    const auto bytes = value.to_bytes();
    static_assert(bytes.size() == Record::record_size);
    ByteCursor cursor(bytes);
    EXPECT_EQ(Record::read(cursor).value(), value);
    EXPECT_EQ(cursor.position(), Record::record_size);
}

TEST(QvaFormat, RecordsRoundTrip) {
    expect_round_trip(sample_header());
    expect_round_trip(sample_entry());
    expect_round_trip(sample_namespace_record());
}

/// `count` records whose every byte differs from its neighbours in the record and in the column, with
/// ids ascending in steps of 3 from 0x06000003.
std::vector<QvaEntry> varied_entries(std::size_t count) {
    // Byte k of record i is (i * 61 + k * 7) mod 256. For example, record 1 byte 2 is 75. Steps of
    // 7 along a record and 61 down a column are both odd, so neighbours always differ. file_id is
    // then overwritten so ids ascend for lower_bound.
    std::vector<QvaEntry> entries;
    for (std::size_t i = 0; i < count; ++i) {
        auto record = sample_entry().to_bytes();
        for (std::size_t k = 0; k < record.size(); ++k) record[k] = static_cast<std::uint8_t>(i * 61 + k * 7);
        QvaEntry e = QvaEntry::decode(record);
        e.file_id = 0x06000003 + 3 * static_cast<std::uint32_t>(i);
        entries.push_back(e);
    }
    return entries;
}

// The columnar block bytes must yield the same records, ids and lookups as the plain entries.
TEST(QvaFormat, BlockColumnsGiveBackTheRecordsOfABlock) {
    struct Case {
        std::size_t count;  // records in the block
        std::size_t first;  // the first record copied
        std::size_t copied;
    };
    // Runs shorter and longer than the sixteen records moved at a time, at every kind of start.
    for (const Case c : {Case{1, 0, 1}, Case{15, 0, 15}, Case{16, 0, 16}, Case{37, 0, 37}, Case{37, 5, 32},
                         Case{37, 20, 17}, Case{100, 3, 90}, Case{100, 99, 1}}) {
        SCOPED_TRACE(fmt::format("{} records from {} of {}", c.copied, c.first, c.count));
        const auto entries = varied_entries(c.count);
        // Serialises the entries as one block, which QvaBlockColumns reads back without copying
        // them out first.
        const auto bytes = qva_block_bytes(entries);
        const QvaBlockColumns columns(bytes);
        ASSERT_EQ(columns.size(), c.count);

        std::vector<std::uint8_t> expected;
        for (std::size_t i = c.first; i < c.first + c.copied; ++i) {
            const auto record = entries[i].to_bytes();
            expected.insert(expected.end(), record.begin(), record.end());
        }
        // No count is passed, so the length of `copied` decides how many records copy_records
        // writes from `first`.
        std::vector<std::uint8_t> copied(expected.size());
        columns.copy_records(c.first, copied);
        EXPECT_EQ(copied, expected);

        for (std::size_t i = 0; i < c.count; ++i) {
            EXPECT_EQ(columns.entry(i), entries[i]) << i;
            EXPECT_EQ(columns.file_id(i), entries[i].file_id) << i;
            // Each id is found; the ids between are placed where they would stand.
            EXPECT_EQ(columns.lower_bound(0, c.count, entries[i].file_id), i);
            // Ids step by 3, so id + 1 is never stored and lands after record i.
            EXPECT_EQ(columns.lower_bound(0, c.count, entries[i].file_id + 1), i + 1);
            EXPECT_EQ(columns.lower_bound(i, i, entries[i].file_id), i);  // an empty range
        }
        // An id below every stored id places at 0.
        EXPECT_EQ(columns.lower_bound(0, c.count, 0), 0u);
    }
}

/// Every prefix of a record fails with end of data, restores the cursor and names the cut field.
template <class Record>
void expect_truncation_errors(const Record& value, const std::vector<std::pair<std::size_t, std::string>>& field_ends,
                              std::string_view record_name) {
    // For each length short of the full record, the expected field is the first whose end exceeds
    // it. For example, a 5-byte header prefix fails in version (end 8). The cursor must be back at
    // 0 after the failure.
    const auto bytes = value.to_bytes();
    for (std::size_t len = 0; len < bytes.size(); ++len) {
        ByteCursor cursor(std::span<const std::uint8_t>(bytes).first(len));
        const auto result = Record::read(cursor);
        ASSERT_FALSE(result) << len;
        EXPECT_EQ(result.error().kind(), RecordError::Kind::EndOfData);
        EXPECT_EQ(cursor.position(), 0u);
        std::string field;
        for (const auto& [end, name] : field_ends)
            if (field.empty() && len < end) field = name;
        EXPECT_EQ(result.error().text(),
                  fmt::format("failed to fill whole buffer\nWhile parsing field '{}' in {}", field, record_name))
            << len;
    }
}

// The field ends give record sizes of 24 for the header, 60 for an entry and 40 for a namespace
// record.
TEST(QvaFormat, TruncatedRecordsNameTheFieldThatRanOut) {
    expect_truncation_errors(sample_header(),
                             {{4, "magic"}, {8, "version"}, {12, "entry_count"}, {20, "index_offset"}, {24, "metadata_size"}},
                             "QvaHeader");
    expect_truncation_errors(sample_entry(),
                             {{32, "namespace"}, {36, "file_id"}, {40, "type_id"}, {48, "offset"}, {52, "size"},
                              {56, "comp_size"}, {57, "flags"}, {58, "storage_id"}, {60, "reserved"}},
                             "QvaEntry");
    expect_truncation_errors(sample_namespace_record(), {{32, "namespace"}, {36, "start_index"}, {40, "entry_count"}},
                             "QvaNamespaceIndexEntry");
}

// Bit 0x01 means compressed and bit 0x04 means pruned. 0xFA sets every other bit and neither flag.
TEST(QvaFormat, EntryFlagsAndNamespace) {
    struct Case {
        std::uint8_t flags;
        bool compressed;
        bool pruned;
    };
    for (const Case& c : {Case{0x00, false, false}, Case{0x01, true, false}, Case{0x04, false, true},
                          Case{0x05, true, true}, Case{0xFA, false, false}}) {
        QvaEntry e;
        e.flags = c.flags;
        EXPECT_EQ(e.compressed(), c.compressed) << int(c.flags);
        EXPECT_EQ(e.pruned(), c.pruned) << int(c.flags);
    }

    EXPECT_EQ(sample_entry().namespace_id().value().as_str(), "eor/portal");
    // A first namespace byte of 0xFF is invalid UTF-8, so namespace_id fails rather than returning
    // a label.
    QvaEntry bad = sample_entry();
    bad.namespace_[0] = 0xFF;
    EXPECT_EQ(bad.namespace_id().error().message(),
              "Invalid namespace: namespace bytes are not valid UTF-8: invalid utf-8 sequence of 1 bytes from index 0");
}

// A payload of 0xFFFFFFFF bytes passes and 2^32 fails with kind Other. The entry count limit is
// 71,582,788, and one more fails.
TEST(QvaFormat, SizeLimits) {
    const auto ns = ResourceNamespace::create("eor/portal").value();
    EXPECT_TRUE(check_qva_payload_length(ns, 5, 0xFFFFFFFFULL));
    const auto too_long = check_qva_payload_length(ns, 5, 0x100000000ULL);
    ASSERT_FALSE(too_long);
    EXPECT_EQ(too_long.error().kind(), DatErrorKind::Other);
    EXPECT_EQ(too_long.error().message(),
              "Other error: payload of eor/portal:0x00000005 is 4294967296 bytes; QVA entries must be smaller than 4 GiB");

    EXPECT_TRUE(check_qva_entry_count(71'582'788));
    const auto too_many = check_qva_entry_count(71'582'789);
    ASSERT_FALSE(too_many);
    EXPECT_EQ(too_many.error().message(), "Other error: QVA archives cannot hold more than 71582788 entries");
}

}  // namespace
}  // namespace quorvel
