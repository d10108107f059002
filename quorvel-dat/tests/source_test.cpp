// Tests of the entry front: walks over a DAT file and a QVA archive in both orders, in one go or by a
// cursor in batches, lookups and reads.
#include "quorvel/dat/source.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <zstd.h>

#include "quorvel/test_support/byte_builder.hpp"
#include "quorvel/test_support/dat_writer.hpp"
#include "quorvel/test_support/lrs_encoder.hpp"
#include "quorvel/test_support/qva_records.hpp"
#include "quorvel/test_support/temp_dir.hpp"

namespace quorvel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Byte i is seed + 13 * i modulo 256, so payloads of equal length with different seeds differ at
// every byte.
Bytes bytes_of(std::size_t n, std::uint8_t seed) {
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(seed + i * 13);
    return out;
}

// The callback always returns success, so the walk ends only at its last entry or on its own
// failure.
std::vector<SourceEntry> walked(const Source& source, const EntryWalk& walk = {}) {
    std::vector<SourceEntry> seen;
    auto result = source.for_each_entry(
        [&](const SourceEntry& entry) -> DatResult<void> {
            seen.push_back(entry);
            return {};
        },
        walk);
    EXPECT_TRUE(result) << result.error().message();
    return seen;
}

// The entries of a cursor over `walk`, taken `limit` at a time.
std::vector<SourceEntry> taken(const Source& source, const EntryWalk& walk, std::size_t limit) {
    auto cursor = EntryCursor::create(source, walk);
    EXPECT_TRUE(cursor);
    std::vector<SourceEntry> seen, batch;
    while (cursor) {
        auto step = cursor->next(batch, limit);
        EXPECT_TRUE(step) << step.error().message();
        // An empty batch on success means the walk is done; a failed step is recorded above and
        // ends the loop.
        if (!step || batch.empty()) break;
        EXPECT_LE(batch.size(), limit);
        seen.insert(seen.end(), batch.begin(), batch.end());
    }
    return seen;
}

// Only valid labels are passed, since the result of create is dereferenced unchecked.
ResourceNamespace ns(std::string_view label) { return *ResourceNamespace::create(label); }

class SourceTest : public testing::Test {
protected:
    test::TempDir dir_;
};

// Three entries stored so that offset order differs from id order: 0A000003, 06000001, 06000002.
class DatSourceTest : public SourceTest {
protected:
    void SetUp() override {
        test::DatWriter writer;
        const DatFileEntry sound = writer.store_entry(0x0A000003, bytes_of(40, 3));
        const DatFileEntry texture = writer.store_entry(0x06000001, bytes_of(3000, 1));
        const DatFileEntry packed = writer.store_entry(0x06000002, Bytes(5000, 'x'), {.compress = true});
        test::DatNode root;
        // The root lists the entries by id, while store_entry laid them out sound first, so offset
        // order differs.
        root.entries = {texture, packed, sound};
        const std::uint32_t root_offset = writer.store_node(root);
        ASSERT_TRUE(std::move(writer).finish_with_root(root_offset).write(dir_ / "portal.dat"));
        auto opened = Source::open_dat(dir_ / "portal.dat");
        ASSERT_TRUE(opened);
        source_.emplace(std::move(*opened));
        // The classified types of a portal file: 0x06 textures, 0x0A sounds.
        sound_ = {std::nullopt, 0x0A000003, 0x0A, sound.size, sound.size, sound.offset, 0, false};
        texture_ = {std::nullopt, 0x06000001, 0x06, texture.size, texture.size, texture.offset, 0, false};
        // The fields run namespace, id, type, size, stored size, offset, flags and a compressed
        // mark; a DAT entry has no namespace, and both sizes hold the stored length, so packed_
        // does not show 5000 here.
        packed_ = {std::nullopt, 0x06000002, 0x06, packed.size, packed.size, packed.offset, 1, true};
    }

    std::optional<Source> source_;
    SourceEntry sound_, texture_, packed_;
};

TEST_F(DatSourceTest, WalksInIdAndInOffsetOrder) {
    EXPECT_EQ(source_->kind(), SourceKind::Dat);
    EXPECT_EQ(source_->entry_count(), 3u);
    EXPECT_EQ(walked(*source_), (std::vector{texture_, packed_, sound_}));
    // Offset order follows the store_entry calls: sound, texture, then packed.
    EXPECT_EQ(walked(*source_, {.order = EntryOrder::Offset}), (std::vector{sound_, texture_, packed_}));
    // A DAT file has no namespaces: choosing one changes nothing.
    EXPECT_EQ(walked(*source_, {.namespace_ = ns("eor/cell")}), (std::vector{texture_, packed_, sound_}));
}

