// Tests of opening QVA archives, the lookups and payload reads, against images built byte by byte.
#include "quorvel/dat/archive/qva_reader.hpp"

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>
#include <zstd.h>

#include "qva_test_support.hpp"

namespace quorvel {
namespace {

using test::ByteBuilder;
using Image = std::vector<std::uint8_t>;

// Writes the value little-endian at byte `at`, overwriting a field of an already built image in
// place; the patch_u64 below does the same for 8-byte fields.
void patch_u32(Image& image, std::size_t at, std::uint32_t value) { store_le(image.data() + at, value); }
void patch_u64(Image& image, std::size_t at, std::uint64_t value) { store_le(image.data() + at, value); }
// A label field is 32 bytes, so the whole field is zeroed before the new label is copied in; a
// shorter label then leaves no bytes of the old one behind.
void patch_label(Image& image, std::size_t at, std::string_view label) {
    std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(at), 32, 0);
    std::copy(label.begin(), label.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
}

// Only for labels the tests know are valid: an invalid label makes value() throw.
ResourceNamespace ns(std::string_view label) { return ResourceNamespace::create(label).value(); }

/// Payload of an entry in the images built below: its id, little-endian.
std::vector<std::uint8_t> id_payload(std::uint32_t id) { return ByteBuilder().u32(id).take(); }

/// An archive with raw 4-byte payloads; `namespaces` must be in ascending order with ascending ids.
Image make_archive(const std::vector<std::pair<std::string, std::vector<std::uint32_t>>>& namespaces) {
    // The entries of all namespaces share one index, so the header count is the sum of the id
    // lists.
    std::uint32_t entry_count = 0;
    for (const auto& [label, ids] : namespaces) entry_count += static_cast<std::uint32_t>(ids.size());
    // Payloads of 4 bytes each follow the 24-byte header, so the metadata starts right after them;
    // with 3 entries it starts at 36.
    const std::uint64_t metadata_start = 24 + 4ULL * entry_count;
    // A 4-byte record count, then 40 bytes per namespace record: 32 of label, a 4-byte start and a
    // 4-byte count.
    const std::uint32_t metadata_size = 4 + 40 * static_cast<std::uint32_t>(namespaces.size());

    ByteBuilder b;
    // The index offset written here is the end of the metadata, so the index directly follows it.
    test::qva_header(b, entry_count, metadata_start + metadata_size, metadata_size);
    for (const auto& [label, ids] : namespaces)
        for (const auto id : ids) b.bytes(id_payload(id));
    b.u32(static_cast<std::uint32_t>(namespaces.size()));  // namespace record count
    std::uint32_t start = 0;
    for (const auto& [label, ids] : namespaces) {
        // Each namespace covers the index positions right after the previous one, so the spans are
        // contiguous from 0.
        test::qva_namespace_record(b, label, start, static_cast<std::uint32_t>(ids.size()));
        start += static_cast<std::uint32_t>(ids.size());
    }
    // Payload offsets are assigned in the same namespace-then-id order in which the payloads were
    // written above, starting after the header.
    std::uint64_t offset = 24;
    for (const auto& [label, ids] : namespaces)
        for (const auto id : ids) {
            test::qva_entry(b, {label, id, 0x06, offset, 4, 4});
            offset += 4;
        }
    return b.take();
}

/// eor/cell {9} and eor/portal {1, 5}: metadata at 36 (records at 40 and 80), index at 120.
Image two_namespace_archive() { return make_archive({{"eor/cell", {9}}, {"eor/portal", {1, 5}}}); }

class QvaReaderTest : public ::testing::Test {
protected:
    // Every call writes to the same path, so each call replaces the archive the previous call
    // wrote.
    DatResult<QvaReader> open_image(const Image& image) {
        const auto path = dir_ / "archive.qva";
        test::write_file(path, image);
        return QvaReader::open(path);
    }

