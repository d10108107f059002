// Tests of dictionary training and of archives written with dictionaries: round trips, determinism,
// the version 2 fallback and lazy loading.
#include "quorvel/dat/archive/qva_dictionary.hpp"

#include <algorithm>
#include <functional>
#include <map>

#include <gtest/gtest.h>
#include <zstd.h>

#include "qva_test_support.hpp"
#include "quorvel/dat/archive/qva_reader.hpp"

namespace quorvel {
namespace {

// Fewer than 64 entries give no training positions, and exactly 64 give all of them. For a million
// 100-byte entries the stride is 96 from position 0. Positions 0, 96, …, 999,936 make 10,417,
// about 1.04 MB of samples.
TEST(QvaTrainingPositions, NoneForFewEntriesAndEvenlySpreadForMany) {
    EXPECT_TRUE(qva_training_positions(std::vector<std::uint64_t>(63, 100)).empty());
    EXPECT_EQ(qva_training_positions(std::vector<std::uint64_t>(64, 100)).size(), 64u);
    // 100 MB of entries: every 96th, about 1 MB.
    const auto positions = qva_training_positions(std::vector<std::uint64_t>(1'000'000, 100));
    // This asserts rather than expects, so a short result stops before positions[1] is read.
    ASSERT_GE(positions.size(), 2u);
    EXPECT_EQ(positions[0], 0u);
    EXPECT_EQ(positions[1], 96u);
    EXPECT_EQ(positions.size(), 10'417u);
}

// Groups the example entries into one training set per type id. Each entry becomes a sample and
// raises entry_count. The std::map hands the sets out in ascending type order, so dictionary
// numbering by type can be checked.
std::vector<QvaTrainingSet> example_sets() {
    std::map<std::uint32_t, QvaTrainingSet> sets;
    for (auto& e : test::dictionary_example_entries()) {
        auto& set = sets[e.type];
        set.type_id = e.type;
        ++set.entry_count;
        set.samples.push_back(std::move(e.bytes));
    }
    std::vector<QvaTrainingSet> out;
    for (auto& [type, set] : sets) out.push_back(std::move(set));
    return out;
}

// Types 0 and 0x13 each get a dictionary. Numbers start at 1 in type order, and the zstd id stored
// inside dictionary k is k + 1.
TEST(QvaDictionaries, TrainsOnePerTypeThatPaysNumberedInTypeOrder) {
    const auto dictionaries = train_qva_dictionaries(example_sets());
    ASSERT_TRUE(dictionaries) << dictionaries.error().message();
    ASSERT_EQ(dictionaries->size(), 2u);  // type 6 has too few entries
    EXPECT_EQ((*dictionaries)[0].type_id, 0u);
    EXPECT_EQ((*dictionaries)[1].type_id, 0x13u);
    for (std::uint32_t k = 0; k < 2; ++k)
        EXPECT_EQ(ZSTD_getDictID_fromDict((*dictionaries)[k].bytes.data(), (*dictionaries)[k].bytes.size()), k + 1);
}

// Training must be deterministic, or archives written twice would differ.
TEST(QvaDictionaries, SameSamplesGiveTheSameDictionaries) {
    EXPECT_EQ(train_qva_dictionaries(example_sets()).value(), train_qva_dictionaries(example_sets()).value());
}

// The loop overwrites every byte of the 100 samples, so only their 200-byte length comes from
// pattern_bytes. The trainer should succeed and return an empty list.
TEST(QvaDictionaries, NoneForNoiseThatNoDictionaryHelps) {
    QvaTrainingSet noise{0x20, 100, {}};
    for (std::uint8_t k = 0; k < 100; ++k) noise.samples.push_back(test::pattern_bytes(200, k));
    std::uint64_t state = 1;
    for (auto& sample : noise.samples)
        for (auto& byte : sample) byte = static_cast<std::uint8_t>((state = state * 6364136223846793005ULL + 1) >> 56);
    const auto dictionaries = train_qva_dictionaries(std::vector{noise});
    ASSERT_TRUE(dictionaries);
    EXPECT_TRUE(dictionaries->empty());
}

// dictionary_for maps a type to its dictionary number, or 0 for a type without one. compress
// reuses `frame` and returns the frame length, so the lengths `with` and `without` are used rather
// than frame.size().
TEST(QvaCompressor, FramesNameTheirDictionaryAndOnlyGrowTheBuffer) {
    auto compressor = QvaCompressor::create(train_qva_dictionaries(example_sets()).value()).value();
    EXPECT_EQ(compressor.dictionary_for(0x13), 2);
    EXPECT_EQ(compressor.dictionary_for(6), 0);
    const std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> cctx(ZSTD_createCCtx(), &ZSTD_freeCCtx);
    const auto entry = test::dictionary_example_entries()[1100];
    std::vector<std::uint8_t> frame;
    const auto with = compressor.compress(cctx.get(), entry.bytes, 2, frame).value();
    // Only the frame header is read for the id, so the first `with` bytes are enough.
    EXPECT_EQ(ZSTD_getDictID_fromFrame(frame.data(), with), 2u);
    const auto without = compressor.compress(cctx.get(), entry.bytes, 0, frame).value();
    EXPECT_EQ(ZSTD_getDictID_fromFrame(frame.data(), without), 0u);
    // The dictionary must actually shrink this entry.
    EXPECT_LT(with, without);
}

// The dictionary example is written as version 3 with two dictionaries. The totals pair their
// count with the sum of their sizes.
TEST(QvaDictionaryArchive, RoundTripsEveryEntryThroughLookupsAndTheWalk) {
    test::TempDir dir;
    test::write_dictionary_example(dir / "cell.qva");
    auto reader = QvaReader::open(dir / "cell.qva");
    ASSERT_TRUE(reader) << reader.error().message();
    EXPECT_EQ(reader->header().version, 3u);
    ASSERT_EQ(reader->dictionaries().size(), 2u);
    EXPECT_EQ(reader->dictionary_totals(),
              (QvaDictionaryTotals{2, std::uint64_t{reader->dictionaries()[0].size} + reader->dictionaries()[1].size}));

    const auto expected = test::dictionary_example_entries();
    // Every example entry is stored under this namespace.
    const auto ns = ResourceNamespace::create("eor/cell").value();
    std::size_t with_dictionary = 0;
    for (const auto& e : expected) {
        auto found = reader->find_entry_with_namespace_id(ns, e.id);
        ASSERT_TRUE(found) << e.id;
        EXPECT_EQ(found->type_id, e.type);
        // A nonzero storage_id marks an entry compressed with a dictionary. More than 1000 of them
        // must be.
        with_dictionary += found->storage_id != 0;
        // A head read leaves the decompression context as the whole read expects it.
        EXPECT_EQ(reader->read_entry_head(*found, 30).value(),
                  std::vector(e.bytes.begin(), e.bytes.begin() + std::ptrdiff_t(std::min<std::size_t>(30, e.bytes.size()))));
        auto data = reader->read_entry_data(*found);
        ASSERT_TRUE(data) << data.error().message();
        EXPECT_EQ(*data, e.bytes);
    }
    EXPECT_GT(with_dictionary, 1000u);
    // An id the examples do not contain must not be found.
    EXPECT_FALSE(reader->find_entry_with_namespace_id(ns, 0x13000000 + 200));
    QvaRecordBuffer buffer;
    // Asking for up to 10,000 records from position 0 returns all of them as one byte span, backed
    // by `buffer`.
    auto all = reader->read_records_at(0, 10'000, buffer);
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), expected.size() * QvaEntry::record_size);
    // The blocks come back as plain 60-byte records, in key order.
    std::vector<std::uint32_t> walked;
    std::vector<std::uint32_t> ids;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Each 60-byte slice decodes to one record. first<record_size> gives the fixed-extent span
        // decode takes.
        walked.push_back(QvaEntry::decode(all->subspan(i * QvaEntry::record_size).first<QvaEntry::record_size>()).file_id);
        ids.push_back(expected[i].id);
    }
    // Sorted ids are the expected walk order, since all records share one namespace.
    std::ranges::sort(ids);
    EXPECT_EQ(walked, ids);
}

// A namespace over more index blocks than a lookup reads in one go (256 directory records): the
// lookup first halves the blocks one record at a time. It begins in the middle of a block.
TEST(QvaDictionaryArchive, FindsEntriesAmongMoreBlocksThanOneDirectoryRead) {
    // The 1227 cell entries train dictionaries and make this version 3. Portal ids step by 3, so k
    // * 3 + 1 is never stored.
    test::TempDir dir;
    constexpr std::uint32_t many = 70'000;
    QvaWriter writer;
    writer.train_dictionaries = true;
    for (auto& e : test::dictionary_example_entries()) ASSERT_TRUE(writer.add("eor/cell", e.id, e.type, std::move(e.bytes)));
    for (std::uint32_t k = 0; k < many; ++k)
        ASSERT_TRUE(writer.add("eor/portal", k * 3, 7, {static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(k >> 8)}));
    ASSERT_TRUE(std::move(writer).write(dir / "many.qva"));
    const auto reader = QvaReader::open(dir / "many.qva").value();
    ASSERT_EQ(reader.header().version, 3u);
    const auto portal = ResourceNamespace::create("eor/portal").value();
    // Every entry that begins or ends a block (the portal entries follow the 1227 cell entries), and a
    // sample of the others.
    std::vector<std::uint32_t> picks;
    for (std::uint32_t k = 0; k < many; k += 97) picks.push_back(k);
    // Blocks hold 256 records, and the portal entries start at global record 1227, inside block 4
    // (1024 to 1279). Block 5 starts at 1280, which is portal index 5 * 256 - 1227 = 53. Each
    // block start and the record before it (the last of the previous block) is picked.
    for (std::uint32_t start = 5 * 256 - 1227; start < many; start += 256) picks.insert(picks.end(), {start - 1, start});
    for (const std::uint32_t k : picks) {
        auto found = reader.find_entry_with_namespace_id(portal, k * 3);
        ASSERT_TRUE(found) << k;
        EXPECT_EQ(found->file_id, k * 3);
        EXPECT_EQ(reader.read_entry_data(*found).value(), (std::vector<std::uint8_t>{static_cast<std::uint8_t>(k),
                                                                                      static_cast<std::uint8_t>(k >> 8)}));
        // An id between two stored ids must report NotFound, not a neighbour.
        EXPECT_EQ(reader.find_entry_with_namespace_id(portal, k * 3 + 1).error().kind(), DatErrorKind::NotFound) << k;
    }
    // The last portal id is found and the next step past it is not.
    EXPECT_TRUE(reader.find_entry_with_namespace_id(portal, (many - 1) * 3));
    EXPECT_EQ(reader.find_entry_with_namespace_id(portal, many * 3).error().kind(), DatErrorKind::NotFound);
    // The cell namespace stays reachable beside the larger portal namespace.
    EXPECT_TRUE(reader.find_entry_with_namespace_id(ResourceNamespace::create("eor/cell").value(), 0x13000005));
}

// Dictionaries are not loaded at open. Two type 0x13 entries both use dictionary 2, so it is
// loaded once and kept for the second read.
TEST(QvaDictionaryArchive, ReadingOneEntryLoadsOneDictionary) {
    test::TempDir dir;
    test::write_dictionary_example(dir / "cell.qva");
    const auto reader = QvaReader::open(dir / "cell.qva").value();
    EXPECT_EQ(reader.loaded_dictionaries(), 0u);
    const auto entry = reader.find_entry(0x13000005).value();
    ASSERT_TRUE(reader.read_entry_data(entry));
    ASSERT_TRUE(reader.read_entry_data(reader.find_entry(0x13000006).value()));
    EXPECT_EQ(reader.loaded_dictionaries(), 1u);
}

// Training and layout must be deterministic for two writes to match byte for byte.
TEST(QvaDictionaryArchive, SameEntriesGiveTheSameBytes) {
    test::TempDir dir;
    test::write_dictionary_example(dir / "a.qva");
    test::write_dictionary_example(dir / "b.qva");
    EXPECT_EQ(test::read_file(dir / "a.qva"), test::read_file(dir / "b.qva"));
}

// With training on or off, these two entries must give exactly the version 2 example archive. The
// trained file reports no dictionary totals.
TEST(QvaDictionaryArchive, StaysVersionTwoByteForByteWhenNoDictionaryPays) {
    test::TempDir dir;
    for (const bool train : {false, true}) {
        QvaWriter writer;
        writer.train_dictionaries = train;
        ASSERT_TRUE(writer.add("eor/portal", 2, 10, test::example_payload_2()));
        ASSERT_TRUE(writer.add("eor/portal", 1, 6, test::example_payload_1()));
        ASSERT_TRUE(std::move(writer).write(dir / (train ? "trained.qva" : "plain.qva")));
    }
    EXPECT_EQ(test::read_file(dir / "trained.qva"), test::example_archive());
    EXPECT_EQ(test::read_file(dir / "plain.qva"), test::example_archive());
    EXPECT_EQ(QvaReader::open(dir / "trained.qva").value().dictionary_totals(), std::nullopt);
}

// Damage to the directory and dictionary records of one valid version 3 image, found at open or
// when an entry of type 0x13 (dictionary 2) is read.
struct Layout {
    // The first two values are header fields. The directory holds a 16-byte head, then one 16-byte
    // record per index block, then one per dictionary.
    std::uint64_t index_offset = 0;
    std::uint64_t metadata_offset = 0;
    // The index block count, read from the directory head.
    std::uint32_t blocks = 0;
    // Block records come right after the 16-byte directory head.
    std::size_t block_record(std::uint32_t b) const { return index_offset + 16 + 16 * b; }
    // Dictionaries are numbered from 1. With 5 blocks, dictionary 2's record is at index_offset +
    // 16 + 80 + 16.
    std::size_t dictionary_record(std::uint32_t k) const { return index_offset + 16 + 16 * blocks + 16 * (k - 1); }
};

// Reads index_offset at byte 12 and metadata_size at byte 20. The metadata lies right before the
// index, and the block count is at index_offset + 4.
Layout layout_of(const std::vector<std::uint8_t>& image) {
    const auto index_offset = load_le<std::uint64_t>(image.data() + 12);
    return {index_offset, index_offset - load_le<std::uint32_t>(image.data() + 20),
            load_le<std::uint32_t>(image.data() + index_offset + 4)};
}

// Which call the damage must fail: opening the archive, or reading an entry afterwards.
enum class Stage { Open, Read };

// One damage case: its name, the change to the image, the failing stage and the expected message.
struct Damage {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&, const Layout&)> apply;
    Stage stage;
    std::string message;  // "{M}" stands for the metadata offset
    // The entry looked up; one in block 0 where the damage is to that block.
    std::uint32_t id = 0x13000005;
};

