// Tests of dictionary training and of archives written with dictionaries: round trips, determinism,
// the version 2 fallback and lazy loading.
#include "quorvel/dat/archive/qva_dictionary.hpp"

#include <gtest/gtest.h>
#include <zstd.h>

#include "qva_test_support.hpp"
#include "quorvel/dat/archive/qva_reader.hpp"

namespace quorvel {
namespace {

TEST(QvaTrainingPositions, NoneForFewEntriesAndEvenlySpreadForMany) {
    EXPECT_TRUE(qva_training_positions(std::vector<std::uint64_t>(63, 100)).empty());
    EXPECT_EQ(qva_training_positions(std::vector<std::uint64_t>(64, 100)).size(), 64u);
    // 100 MB of entries: every 16th, about 6 MB.
    const auto positions = qva_training_positions(std::vector<std::uint64_t>(1'000'000, 100));
    ASSERT_GE(positions.size(), 2u);
    EXPECT_EQ(positions[0], 0u);
    EXPECT_EQ(positions[1], 16u);
    EXPECT_EQ(positions.size(), 62'500u);
}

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

TEST(QvaDictionaries, TrainsOnePerTypeThatPaysNumberedInTypeOrder) {
    const auto dictionaries = train_qva_dictionaries(example_sets());
    ASSERT_TRUE(dictionaries) << dictionaries.error().message();
    ASSERT_EQ(dictionaries->size(), 2u);  // type 6 has too few entries
    EXPECT_EQ((*dictionaries)[0].type_id, 0u);
    EXPECT_EQ((*dictionaries)[1].type_id, 0x13u);
    for (std::uint32_t k = 0; k < 2; ++k)
        EXPECT_EQ(ZSTD_getDictID_fromDict((*dictionaries)[k].bytes.data(), (*dictionaries)[k].bytes.size()), k + 1);
}

TEST(QvaDictionaries, SameSamplesGiveTheSameDictionaries) {
    EXPECT_EQ(train_qva_dictionaries(example_sets()).value(), train_qva_dictionaries(example_sets()).value());
}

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

TEST(QvaCompressor, FramesNameTheirDictionaryAndOnlyGrowTheBuffer) {
    auto compressor = QvaCompressor::create(train_qva_dictionaries(example_sets()).value()).value();
    EXPECT_EQ(compressor.dictionary_for(0x13), 2);
    EXPECT_EQ(compressor.dictionary_for(6), 0);
    const std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> cctx(ZSTD_createCCtx(), &ZSTD_freeCCtx);
    const auto entry = test::dictionary_example_entries()[1100];
    std::vector<std::uint8_t> frame;
    const auto with = compressor.compress(cctx.get(), entry.bytes, 2, frame).value();
    EXPECT_EQ(ZSTD_getDictID_fromFrame(frame.data(), with), 2u);
    const auto without = compressor.compress(cctx.get(), entry.bytes, 0, frame).value();
    EXPECT_EQ(ZSTD_getDictID_fromFrame(frame.data(), without), 0u);
    EXPECT_LT(with, without);
}

TEST(QvaDictionaryArchive, RoundTripsEveryEntryThroughLookupsAndTheWalk) {
    test::TempDir dir;
    test::write_dictionary_example(dir / "cell.qva");
    auto reader = QvaReader::open(dir / "cell.qva");
    ASSERT_TRUE(reader) << reader.error().message();
    EXPECT_EQ(reader->header().version, 3u);
    ASSERT_EQ(reader->dictionaries().size(), 2u);

    const auto expected = test::dictionary_example_entries();
    const auto ns = ResourceNamespace::create("eor/cell").value();
    std::size_t with_dictionary = 0;
    for (const auto& e : expected) {
        auto found = reader->find_entry_with_namespace_id(ns, e.id);
        ASSERT_TRUE(found) << e.id;
        EXPECT_EQ(found->type_id, e.type);
        with_dictionary += found->storage_id != 0;
        auto data = reader->read_entry_data(*found);
        ASSERT_TRUE(data) << data.error().message();
        EXPECT_EQ(*data, e.bytes);
    }
    EXPECT_GT(with_dictionary, 1000u);
    EXPECT_FALSE(reader->find_entry_with_namespace_id(ns, 0x13000000 + 200));
    auto all = reader->read_entries_at(0, 10'000);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), expected.size());
}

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

TEST(QvaDictionaryArchive, SameEntriesGiveTheSameBytes) {
    test::TempDir dir;
    test::write_dictionary_example(dir / "a.qva");
    test::write_dictionary_example(dir / "b.qva");
    EXPECT_EQ(test::read_file(dir / "a.qva"), test::read_file(dir / "b.qva"));
}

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
}

}  // namespace
}  // namespace quorvel