    test::TempDir dir_;
};

TEST_F(QvaReaderTest, OpensTheExampleArchive) {
    const auto reader = open_image(test::example_archive());
    ASSERT_TRUE(reader) << reader.error().message();
    // The example header is version 2 with 2 entries, the index at 218 and 44 bytes of metadata,
    // so the metadata starts at 218 - 44 = 174.
    EXPECT_EQ(reader->header(), (QvaHeader{QvaHeader::expected_magic, 2, 2, 218, 44}));
    // 338 - 218 = 120 bytes of index for 2 entries gives index records of 60 bytes.
    EXPECT_EQ(reader->file_len(), 338u);
    EXPECT_EQ(reader->spans(), (std::vector<NamespaceSpan>{{ns("eor/portal"), 0, 2}}));

    // find_entry works without a namespace here because the archive has a single span.
    const auto first = reader->find_entry(1).value();
    EXPECT_EQ(first.namespace_id().value(), ns("eor/portal"));
    EXPECT_EQ(first.type_id, 6u);
    EXPECT_EQ(first.offset, 24u);
    EXPECT_EQ(reader->read_entry_data(first).value(), test::example_payload_1());
    const auto second = reader->find_entry_with_namespace_id(ns("eor/portal"), 2).value();
    EXPECT_EQ(second.type_id, 10u);
    EXPECT_EQ(reader->read_entry_data(second).value(), test::example_payload_2());
    EXPECT_EQ(reader->read_entry_at(1).value(), second);
}

TEST_F(QvaReaderTest, AcceptsBytesAfterTheIndex) {
    Image image = test::example_archive();
    // The index ends at 338, and only an index running past the file end is refused, so one extra
    // trailing byte still opens.
    image.push_back(0xAA);
    const auto reader = open_image(image);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->file_len(), 339u);
}

TEST_F(QvaReaderTest, OpensEmptyArchives) {
    Image without_metadata;
    {
        ByteBuilder b;
        // A header with no entries, the index at 24 right after the header and no metadata at all.
        test::qva_header(b, 0, 24, 0);
        without_metadata = b.take();
    }
    for (const Image& image : {test::empty_archive(), without_metadata}) {
        const auto reader = open_image(image);
        ASSERT_TRUE(reader) << reader.error().message();
        EXPECT_TRUE(reader->spans().empty());
        // The missing id appears in the message as 8 uppercase hex digits.
        EXPECT_EQ(reader->find_entry(7).error().message(), "File ID 00000007 not found in provider");
        EXPECT_EQ(reader->find_entry_with_namespace_id(ns("eor/cell"), 7).error().kind(), DatErrorKind::NotFound);
        QvaRecordBuffer buffer;
        // Asking for records of an empty index yields an empty span rather than an error.
        EXPECT_TRUE(reader->read_records_at(0, 10, buffer).value().empty());
    }
}

TEST_F(QvaReaderTest, ReportsAFileThatCannotBeOpened) {
    const auto path = dir_ / "missing.qva";
    const auto reader = QvaReader::open(path);
    ASSERT_FALSE(reader);
    EXPECT_EQ(reader.error().kind(), DatErrorKind::PathError);
    // The message carries both the path and the system's reason for the failure.
    EXPECT_EQ(reader.error().message(), "Failed to open file at " + path.string() + ": No such file or directory");
}

struct OpenCase {
    std::string name;
    std::function<Image()> image;
    DatErrorKind kind;
    std::string message;
};

/// One valid image per row, damaged in one place.
Image damaged(Image image, const std::function<void(Image&)>& damage) {
    damage(image);
    return image;
}

// Example header fields: magic at 0, version at 4, entry count at 8, 64-bit index offset at 12 and
// metadata size at 20; the metadata count sits at 174 and its one record at 178, with the label at
// 178..209, the start at 210 and the count at 214.
TEST_F(QvaReaderTest, RefusesDamagedArchives) {
    // Wraps a damage in a generator, so each case builds a fresh image only when the loop below
    // calls it.
    const auto example = [](const std::function<void(Image&)>& damage) {
        return [damage] { return damaged(test::example_archive(), damage); };
    };
    // In the two-namespace image the eor/cell record's count is at 76 and the eor/portal record's
    // start and count are at 112 and 116.
    const auto two = [](const std::function<void(Image&)>& damage) {
        return [damage] { return damaged(two_namespace_archive(), damage); };
    };
    using K = DatErrorKind;
    // With 60-byte records, 71,582,789 x 60 = 4,294,967,340 exceeds the 32-bit range, while
    // 71,582,788 x 60 + 218 = 4,294,967,498 passes that check and fails the file-size one; a
    // metadata size of 219 exceeds the index offset 218, and 195 leaves the metadata at 218 - 195
    // = 23, inside the 24-byte header.
    const std::vector<OpenCase> cases = {
        // Header and ranges.
        {"23 bytes", example([](Image& i) { i.resize(23); }), K::Io, "IO error: failed to fill whole buffer"},
        {"magic", example([](Image& i) { i[2] = 'B'; }), K::InvalidMagic, "Invalid magic for format: QVA"},
        {"magic zero byte", example([](Image& i) { i[3] = ' '; }), K::InvalidMagic, "Invalid magic for format: QVA"},
        {"all 0xFF", [] { return Image(24, 0xFF); }, K::InvalidMagic, "Invalid magic for format: QVA"},
        {"version 1", example([](Image& i) { patch_u32(i, 4, 1); }), K::UnsupportedVersion, "Unsupported version: 1"},
        {"version 4", example([](Image& i) { patch_u32(i, 4, 4); }), K::UnsupportedVersion, "Unsupported version: 4"},
        {"index size", example([](Image& i) { patch_u32(i, 8, 71'582'789); }), K::Corruption,
         "Corruption detected: QVA index size overflow"},
        {"largest count", example([](Image& i) { patch_u32(i, 8, 71'582'788); }), K::Corruption,
         "Corruption detected: QVA index extends beyond file size (4294967498 > 338)"},
        {"index range", example([](Image& i) { patch_u64(i, 12, std::numeric_limits<std::uint64_t>::max() - 100); }),
         K::Corruption, "Corruption detected: QVA index range overflow"},
        {"index offset +1", example([](Image& i) { patch_u64(i, 12, 219); }), K::Corruption,
         "Corruption detected: QVA index extends beyond file size (339 > 338)"},
        {"one more entry", example([](Image& i) { patch_u32(i, 8, 3); }), K::Corruption,
         "Corruption detected: QVA index extends beyond file size (398 > 338)"},
        {"metadata underflow", example([](Image& i) { patch_u32(i, 20, 219); }), K::Corruption,
         "Corruption detected: QVA metadata offset underflow"},
        {"metadata in header", example([](Image& i) { patch_u32(i, 20, 195); }), K::Corruption,
         "Corruption detected: QVA metadata offset 23 is within header area"},
        {"placeholder header", example([](Image& i) { patch_u32(i, 8, 0), patch_u64(i, 12, 0), patch_u32(i, 20, 0); }),
         K::Corruption, "Corruption detected: QVA metadata offset 0 is within header area"},
        {"no metadata", example([](Image& i) { patch_u32(i, 20, 0); }), K::Corruption,
         "Corruption detected: QVA v2 archives with entries must include namespace metadata"},
        // Version 3 skips the index range checks and reaches the same test, named for its version.
        {"no metadata, version 3", example([](Image& i) { patch_u32(i, 4, 3), patch_u32(i, 20, 0); }), K::Corruption,
         "Corruption detected: QVA v3 archives with entries must include namespace metadata"},
        // Namespace metadata.
        {"metadata of 3 bytes", example([](Image& i) { patch_u32(i, 20, 3); }), K::BinRead,
         "Binary read error: failed to fill whole buffer"},
        {"count 2", example([](Image& i) { patch_u32(i, 174, 2); }), K::Corruption,
         "Corruption detected: QVA metadata size mismatch: header says 44, metadata contents require 84"},
        {"count wraps in 32 bits", example([](Image& i) { patch_u32(i, 174, 536'870'913); }), K::Corruption,
         "Corruption detected: QVA metadata size mismatch: header says 44, metadata contents require 21474836524"},
        {"namespace not UTF-8", example([](Image& i) { i[178] = 0xFF; }), K::InvalidNamespace,
         "Invalid namespace: namespace bytes are not valid UTF-8: invalid utf-8 sequence of 1 bytes from index 0"},
        {"namespace trailing data", example([](Image& i) { i[178 + 20] = 'x'; }), K::InvalidNamespace,
         "Invalid namespace: namespace bytes must be zero-padded without embedded trailing data"},
        {"namespace empty", example([](Image& i) { patch_label(i, 178, ""); }), K::InvalidNamespace,
         "Invalid namespace: namespace label cannot be empty"},
        {"first start 1", example([](Image& i) { patch_u32(i, 210, 1); }), K::Corruption,
         "Corruption detected: QVA namespace metadata is not contiguous: expected start 0, found 1"},
        {"span too long", example([](Image& i) { patch_u32(i, 214, 3); }), K::Corruption,
         "Corruption detected: QVA namespace span exceeds total entry count (3 > 2)"},
        {"span too short", example([](Image& i) { patch_u32(i, 214, 1); }), K::Corruption,
         "Corruption detected: QVA namespace metadata covered 1 entries but header declares 2"},
        {"unsorted", two([](Image& i) { patch_label(i, 40, "eor/portal"), patch_label(i, 80, "eor/cell"); }),
         K::Corruption, "Corruption detected: QVA namespace metadata is not strictly sorted"},
        {"repeated", two([](Image& i) { patch_label(i, 80, "eor/cell"); }), K::Corruption,
         "Corruption detected: QVA namespace metadata is not strictly sorted"},
        {"gap", two([](Image& i) { patch_u32(i, 76, 2), patch_u32(i, 112, 3); }), K::Corruption,
         "Corruption detected: QVA namespace metadata is not contiguous: expected start 2, found 3"},
        {"span overflow", two([](Image& i) { patch_u32(i, 116, 0xFFFFFFFF); }), K::Corruption,
         "Corruption detected: QVA namespace span overflow"},
    };
    // For the wrapping count, 536,870,913 x 40 + 4 = 21,474,836,524, which in 32 bits would wrap
    // to 44 and match the header; the message shows the required size is computed in 64 bits.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // c.image() builds the damaged image now, so no case sees another's damage.
        const auto reader = open_image(c.image());
        ASSERT_FALSE(reader);
        EXPECT_EQ(reader.error().kind(), c.kind);
        EXPECT_EQ(reader.error().message(), c.message);
    }
}