// Each case damages a copy of one valid version 3 image and checks the corruption kind and the
// exact message.
TEST(QvaDictionaryArchive, ReportsEachDamageOfTheDirectoryAndDictionaries) {
    test::TempDir dir;
    test::write_dictionary_example(dir / "valid.qva");
    const auto valid = test::read_file(dir / "valid.qva");
    const Layout at = layout_of(valid);
    // 1227 entries at 256 per block need 5 blocks. The directory is then 16 + 5 * 16 + 2 * 16 =
    // 128 bytes, the {I+128} of the cut-short case.
    ASSERT_EQ(at.blocks, 5u);
    // These write little-endian fields at byte offsets in the image.
    const auto u32 = [](std::vector<std::uint8_t>& i, std::size_t where, std::uint32_t v) { store_le(i.data() + where, v); };
    const auto u64 = [](std::vector<std::uint8_t>& i, std::size_t where, std::uint64_t v) { store_le(i.data() + where, v); };
    // The offset of dictionary 1's bytes, used to point other records at data that is not their
    // own.
    const auto dictionary_one = load_le<std::uint64_t>(valid.data() + at.dictionary_record(1));
    // Block 0 replaced by a frame, appended to the image, of `length` bytes instead of its 256 records.
    const auto block_of = [&](std::size_t length, bool declare_size) {
        // The frame holds `length` bytes of value 6, with or without a declared content size. It
        // is appended at the old end of the image, and block 0's record gets that offset and the
        // frame's size. 255 * 60 = 15300 falls short of the 15360 bytes 256 records need, and 257
        // * 60 does not fit.
        return [=](std::vector<std::uint8_t>& i, const Layout& l) {
            const auto frame = test::zstd_frame(std::vector<std::uint8_t>(length, 6), declare_size);
            store_le(i.data() + l.block_record(0), std::uint64_t{i.size()});
            store_le(i.data() + l.block_record(0) + 8, static_cast<std::uint32_t>(frame.size()));
            i.insert(i.end(), frame.begin(), frame.end());
        };
    };

    // Damage to block 0 looks up this id, the block's first id as its message shows.
    constexpr std::uint32_t block_zero_id = 0x06000000;
    // The directory head holds records per block (+0), block count (+4) and dictionary count (+8).
    // Block and dictionary records hold an offset, a size at +8 and an id at +12. For example, 2
    // << 20 = 2097152 is over the 1 MiB dictionary limit.
    const std::vector<Damage> damages = {
        {"too many dictionaries", [&](auto& i, const Layout& l) { u32(i, l.index_offset + 8, 300); }, Stage::Open,
         "QVA archive lists 300 dictionaries; at most 255 are allowed"},
        {"absurd dictionary size", [&](auto& i, const Layout& l) { u32(i, l.dictionary_record(1) + 8, 2u << 20); },
         Stage::Open, "QVA dictionary 1 is 2097152 bytes, more than the 1048576 a dictionary may have"},
        {"dictionary out of range", [&](auto& i, const Layout& l) { u64(i, l.dictionary_record(2), l.metadata_offset - 4); },
         Stage::Open, "QVA dictionary 2 at offset {M-4} + size {S2} lies outside the payload area 24..{M}"},
        {"index block count", [&](auto& i, const Layout& l) { u32(i, l.index_offset + 4, 3); }, Stage::Open,
         "QVA directory lists 3 index blocks, but 1227 entries need 5"},
        {"block records", [&](auto& i, const Layout& l) { u32(i, l.index_offset, 0); }, Stage::Open,
         "QVA index blocks of 0 records are out of range (1 to 65536)"},
        {"directory cut short", [&](auto& i, const Layout& l) { i.resize(l.index_offset + 40); }, Stage::Open,
         "QVA directory extends beyond file size ({I+128} > {I+40})"},
        {"missing dictionary", [&](auto& i, const Layout& l) { u32(i, l.index_offset + 8, 1); }, Stage::Read,
         "Entry 0x13000005 names dictionary 2, but the archive holds 1"},
        {"record states another id", [&](auto& i, const Layout& l) { u32(i, l.dictionary_record(2) + 12, 9); }, Stage::Read,
         "QVA dictionary 2 carries id 2, its record states 9"},
        {"frame made with another dictionary",
         [&](auto& i, const Layout& l) {
             // Dictionary 1's whole record replaces dictionary 2's, so entries naming dictionary 2
             // get dictionary 1's bytes and id.
             std::copy_n(i.begin() + static_cast<std::ptrdiff_t>(l.dictionary_record(1)), 16,
                         i.begin() + static_cast<std::ptrdiff_t>(l.dictionary_record(2)));
         },
         Stage::Read, "Entry 0x13000005 was compressed with dictionary id 2, but its dictionary 2 has id 1"},
        {"not a dictionary", [&](auto& i, const Layout& l) { u64(i, l.dictionary_record(2), dictionary_one + 8); },
         Stage::Read, "QVA dictionary 2 is not in zstd's dictionary format"},
        {"index block elsewhere", [&](auto& i, const Layout& l) { u64(i, l.block_record(0), dictionary_one); }, Stage::Read,
         "QVA index block 0 cannot be decompressed", block_zero_id},
        {"index block short, its length declared", block_of(255 * 60, true), Stage::Read,
         "QVA index block 0 holds 15300 bytes; its 256 records need 15360", block_zero_id},
        {"index block short, its length not declared", block_of(59, false), Stage::Read,
         "QVA index block 0 holds 59 bytes; its 256 records need 15360", block_zero_id},
        {"index block long", block_of(257 * 60, true), Stage::Read, "QVA index block 0 cannot be decompressed",
         block_zero_id},
        {"index block first id", [&](auto& i, const Layout& l) { u32(i, l.block_record(0) + 12, 7); }, Stage::Read,
         "QVA index block 0 begins with id 06000000, its directory record states 00000007", block_zero_id},
    };
    // Dictionary 2's size fills {S2}. Pointing it at metadata_offset - 4 makes it run past the
    // payload area, which starts after the 24-byte header.
    const auto size_two = load_le<std::uint32_t>(valid.data() + at.dictionary_record(2) + 8);
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.name);
        // Each case starts from a fresh copy of the valid image.
        auto image = valid;
        damage.apply(image, at);
        std::string message = damage.message;
        // The first occurrence of each placeholder is replaced with its number.
        for (const auto& [key, value] :
             {std::pair{std::string("{M-4}"), at.metadata_offset - 4}, {"{M}", at.metadata_offset}, {"{S2}", size_two},
              {"{I+128}", at.index_offset + 128}, {"{I+40}", at.index_offset + 40}})
            if (const auto p = message.find(key); p != std::string::npos) message.replace(p, key.size(), std::to_string(value));
        test::write_file(dir / "damaged.qva", image);

        auto reader = QvaReader::open(dir / "damaged.qva");
        if (damage.stage == Stage::Open) {
            ASSERT_FALSE(reader);
            EXPECT_EQ(reader.error().kind(), DatErrorKind::Corruption);
            EXPECT_EQ(reader.error().message(), "Corruption detected: " + message);
            continue;
        }
        ASSERT_TRUE(reader) << reader.error().message();
        // Block damage can fail find_entry itself, so lookup and read errors are folded into one
        // result.
        auto data = [&]() -> DatResult<std::vector<std::uint8_t>> {
            auto entry = reader->find_entry(damage.id);
            if (!entry) return std::unexpected(entry.error());
            return reader->read_entry_data(*entry);
        }();
        ASSERT_FALSE(data);
        EXPECT_EQ(data.error().kind(), DatErrorKind::Corruption);
        EXPECT_EQ(data.error().message(), "Corruption detected: " + message);
    }
}

}  // namespace
}  // namespace quorvel