TEST_F(DatSourceTest, ACursorGivesTheEntriesOfTheWalkInBatches) {
    // Limits below, at and above the entry count of three must all give the same entries as a
    // single walk.
    for (const EntryWalk& walk : {EntryWalk{}, EntryWalk{.order = EntryOrder::Offset}})
        for (const std::size_t limit : {1, 2, 3, 100}) EXPECT_EQ(taken(*source_, walk, limit), walked(*source_, walk));
}

TEST_F(DatSourceTest, ReadDecompressesAndReadStoredDoesNot) {
    EXPECT_EQ(source_->read(packed_), Bytes(5000, 'x'));
    // read_stored returns the LRS-encoded bytes as they sit in the file; an uncompressed entry
    // reads the same both ways.
    EXPECT_EQ(source_->read_stored(packed_), test::compress_lrs(Bytes(5000, 'x')));
    EXPECT_EQ(source_->read(texture_), bytes_of(3000, 1));
    EXPECT_EQ(source_->read_stored(texture_), bytes_of(3000, 1));
}

TEST_F(DatSourceTest, DecodedSizeIsTheLengthReadGives) {
    for (const SourceEntry& entry : {packed_, texture_, sound_})
        EXPECT_EQ(source_->decoded_size(entry).value(), source_->read(entry).value().size()) << entry.id;
    EXPECT_NE(packed_.size, 5000u) << "the directory records the stored length only";
    SourceEntry short_form = packed_;
    short_form.stored_size = 3;
    EXPECT_EQ(source_->decoded_size(short_form).value(), 3u) << "too short for a prefix: returned as stored";
    SourceEntry outside = packed_;
    // An offset far past the end of the file makes reading the stored bytes fail with an IO error
    // rather than a short answer.
    outside.offset = 0x7FFFFF00;
    EXPECT_EQ(source_->decoded_size(outside).error().message(), "IO error: failed to fill whole buffer");
}

// The first n bytes of what read gives, for each entry of `source`.
void expect_heads_are_starts(const Source& source) {
    for (const auto& entry : walked(source)) {
        const Bytes whole = source.read(entry).value();
        // Lengths of 0, the full size and 5 past it check that a head is cut at the decoded length
        // rather than failing or padding.
        for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{30}, whole.size(), whole.size() + 5}) {
            SCOPED_TRACE(fmt::format("{:08X} {}", entry.id, n));
            const auto head = source.read_head(entry, n);
            ASSERT_TRUE(head) << head.error().message();
            EXPECT_EQ(*head, Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(std::min(n, whole.size()))));
        }
    }
}

TEST_F(DatSourceTest, AHeadIsTheStartOfWhatReadGives) {
    expect_heads_are_starts(*source_);
    // Literals and back-references mixed, in chains of small blocks; and stored bytes too few for a size word.
    Bytes mixed = bytes_of(700, 9);
    // Bytes 200 to 499 become a run of 'y' between two stretches of bytes_of data.
    std::copy_n(Bytes(300, 'y').begin(), 300, mixed.begin() + 200);
    test::DatWriter writer({.header = test::cell_header()});
    writer.add(0x06000001, mixed, {.compress = true});
    // bit_flags 1 marks these two bytes as compressed, as packed_'s flags of 1 do.
    writer.add(0x06000002, Bytes{1, 2}, {.bit_flags = 1});
    ASSERT_TRUE(std::move(writer).finish().write(dir_ / "mixed.dat"));
    expect_heads_are_starts(Source::open_dat(dir_ / "mixed.dat").value());
}

TEST_F(DatSourceTest, LookupsIgnoreTheNamespace) {
    // DAT lookups accept any namespace, even a label that is not valid, and an empty one.
    EXPECT_EQ(source_->find(std::string("\xff not a label"), 0x06000002), packed_);
    EXPECT_EQ(source_->read_file(std::string(""), 0x0A000003), bytes_of(40, 3));
    const auto chosen = source_->lookup_namespace(std::string("eor/cell"));
    ASSERT_TRUE(chosen);
    // lookup_namespace succeeds, but a DAT file holds no namespace to return.
    EXPECT_FALSE(*chosen);
    EXPECT_EQ(source_->find(std::nullopt, 0x06000009).error().kind(), DatErrorKind::NotFound);
}