TEST_F(QvaReaderTest, AcceptsAnEmptySpan) {
    Image image = two_namespace_archive();
    // With all three entries in eor/cell, an eor/portal span that starts at the end and covers
    // nothing is still contiguous and within the entry count.
    patch_u32(image, 76, 3);   // eor/cell covers all three entries
    patch_u32(image, 112, 3);  // eor/portal starts at the end
    patch_u32(image, 116, 0);  // and is empty
    const auto reader = open_image(image);
    ASSERT_TRUE(reader) << reader.error().message();
    EXPECT_EQ(reader->spans().back(), (NamespaceSpan{ns("eor/portal"), 3, 0}));
    EXPECT_EQ(reader->find_entry_with_namespace_id(ns("eor/portal"), 1).error().kind(), DatErrorKind::NotFound);
}

/// A count of this process's reads so far ("syscr:" calls, "rchar:" bytes), from the kernel's per-task
/// I/O accounting.
std::optional<std::uint64_t> io_count(std::string_view name) {
    // The file holds lines of a key followed by a number; a missing file or key gives nullopt.
    std::ifstream in("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (in >> key >> value)
        if (key == name) return value;
    return std::nullopt;
}

std::optional<std::uint64_t> read_syscalls() { return io_count("syscr:"); }

/// Counts the read system calls `f` makes, less the cost of asking.
template <class F>
std::uint64_t count_reads(F&& f) {
    // b - a is what one call to read_syscalls itself costs, and c - b is f's reads plus one more
    // such call, so subtracting leaves f's reads; callers first check that read_syscalls yields a
    // value, since the results are dereferenced unchecked.
    const auto a = read_syscalls();
    const auto b = read_syscalls();
    f();
    const auto c = read_syscalls();
    return (*c - *b) - (*b - *a);
}

class QvaLookupTest : public QvaReaderTest {
protected:
    void SetUp() override {
        std::vector<std::uint32_t> portal;
        // The index then holds eor/cell at positions 0..2, eor/portal at 3..1002 and eor/zzz at
        // 1003..1005, 1006 records in all.
        for (std::uint32_t i = 0; i < 1000; ++i) portal.push_back(20 + 2 * i);  // 20, 22, ..., 2018
        // The neighbours hold ids the portal search must not reach: 12 below its span, 5000 above it.
        auto opened = open_image(make_archive({{"eor/cell", {10, 11, 12}},
                                               {"eor/portal", portal},
                                               {"eor/zzz", {20, 3000, 5000}}}));
        ASSERT_TRUE(opened) << opened.error().message();
        reader_.emplace(std::move(*opened));
    }

    std::optional<QvaReader> reader_;
};

TEST_F(QvaLookupTest, FindsEntriesAtSpanEdges) {
    struct Case {
        std::string_view label;
        std::uint32_t id;
        std::optional<std::uint32_t> index;  // position in the index, or not found
    };
    // Worked positions: portal id 1020 is 20 + 2 x 500, the 501st portal entry, at 3 + 500 = 503;
    // labels such as eor/porta and eor/portal2 sort right before and after eor/portal but name no
    // span.
    const std::vector<Case> cases = {
        {"eor/cell", 10, 0},       {"eor/cell", 12, 2},       {"eor/cell", 9, {}},      {"eor/cell", 13, {}},
        {"eor/cell", 0, {}},       {"eor/portal", 20, 3},     {"eor/portal", 2018, 1002}, {"eor/portal", 1020, 503},
        {"eor/portal", 12, {}},    {"eor/portal", 19, {}},    {"eor/portal", 21, {}},   {"eor/portal", 2019, {}},
        {"eor/portal", 5000, {}},  {"eor/portal", 0xFFFFFFFF, {}}, {"eor/zzz", 20, 1003}, {"eor/zzz", 5000, 1005},
        {"eor/zzz", 22, {}},       {"eor/zzz", 6000, {}},     {"a", 10, {}},            {"eor/d", 20, {}},
        {"zzz", 20, {}},           {"eor/portal2", 20, {}},   {"eor/porta", 20, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{}:{}", c.label, c.id));
        const auto entry = reader_->find_entry_with_namespace_id(ns(c.label), c.id);
        if (c.index) {
            ASSERT_TRUE(entry) << entry.error().message();
            // The entry found must equal the record stored at that index position and carry the
            // payload that make_archive wrote for the id.
            EXPECT_EQ(*entry, reader_->read_entry_at(*c.index).value());
            EXPECT_EQ(entry->namespace_id().value(), ns(c.label));
            EXPECT_EQ(reader_->read_entry_data(*entry).value(), id_payload(c.id));
        } else {
            ASSERT_FALSE(entry);
            EXPECT_EQ(entry.error().kind(), DatErrorKind::NotFound);
            EXPECT_EQ(entry.error().message(), fmt::format("File ID {:08X} not found in provider", c.id));
        }
    }
}

TEST_F(QvaLookupTest, FindEntryNeedsANamespaceWhenThereAreSeveral) {
    // Even for an id only one namespace holds.
    const auto entry = reader_->find_entry(3000);
    ASSERT_FALSE(entry);
    EXPECT_EQ(entry.error().kind(), DatErrorKind::Other);
    EXPECT_EQ(entry.error().message(),
              "Other error: QVA v2 archive contains multiple namespaces; explicit namespace lookup is required");
}

TEST_F(QvaLookupTest, LookupsReadLogarithmicallyManyRecords) {
    if (!read_syscalls()) GTEST_SKIP() << "no per-task I/O accounting on this system";
    // A span of n entries is searched with at most floor(log2(n)) + 1 probes of one read each.
    const std::uint64_t portal_bound = static_cast<std::uint64_t>(std::floor(std::log2(1000.0))) + 1;
    std::uint64_t most = 0;
    // Ids 18..2020 cover misses below, between and above the even portal ids as well as every hit.
    for (std::uint32_t id = 18; id <= 2020; ++id) {
        const auto reads = count_reads([&] { (void)reader_->find_entry_with_namespace_id(ns("eor/portal"), id); });
        most = std::max(most, reads);
        ASSERT_LE(reads, portal_bound) << id;
    }
    EXPECT_GE(most, portal_bound - 1);  // the counting itself works
    // eor/cell holds 10, 11 and 12, so the first probe at the middle already finds 11 with a
    // single read.
    EXPECT_EQ(count_reads([&] { (void)reader_->find_entry_with_namespace_id(ns("eor/cell"), 11); }), 1u);
    // An absent namespace is settled from the spans loaded at open, without reading the index.
    EXPECT_EQ(count_reads([&] { (void)reader_->find_entry_with_namespace_id(ns("eor/nothing"), 11); }), 0u);
}

TEST_F(QvaLookupTest, ReadsIndexChunksWithOneReadIntoOneBuffer) {
    QvaRecordBuffer buffer;
    const auto records = [&](std::uint32_t first, std::uint32_t count) {
        return reader_->read_records_at(first, count, buffer).value().size() / QvaEntry::record_size;
    };
    // The returned span points into the buffer and holds `count` whole records back to back,
    // decoded below one record at a time.
    const auto chunk = reader_->read_records_at(2, 5, buffer).value();
    ASSERT_EQ(chunk.size(), 5 * QvaEntry::record_size);
    for (std::uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(QvaEntry::decode(chunk.subspan(i * QvaEntry::record_size).first<QvaEntry::record_size>()),
                  reader_->read_entry_at(2 + i).value());
    // Positions 1004 and 1005 are the last two of the 1006 records, so a request for 10 is clamped
    // to 2.
    EXPECT_EQ(records(1004, 10), 2u);  // stops at the end of the index
    EXPECT_EQ(records(1006, 10), 0u);
    // A first position past the end yields nothing, even when first plus count would overflow 32
    // bits.
    EXPECT_EQ(records(0xFFFFFFFF, 0xFFFFFFFF), 0u);
    EXPECT_EQ(records(0, 0xFFFFFFFF), 1006u);
    // The request for every record above grew the buffer to 1006 records, which the 700-record
    // read below fits in.
    const std::uint8_t* const grown = buffer.records.data();
    EXPECT_EQ(records(0, 700), 700u);
    EXPECT_EQ(buffer.records.data(), grown);  // a smaller chunk reuses the buffer
    if (read_syscalls()) {
        EXPECT_EQ(count_reads([&] { (void)reader_->read_records_at(0, 700, buffer); }), 1u);
    }
}

TEST(QvaBlockedIndex, AWalkInPiecesReadsEachIndexBlockOnce) {
    if (!read_syscalls()) GTEST_SKIP() << "no read accounting";
    test::TempDir dir;
    test::write_dictionary_example(dir / "cell.qva");  // 1227 records in index blocks of 256, the last of 203
    const auto reader = QvaReader::open(dir / "cell.qva").value();
    QvaRecordBuffer buffer;
    // Each block's directory record and its frame when the walk enters it, then nothing.
    for (const auto& [first, reads] :
         {std::pair{0u, 2u}, {100u, 0u}, {156u, 0u}, {200u, 2u}, {300u, 0u}, {1000u, 4u}, {1100u, 0u}, {1200u, 0u}})
        EXPECT_EQ(count_reads([&] { ASSERT_TRUE(reader.read_records_at(first, 100, buffer)); }), reads) << first;
    QvaRecordBuffer other;
    // What a walk has read stays with its buffer, so a second buffer starting at 0 reads the first
    // block again.
    EXPECT_EQ(count_reads([&] { ASSERT_TRUE(reader.read_records_at(0, 1, other)); }), 2u);
}

TEST_F(QvaReaderTest, SameIdInTwoNamespaces) {
    const auto reader = open_image(make_archive({{"eor/cell", {7}}, {"eor/portal", {7}}}));
    ASSERT_TRUE(reader);
    const auto cell = reader->find_entry_with_namespace_id(ns("eor/cell"), 7).value();
    const auto portal = reader->find_entry_with_namespace_id(ns("eor/portal"), 7).value();
    // Payloads were written in namespace order, so the eor/portal copy of id 7 comes 4 bytes after
    // the eor/cell one.
    EXPECT_EQ(cell.offset, 24u);
    EXPECT_EQ(portal.offset, 28u);
}

const std::vector<std::uint8_t> hundred = std::vector<std::uint8_t>(100, 'q');

TEST(DecompressZstd, DecompressesWithinCapacity) {
    const auto declared = test::zstd_frame(hundred, true);
    const auto undeclared = test::zstd_frame(hundred, false);
    // Confirms the second frame really lacks a declared content size, so both kinds of frame are
    // exercised.
    ASSERT_EQ(ZSTD_getFrameContentSize(undeclared.data(), undeclared.size()), ZSTD_CONTENTSIZE_UNKNOWN);
    for (const auto& frame : {declared, undeclared}) {
        EXPECT_EQ(decompress_zstd(frame, 100), hundred);
        EXPECT_EQ(decompress_zstd(frame, 1000), hundred);
        // The second argument bounds the output: 100 bytes fit a capacity of 100 or 1000 but not
        // 99.
        EXPECT_EQ(decompress_zstd(frame, 99), std::nullopt);
    }
    auto two_frames = declared;
    two_frames.insert(two_frames.end(), declared.begin(), declared.end());
    // Concatenated frames decompress one after another, so two frames of 100 give 200 bytes, which
    // a capacity of 150 cannot hold.
    EXPECT_EQ(decompress_zstd(two_frames, 250)->size(), 200u);
    EXPECT_EQ(decompress_zstd(two_frames, 150), std::nullopt);
    // Bytes that are not a frame give nullopt, while empty input is not an error.
    EXPECT_EQ(decompress_zstd(hundred, 1000), std::nullopt);
    EXPECT_EQ(decompress_zstd({}, 1000), std::vector<std::uint8_t>{});  // no frames, no bytes
}

class QvaPayloadTest : public QvaReaderTest {
protected:
    void SetUp() override {
        Image image = test::example_archive();
        // The frames go after the example archive's index, where trailing bytes are allowed, and
        // their offsets and lengths are kept for building entries.
        declared_at_ = image.size();
        const auto declared = test::zstd_frame(hundred, true);
        image.insert(image.end(), declared.begin(), declared.end());
        declared_len_ = static_cast<std::uint32_t>(declared.size());
        undeclared_at_ = image.size();
        const auto undeclared = test::zstd_frame(hundred, false);
        image.insert(image.end(), undeclared.begin(), undeclared.end());
        undeclared_len_ = static_cast<std::uint32_t>(undeclared.size());
        auto opened = open_image(image);
        ASSERT_TRUE(opened);
        reader_.emplace(std::move(*opened));
    }

    // Builds an entry of id 1 in eor/portal that points anywhere in the file, bypassing the index.
    QvaEntry entry(std::uint64_t offset, std::uint32_t size, std::uint32_t comp_size, std::uint8_t flags) const {
        QvaEntry e;
        e.namespace_ = ns("eor/portal").bytes();
        e.file_id = 1;
        e.offset = offset;
        e.size = size;
        e.comp_size = comp_size;
        e.flags = flags;
        return e;
    }

    std::optional<QvaReader> reader_;
    std::uint64_t declared_at_ = 0;
    std::uint32_t declared_len_ = 0;
    std::uint64_t undeclared_at_ = 0;
    std::uint32_t undeclared_len_ = 0;
};

TEST_F(QvaPayloadTest, ReadsRawAndCompressedPayloads) {
    const std::uint64_t len = reader_->file_len();
    EXPECT_EQ(reader_->read_entry_data(entry(declared_at_, 100, declared_len_, 0x01)).value(), hundred);
    // Bit 0 of flags selects decompression; 0x01 and 0x05 both have it set.
    EXPECT_EQ(reader_->read_entry_data(entry(declared_at_, 100, declared_len_, 0x05)).value(), hundred);
    EXPECT_EQ(reader_->read_entry_data(entry(undeclared_at_, 100, undeclared_len_, 0x01)).value(), hundred);
    // Raw payloads are returned as stored, whatever `size` says; bits other than 0 do not matter.
    const auto tail = reader_->read_entry_data(entry(len - 3, 999, 3, 0xFE)).value();
    const auto file = test::read_file(dir_ / "archive.qva");
    EXPECT_EQ(tail, std::vector<std::uint8_t>(file.end() - 3, file.end()));
    // An entry at the very end of the file with no bytes reads as empty rather than out of range.
    EXPECT_TRUE(reader_->read_entry_data(entry(len, 0, 0, 0)).value().empty());
}

TEST_F(QvaPayloadTest, RefusesBadPayloads) {
    const std::uint64_t len = reader_->file_len();
    struct Case {
        std::string name;
        QvaEntry entry;
        DatErrorKind kind;
        std::string message;
    };
    using K = DatErrorKind;
    // Frames that decompress to more than `size` fail decompression, while fewer than `size` is a
    // size mismatch; the "one byte past the end" case asks for (len - 3) + 4 = len + 1 bytes.
    const std::vector<Case> cases = {
        {"offset overflow", entry(std::numeric_limits<std::uint64_t>::max(), 1, 1, 0), K::Corruption,
         "Corruption detected: Entry offset overflow for 0x00000001: offset 18446744073709551615 + comp_size 1"},
        {"one byte past the end", entry(len - 3, 4, 4, 0), K::Corruption,
         fmt::format("Corruption detected: Entry range out of bounds for 0x00000001: offset {} + comp_size 4 > file_len {}",
                     len - 3, len)},
        {"not a frame", entry(24, 100, 100, 0x01), K::DecompressionFailed, "Failed to recover compressed file 00000001"},
        {"more than size", entry(declared_at_, 99, declared_len_, 0x01), K::DecompressionFailed,
         "Failed to recover compressed file 00000001"},
        {"more than size, undeclared", entry(undeclared_at_, 50, undeclared_len_, 0x01), K::DecompressionFailed,
         "Failed to recover compressed file 00000001"},
        {"cut frame", entry(declared_at_, 100, declared_len_ - 1, 0x01), K::DecompressionFailed,
         "Failed to recover compressed file 00000001"},
        {"fewer than size", entry(declared_at_, 200, declared_len_, 0x05), K::Corruption,
         "Corruption detected: Decompressed size mismatch for 0x00000001: expected 200, got 100"},
        {"fewer than size, undeclared", entry(undeclared_at_, 200, undeclared_len_, 0x01), K::Corruption,
         "Corruption detected: Decompressed size mismatch for 0x00000001: expected 200, got 100"},
        // The frame's own declared size bounds the buffer, not the entry's claim.
        {"huge size claim", entry(declared_at_, 0xFFFFFFFF, declared_len_, 0x01), K::Corruption,
         "Corruption detected: Decompressed size mismatch for 0x00000001: expected 4294967295, got 100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto data = reader_->read_entry_data(c.entry);
        ASSERT_FALSE(data);
        EXPECT_EQ(data.error().kind(), c.kind);
        EXPECT_EQ(data.error().message(), c.message);
    }
}

// Clamps n to the payload length, so heads of 100 or 200 bytes of a 100-byte payload are the whole
// payload.
std::vector<std::uint8_t> head_of(const std::vector<std::uint8_t>& bytes, std::size_t n) {
    return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(n, bytes.size()))};
}

TEST_F(QvaPayloadTest, AHeadIsTheStartOfThePayload) {
    for (const std::size_t n : {0, 1, 30, 100, 200}) {
        SCOPED_TRACE(n);
        // Checks heads for a frame with and without a declared size, and for raw bytes.
        EXPECT_EQ(reader_->read_entry_head(entry(declared_at_, 100, declared_len_, 0x01), n).value(), head_of(hundred, n));
        EXPECT_EQ(reader_->read_entry_head(entry(undeclared_at_, 100, undeclared_len_, 0x01), n).value(),
                  head_of(hundred, n));
        EXPECT_EQ(reader_->read_entry_head(entry(24, 100, 100, 0), n).value(), head_of(test::example_payload_1(), n));
    }
    // Its range is checked as a whole read's; a frame's start must decompress.
    const auto past_end = reader_->read_entry_head(entry(reader_->file_len() - 3, 4, 4, 0), 1);
    ASSERT_FALSE(past_end);
    EXPECT_EQ(past_end.error().kind(), DatErrorKind::Corruption);
    const auto not_a_frame = reader_->read_entry_head(entry(24, 100, 100, 0x01), 30);
    ASSERT_FALSE(not_a_frame);
    EXPECT_EQ(not_a_frame.error().kind(), DatErrorKind::DecompressionFailed);
}

TEST_F(QvaReaderTest, AHeadOfALargeFrameReadsOnlyItsStart) {
    // Four bits a byte: a first block that compresses to far more than one read of the frame.
    std::vector<std::uint8_t> large(1 << 20);
    std::uint32_t state = 1;
    // Each byte takes the top four bits of a linear congruential sequence, giving 16 values that
    // compress only partly.
    for (auto& byte : large) byte = static_cast<std::uint8_t>((state = state * 1664525 + 1013904223) >> 28);
    Image image = test::example_archive();
    const std::uint64_t at = image.size();
    const auto frame = test::zstd_frame(large, true);
    image.insert(image.end(), frame.begin(), frame.end());
    const auto reader = open_image(image);
    ASSERT_TRUE(reader);
    // The entry points at the appended frame directly, with bit 0 of flags set for decompression.
    QvaEntry e{.file_id = 1, .offset = at, .size = 1 << 20, .comp_size = static_cast<std::uint32_t>(frame.size()), .flags = 1};
    e.namespace_ = ns("eor/portal").bytes();
    for (const std::size_t n : {30, 200'000}) EXPECT_EQ(reader->read_entry_head(e, n).value(), head_of(large, n)) << n;
    EXPECT_EQ(reader->read_entry_data(e).value(), large);
    if (!io_count("rchar:")) GTEST_SKIP() << "no per-task I/O accounting on this system";
    const auto before = io_count("rchar:");
    (void)reader->read_entry_head(e, 30);
    // A 30-byte head reads from the file less than a quarter of the frame's bytes.
    EXPECT_LT(*io_count("rchar:") - *before, frame.size() / 4);
}

TEST_F(QvaPayloadTest, AFailedAllocationIsAnError) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#else
    // A frame without a declared size and an entry claiming 4 GiB - 1: the buffer cannot be had
    // within this address-space limit.
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    // The first statm field is the process's current size in pages, so the limit allows only 256
    // MiB more address space.
    const auto limit = pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) + (256ULL << 20);
    // Starts as a value, so a failure afterwards can only come from the read under the limit.
    DatResult<std::vector<std::uint8_t>> data = std::vector<std::uint8_t>{};
    {
        // The limit holds only for this block and so is gone again before the assertions below
        // run.
        test::ResourceLimit guard(RLIMIT_AS, limit);
        // The undeclared frame gives no size of its own, so the entry's claim of 4,294,967,295
        // bytes sizes the buffer, which cannot be allocated under the limit.
        data = reader_->read_entry_data(entry(undeclared_at_, 0xFFFFFFFF, undeclared_len_, 0x01));
    }
    ASSERT_FALSE(data);
    EXPECT_EQ(data.error().kind(), DatErrorKind::Other);
    EXPECT_EQ(data.error().message(), "Other error: Out of memory: cannot allocate 4294967295 bytes");
#endif
}

}  // namespace
}  // namespace quorvel
