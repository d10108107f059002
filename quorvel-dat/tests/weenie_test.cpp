// Tests of weenie records and table files: sections, string alignment, key filtering and failures.
#include "quorvel/dat/records/weenie.hpp"

#include <gtest/gtest.h>

#include "quorvel/test_support/byte_builder.hpp"
#include "quorvel/test_support/weenie_builder.hpp"

namespace quorvel {
namespace {

using test::ByteBuilder;
using test::WeenieBuilder;
using test::WeenieTableBuilder;
using Bytes = std::vector<std::uint8_t>;

// The shape every cut-off failure here must have: a BinRead DatError wrapping an EndOfData record
// error with an empty frame list, its message the BinRead prefix plus the record error's text.
void expect_end_of_data(const DatError& error) {
    EXPECT_EQ(error.kind(), DatErrorKind::BinRead);
    // ASSERT rather than EXPECT so the lines below never dereference an absent record error.
    ASSERT_TRUE(error.record_error());
    EXPECT_EQ(error.record_error()->kind(), RecordError::Kind::EndOfData);
    EXPECT_TRUE(error.record_error()->frames().empty());
    EXPECT_EQ(error.message(), "Binary read error: failed to fill whole buffer");
}

/// A weenie whose properties are set through the raw-number operations.
Weenie expected_weenie(std::uint32_t class_id, std::uint32_t type, auto&& fill) {
    // The expected record starts with empty properties and gets its values through the same
    // apply_raw_* calls, so it holds exactly what those calls keep.
    Weenie w{class_id, type, {}};
    fill(w.properties);
    return w;
}

TEST(Weenie, HeaderAndSevenEmptySectionsDecodeToNoProperties) {
    const Bytes bytes = ByteBuilder()
                            .u32(0x1234)  // class id
                            .u32(7)       // weenie type
                            .u32(0xFFFFFFFF)  // unused
                            .fill(14)     // seven zero counts
                            .take();
    // 12 header bytes (class id, type, unused word) plus seven 2-byte counts: 12 + 14 = 26.
    ASSERT_EQ(bytes.size(), 26u);
    auto w = Weenie::unpack(bytes);
    ASSERT_TRUE(w) << w.error().message();
    EXPECT_EQ(*w, (Weenie{0x1234, 7, {}}));
    // With no string 1 and no data id 8, both name and icon_id are empty.
    EXPECT_EQ(w->name(), std::nullopt);
    EXPECT_EQ(w->icon_id(), std::nullopt);
}

TEST(Weenie, StringIsFollowedByAlignmentToFour) {
    // Offsets: header to 12, four empty counts to 20, string count to 22, number to 26, length to
    // 28, text to 31; one padding byte of any value (0xEE here) reaches 32, a multiple of four.
    const Bytes bytes = ByteBuilder()
                            .u32(1).u32(2).u32(0)              // header
                            .u16(0).u16(0).u16(0).u16(0)       // int, int64, bool, float sections
                            .u16(1)                            // string count (at 20)
                            .u32(1).u16(3).text("Axe")         // number, count, text: ends at 31
                            .u8(0xEE)                          // padding to 32
                            .u16(1).u32(8).u32(0x06001234)     // data-id section
                            .u16(0)                            // instance-id section
                            .take();
    auto w = Weenie::unpack(bytes);
    ASSERT_TRUE(w) << w.error().message();
    EXPECT_EQ(w->name(), "Axe");
    // Name comes from string 1 and the icon from data id 8.
    EXPECT_EQ(w->icon_id(), 0x06001234u);
    // The builder must emit the same padding: 32 + 2 + 4 + 4 + 2 = 44 bytes.
    EXPECT_EQ(WeenieBuilder(1, 2).string_property(1, "Axe").data_id_property(8, 0x06001234).bytes().size(),
              bytes.size());
}

TEST(Weenie, EveryFamilyIsReadAndFilteredInFileOrder) {
    const Bytes bytes = WeenieBuilder(0x10, 3)
                            .int_property(400, 9)  // unknown number: dropped
                            .int_property(5, 1)
                            .int_property(5, -2)  // repeat: later wins
                            .int64_property(8, -(std::int64_t{1} << 40))
                            .int64_property(9, 1)
                            .bool_property(0, 0x02)  // any non-zero byte is true
                            .bool_property(1, 0x00)
                            .float_property(8018, 0.25)
                            .float_property(8019, 1.0)
                            .string_property(1, "Sword")
                            .string_property(16, "gone")
                            .string_property(16, "")  // empty text removes
                            .string_property(9001, "\xE9p\xE9\x65")  // windows-1252
                            .data_id_property(8, 0x06000001)
                            .data_id_property(1, 5)
                            .data_id_property(1, 0)  // zero removes
                            .instance_id_property(8008, 77)
                            .instance_id_property(46, 1)
                            .bytes();
    auto w = Weenie::unpack(bytes);
    ASSERT_TRUE(w) << w.error().message();
    // int64 9, float 8019 and instance id 46 are dropped like int 400; string 16 and data id 1 are
    // gone, removed by their later empty text and zero.
    EXPECT_EQ(*w, expected_weenie(0x10, 3, [](WorldObjectProperties& p) {
                  p.apply_raw_int(5, -2);
                  p.apply_raw_int64(8, -(std::int64_t{1} << 40));
                  p.apply_raw_bool(0, true);
                  p.apply_raw_bool(1, false);
                  p.apply_raw_float(8018, 0.25);
                  p.apply_raw_string(1, "Sword");
                  // The literal is split because a hex escape takes every following hex digit, so
                  // "\xA9e" would be read as one escape; the builder input uses \x65 for the same
                  // reason.
                  p.apply_raw_string(9001, "\xC3\xA9p\xC3\xA9" "e");
                  p.apply_raw_did(8, 0x06000001);
                  p.apply_raw_iid(8008, 77);
              }));
    // One int only: the repeat of 5 replaced its earlier value instead of adding a second entry.
    EXPECT_EQ(w->properties.ints().size(), 1u);
    EXPECT_EQ(w->name(), "Sword");
    EXPECT_EQ(w->icon_id(), 0x06000001u);
}

TEST(Weenie, UnpackFromReaderLeavesCursorAfterRecordAndIgnoresTrailingBytes) {
    Bytes bytes = WeenieBuilder(1, 1).string_property(1, "Hi").bytes();
    const std::size_t record_size = bytes.size();
    bytes.insert(bytes.end(), {0xAB, 0xCD});
    ByteCursor cursor(bytes);
    auto w = Weenie::read(cursor);
    ASSERT_TRUE(w);
    // The cursor started at 0, so its position after the read equals the record's own length; the
    // two trailing bytes are not touched.
    EXPECT_EQ(cursor.position(), record_size);
    // unpack on the longer buffer still succeeds, so bytes after a complete record are ignored
    // there too.
    EXPECT_EQ(Weenie::unpack(bytes).value(), *w);
}

TEST(Weenie, FailureRestoresCursor) {
    Bytes bytes = {0xFF};
    const Bytes record = WeenieBuilder(1, 1).int_property(1, 1).bytes();
    // A leading 0xFF byte, then the record without its last byte, which cuts the final section
    // count.
    bytes.insert(bytes.end(), record.begin(), record.end() - 1);
    ByteCursor cursor(bytes);
    cursor.seek(1);
    auto w = Weenie::read(cursor);
    ASSERT_FALSE(w);
    // read reports a bare RecordError, while unpack wraps one in a DatError, as expect_end_of_data
    // shows.
    EXPECT_EQ(w.error().kind(), RecordError::Kind::EndOfData);
    EXPECT_EQ(w.error().text(), "failed to fill whole buffer");
    // The cursor is back where read began, not where the data ran out.
    EXPECT_EQ(cursor.position(), 1u);
}

TEST(Weenie, EveryTruncationFailsWithEndOfData) {
    // Two strings make the cut points include alignment padding as well as every section.
    const Bytes full = WeenieBuilder(9, 9)
                           .int_property(1, 1)
                           .int64_property(1, 2)
                           .bool_property(1, 1)
                           .float_property(1, 3.0)
                           .string_property(1, "Name")
                           .string_property(2, "x")
                           .data_id_property(1, 4)
                           .instance_id_property(1, 5)
                           .bytes();
    ASSERT_TRUE(Weenie::unpack(full));
    // Every prefix, from the empty one up to one byte short, must fail; none may decode as a
    // shorter record or fail with another kind.
    for (std::size_t n = 0; n < full.size(); ++n) {
        SCOPED_TRACE(n);
        auto w = Weenie::unpack(std::span(full).first(n));
        ASSERT_FALSE(w);
        expect_end_of_data(w.error());
    }
}

TEST(Weenie, StringLongerThanDataFails) {
    // A string length of 65535 with only 9 bytes left must fail as end of data.
    const Bytes bytes = ByteBuilder()
                            .u32(1).u32(1).u32(0).fill(8)  // header, four empty sections
                            .u16(1).u32(1).u16(0xFFFF).text("short")  // string claims 65535 bytes
                            .fill(4)
                            .take();
    auto w = Weenie::unpack(bytes);
    ASSERT_FALSE(w);
    expect_end_of_data(w.error());
}

TEST(Weenie, HugeCountsWithoutEntriesFail) {
    // Each of the seven sections in turn claims 65535 entries with none present; the first missing
    // entry must end the read with EndOfData.
    for (int section = 0; section < 7; ++section) {
        SCOPED_TRACE(section);
        ByteBuilder b;
        b.u32(1).u32(1).u32(0);
        // Only the section under test has a count; every other count is zero.
        for (int s = 0; s < 7; ++s) b.u16(s == section ? 0xFFFF : 0);
        auto w = Weenie::unpack(b.data());
        ASSERT_FALSE(w);
        expect_end_of_data(w.error());
    }
}

// --- tables ---

TEST(WeenieTable, EmptyTableKeepsItsId) {
    // Id, a record count of 0, then a 16-bit word whose value is not part of the result: 0xBEEF
    // still gives a table equal to one with no records.
    const Bytes bytes = ByteBuilder().u32(0x0E000003).u16(0).u16(0xBEEF).take();
    auto t = WeenieTable::unpack(bytes);
    ASSERT_TRUE(t) << t.error().message();
    EXPECT_EQ(*t, (WeenieTable{0x0E000003, {}}));
}

TEST(WeenieTable, AlignmentCountsFromTableStart) {
    // Record 1 is 31 bytes (one bool entry), so record 2 starts at offset 47, not on a multiple of 4.
    const Bytes bytes = ByteBuilder()
                            .u32(0x0E000001).u16(2).u16(0)  // table head
                            .u32(100)                       // key 1 (at 8)
                            .u32(100).u32(1).u32(0)         // record 1 header (at 12)
                            .u16(0).u16(0)                  // ints, int64s
                            .u16(1).u32(1).u8(1)            // one bool
                            .fill(8)                        // floats, strings, dids, iids: ends at 43
                            .u32(200)                       // key 2 (at 43)
                            .u32(200).u32(2).u32(0)         // record 2 header (at 47)
                            .fill(8)                        // ints, int64s, bools, floats
                            .u16(1).u32(1).u16(1).text("Q")  // string: number at 69, count at 73, text at 75
                                                            // at 76 already aligned (3 short of it from record 2)
                            .u16(1).u32(8).u32(0x1111)      // data ids (at 76)
                            .u16(0)                         // instance ids
                            .take();
    // Text ends at 76, a multiple of four from the table start, so no padding follows; counted
    // from record 2's start (47) it would be 3 bytes and the data-id section would be misread.
    auto t = WeenieTable::unpack(bytes);
    ASSERT_TRUE(t) << t.error().message();
    ASSERT_EQ(t->weenies.size(), 2u);
    EXPECT_EQ(t->weenies.at(200).name(), "Q");
    EXPECT_EQ(t->weenies.at(200).icon_id(), 0x1111u);

    // The builder must align the same way and produce the same 88 bytes.
    const Bytes built = WeenieTableBuilder(0x0E000001)
                            .add(100, WeenieBuilder(100, 1).bool_property(1, 1))
                            .add(200, WeenieBuilder(200, 2).string_property(1, "Q").data_id_property(8, 0x1111))
                            .bytes();
    EXPECT_EQ(WeenieTable::unpack(built).value(), *t);
    EXPECT_EQ(built.size(), bytes.size());
}

TEST(WeenieTable, LaterRecordUnderSameKeyReplacesEarlier) {
    const Bytes bytes = WeenieTableBuilder(0x0E000002)
                            .add(5, WeenieBuilder(1, 1).string_property(1, "first"))
                            .add(6, WeenieBuilder(6, 6))
                            .add(5, WeenieBuilder(2, 2).string_property(1, "second"))
                            .bytes();
    auto t = WeenieTable::unpack(bytes);
    ASSERT_TRUE(t) << t.error().message();
    EXPECT_EQ(t->table_id, 0x0E000002u);
    ASSERT_EQ(t->weenies.size(), 2u);
    // Records are looked up by the key written before each, not by their class id: key 5 holds the
    // later record, class id 2.
    EXPECT_EQ(t->weenies.at(5).class_id, 2u);
    EXPECT_EQ(t->weenies.at(5).name(), "second");
    EXPECT_EQ(t->weenies.at(6), (Weenie{6, 6, {}}));
}

TEST(WeenieTable, EveryTruncationFailsAsAWhole) {
    const Bytes full = WeenieTableBuilder(0x0E000001)
                           .add(1, WeenieBuilder(1, 1).bool_property(2, 1).string_property(1, "abc"))
                           .add(2, WeenieBuilder(2, 2).string_property(1, "de").instance_id_property(3, 4))
                           .bytes();
    ASSERT_TRUE(WeenieTable::unpack(full));
    // Cuts between records and inside padding included: the table fails as a whole and never
    // returns the records it decoded before the cut.
    for (std::size_t n = 0; n < full.size(); ++n) {
        SCOPED_TRACE(n);
        auto t = WeenieTable::unpack(std::span(full).first(n));
        ASSERT_FALSE(t);
        expect_end_of_data(t.error());
    }
}

TEST(WeenieTable, RecordCountBeyondDataFails) {
    Bytes bytes = WeenieTableBuilder(0x0E000001).add(1, WeenieBuilder(1, 1)).bytes();
    // The count is the little-endian 16-bit word at offset 4, after the id; after the one record
    // present, the next key runs out of data.
    bytes[4] = 0xFF;  // count 0x00FF records, one present
    bytes[5] = 0x00;
    auto t = WeenieTable::unpack(bytes);
    ASSERT_FALSE(t);
    expect_end_of_data(t.error());
}

}  // namespace
}  // namespace quorvel