// Three entries in two namespaces; payloads stored in another order than the index's:
//   offset 24: eor/portal 2 (raw), then eor/cell 5 (a zstd frame), then eor/portal 1 (raw).
class QvaSourceTest : public SourceTest {
protected:
    void SetUp() override {
        Bytes frame(ZSTD_compressBound(cell_data_.size()));
        // A level-3 zstd frame of the 4000 'c' bytes; its length decides where eor/portal 1 is
        // stored.
        frame.resize(ZSTD_compress(frame.data(), frame.size(), cell_data_.data(), cell_data_.size(), 3));
        frame_ = frame;
        const auto frame_size = static_cast<std::uint32_t>(frame.size());
        // Portal 2 takes bytes 24 to 33, the frame starts at 34, and portal 1's 20 bytes follow
        // the frame.
        const std::uint64_t cell_at = 24 + 10, portal1_at = cell_at + frame_size;
        // The index starts after portal 1 ends, past an 84-byte metadata block: a 4-byte count and
        // two 40-byte namespace records.
        const std::uint64_t index_offset = portal1_at + 20 + 84;

        test::ByteBuilder b;
        test::qva_header(b, 3, index_offset, 84);
        b.bytes(bytes_of(10, 2)).bytes(frame).bytes(bytes_of(20, 1));
        b.u32(2);  // namespace record count
        test::qva_namespace_record(b, "eor/cell", 0, 1);
        test::qva_namespace_record(b, "eor/portal", 1, 2);
        // The index is sorted by label and id; 0x01 marks the frame, while portal 2's 0x04 alone
        // does not mark it compressed.
        test::qva_entry(b, {"eor/cell", 5, 0xFE, cell_at, 4000, frame_size, 0x01});
        test::qva_entry(b, {"eor/portal", 1, 6, portal1_at, 20, 20, 0x00});
        test::qva_entry(b, {"eor/portal", 2, 10, 24, 10, 10, 0x04});
        image_ = b.take();
        index_offset_ = index_offset;
        cell5_ = {ns("eor/cell"), 5, 0xFE, 4000, frame_size, cell_at, 0x01, true};
        portal1_ = {ns("eor/portal"), 1, 6, 20, 20, portal1_at, 0x00, false};
        portal2_ = {ns("eor/portal"), 2, 10, 10, 10, 24, 0x04, false};
    }

    Source open() {
        // The image is written on every call, so a test may change image_ before opening, as the
        // damaged-record test does.
        dir_.write_file("a.qva", image_);
        auto opened = Source::open_qva(dir_ / "a.qva");
        EXPECT_TRUE(opened) << opened.error().message();
        return std::move(*opened);
    }

    const Bytes cell_data_ = Bytes(4000, 'c');
    Bytes frame_;
    Bytes image_;
    std::uint64_t index_offset_ = 0;
    SourceEntry cell5_, portal1_, portal2_;
};

TEST_F(QvaSourceTest, WalksTheWholeIndexOrOneNamespaceInEitherOrder) {
    const Source source = open();
    EXPECT_EQ(source.kind(), SourceKind::Qva);
    EXPECT_EQ(source.entry_count(), 3u);
    // Without a namespace the walk gives the whole index in its sorted order; by offset, portal 2
    // comes first at 24.
    EXPECT_EQ(walked(source), (std::vector{cell5_, portal1_, portal2_}));
    EXPECT_EQ(walked(source, {.order = EntryOrder::Offset}), (std::vector{portal2_, cell5_, portal1_}));
    EXPECT_EQ(walked(source, {.namespace_ = ns("eor/portal")}), (std::vector{portal1_, portal2_}));
    EXPECT_EQ(walked(source, {.namespace_ = ns("eor/portal"), .order = EntryOrder::Offset}),
              (std::vector{portal2_, portal1_}));
    // A valid label that the archive lacks gives an empty walk, not an error.
    EXPECT_EQ(walked(source, {.namespace_ = ns("eor/none")}), std::vector<SourceEntry>{});
}

TEST_F(QvaSourceTest, ACursorGivesTheEntriesOfTheWalkInBatches) {
    const Source source = open();
    const EntryWalk walks[] = {{},
                               {.order = EntryOrder::Offset},
                               {.namespace_ = ns("eor/portal")},
                               {.namespace_ = ns("eor/portal"), .order = EntryOrder::Offset},
                               {.namespace_ = ns("eor/none")}};
    for (const EntryWalk& walk : walks)
        for (const std::size_t limit : {1, 2, 3, 100}) EXPECT_EQ(taken(source, walk, limit), walked(source, walk));
}

TEST_F(QvaSourceTest, ReadDecompressesAndReadStoredDoesNot) {
    const Source source = open();
    EXPECT_EQ(source.read(cell5_), cell_data_);
    // read_stored gives the zstd frame as stored, so it equals the frame built in SetUp.
    EXPECT_EQ(source.read_stored(cell5_), frame_);
    EXPECT_EQ(source.read(portal1_), bytes_of(20, 1));
    EXPECT_EQ(source.read_stored(portal2_), bytes_of(10, 2));
}

// For QVA the size field already holds the decoded length, 4000 for the frame.
TEST_F(QvaSourceTest, DecodedSizeIsTheRecordedSize) {
    const Source source = open();
    for (const SourceEntry& entry : {cell5_, portal1_, portal2_})
        EXPECT_EQ(source.decoded_size(entry).value(), source.read(entry).value().size()) << entry.id;
}

TEST_F(QvaSourceTest, AHeadIsTheStartOfWhatReadGives) { expect_heads_are_starts(open()); }

TEST_F(QvaSourceTest, LookupsByNamespaceAndId) {
    const Source source = open();
    EXPECT_EQ(source.find(std::string("eor/portal"), 2), portal2_);
    EXPECT_EQ(source.read_file(std::string("eor/cell"), 5), cell_data_);
    EXPECT_EQ(source.find(std::string("eor/cell"), 2).error().kind(), DatErrorKind::NotFound);
    // With two namespaces an id alone is ambiguous, so a lookup without a label fails though id 2
    // exists only in eor/portal.
    EXPECT_EQ(source.find(std::nullopt, 2).error().message(),
              "Other error: QVA v2 archive contains multiple namespaces; explicit namespace lookup is required");
    EXPECT_EQ(source.find(std::string(""), 2).error().kind(), DatErrorKind::InvalidNamespace);
    EXPECT_TRUE(source.holds_namespace(ns("eor/cell")));
    EXPECT_FALSE(source.holds_namespace(ns("eor/none")));
}

TEST_F(QvaSourceTest, ARecordStatingABadNamespaceFailsOrIsSkipped) {
    // Index records are 60 bytes and start with their label, so this is the first byte of the
    // second record, eor/portal 1.
    image_[index_offset_ + 60] = 0;  // the label of eor/portal 1 now starts with a zero byte
    const Source source = open();
    std::vector<SourceEntry> seen;
    const auto collect = [&](const SourceEntry& entry) -> DatResult<void> {
        seen.push_back(entry);
        return {};
    };
    // The default walk gives cell 5, then stops at the damaged record with InvalidNamespace.
    const auto failed = source.for_each_entry(collect);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind(), DatErrorKind::InvalidNamespace);
    EXPECT_EQ(seen, std::vector{cell5_});

    seen.clear();
    // Skipping passes over the damaged record and goes on to portal 2.
    EXPECT_TRUE(source.for_each_entry(collect, {.damaged = DamagedRecord::Skip}));
    EXPECT_EQ(seen, (std::vector{cell5_, portal2_}));
    // Walking one namespace names its entries by their index range, whatever the records state.
    EXPECT_EQ(walked(source, {.namespace_ = ns("eor/portal")}), (std::vector{portal1_, portal2_}));
    // A lookup of the damaged entry still fails with InvalidNamespace.
    EXPECT_EQ(source.find(std::string("eor/portal"), 1).error().kind(), DatErrorKind::InvalidNamespace);

    // A cursor skips the record too, though it fills a whole batch; or it gives the entries before the
    // record, fails, and ends.
    EXPECT_EQ(taken(source, {.damaged = DamagedRecord::Skip}, 1), (std::vector{cell5_, portal2_}));
    // With limit 3 the first batch still ends before the damaged record, holding cell 5 alone.
    for (const std::size_t limit : {1, 3}) {
        auto cursor = EntryCursor::create(source, {});
        ASSERT_TRUE(cursor);
        std::vector<SourceEntry> batch;
        EXPECT_TRUE(cursor->next(batch, limit));
        EXPECT_EQ(batch, std::vector{cell5_});
        const auto failed_batch = cursor->next(batch, limit);
        ASSERT_FALSE(failed_batch);
        EXPECT_EQ(failed_batch.error().kind(), DatErrorKind::InvalidNamespace);
        // After the failed batch the cursor answers with success and an empty batch, which marks
        // the end.
        EXPECT_TRUE(cursor->next(batch, limit));
        EXPECT_EQ(batch, std::vector<SourceEntry>{});
    }
}

}  // namespace
}  // namespace quorvel
