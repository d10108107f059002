// Tests of the DAT directory map: lookups, ordering, repeated ids and large directories.
#include "quorvel/dat/dat_entry_map.hpp"

#include <stdexcept>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Every field is derived from the id (offset is `id * 2`, size is `id % 1000`), so two calls with
// the same id and version compare equal and tests can check whole entries with `entry(id,
// version)`.
DatFileEntry entry(std::uint32_t id, std::uint32_t version) {
    return DatFileEntry{.bit_flags = 0, .id = id, .offset = id * 2, .size = id % 1000, .timestamp = 0, .version = version};
}

// `met` was met in the walk in `runs`; without runs, in the order given.
DatEntryMap map_of(const std::vector<DatFileEntry>& met, std::vector<DatEntryMap::WalkRun> runs = {}) {
    // With no runs given, one run starts at position 0 with rank 0, so each position's rank is its
    // own index and the walk order is the vector order.
    if (runs.empty()) runs.push_back({.first = 0, .first_rank = 0});
    return DatEntryMap(DatEntryMap::entry_vector(met.begin(), met.end()), runs);
}

// Collects ids in the map's iteration order; the tests expect that order to be ascending by id.
std::vector<std::uint32_t> ids_of(const DatEntryMap& map) {
    std::vector<std::uint32_t> ids;
    for (const auto& e : map) ids.push_back(e.id);
    return ids;
}

TEST(DatEntryMap, FindsWhatWasInsertedAndNothingElse) {
    // A default-constructed map and one built from an empty vector must both behave as empty.
    for (const DatEntryMap& empty : {DatEntryMap(), map_of({})}) {
        EXPECT_TRUE(empty.empty());
        EXPECT_EQ(empty.find(0), empty.end());
        EXPECT_EQ(empty.count(7), 0u);
    }

    const DatEntryMap map = map_of({entry(0, 1), entry(7, 1), entry(0xFFFFFFFF, 1), entry(0x0600127D, 1)});
    EXPECT_EQ(map.size(), 4u);
    // Iteration is sorted by id, not by insertion order, and 0xFFFFFFFF comes last, so ids compare
    // as unsigned 32-bit values.
    EXPECT_EQ(ids_of(map), (std::vector<std::uint32_t>{0, 7, 0x0600127D, 0xFFFFFFFF}));
    for (const std::uint32_t id : {0u, 7u, 0xFFFFFFFFu, 0x0600127Du}) {
        ASSERT_NE(map.find(id), map.end()) << id;
        EXPECT_EQ(map.find(id)->id, id);
        EXPECT_EQ(map.at(id), entry(id, 1));
        EXPECT_EQ(map.count(id), 1u);
    }
    // The close neighbours of the stored ids (1, 6 and 0xFFFFFFFE) must not be found.
    for (const std::uint32_t id : {1u, 6u, 0xFFFFFFFEu}) EXPECT_EQ(map.find(id), map.end()) << id;
    // Where `find` gives `end()` for a missing id, `at` throws `std::out_of_range`.
    EXPECT_THROW((void)map.at(1), std::out_of_range);
}

TEST(DatEntryMap, OfRepeatedIdsTheOneMetLastInTheWalkIsKept) {
    const struct {
        const char* name;
        std::vector<DatFileEntry> met;
        std::vector<DatEntryMap::WalkRun> runs;
    } cases[] = {
        {"in walk order", {entry(5, 1), entry(3, 1), entry(5, 2), entry(9, 1), entry(5, 3), entry(3, 2)}, {}},
        // Key order differs from walk order: a later position may have been met earlier.
        {"ranked one by one",
         {entry(3, 2), entry(5, 3), entry(3, 1), entry(9, 1), entry(5, 1), entry(5, 2)},
         {{0, 5}, {1, 4}, {2, 1}, {3, 3}, {4, 0}, {5, 2}}},
        // Ranks 3, 4, 5 and then 0, 1, 2.
        {"ranked in runs", {entry(3, 2), entry(5, 3), entry(9, 1), entry(3, 1), entry(5, 1), entry(5, 2)}, {{0, 3}, {3, 0}}},
    };
    // Worked case, ranked one by one: id 5 sits at positions 1, 4 and 5, with ranks 4, 0 and 2.
    // The highest rank is position 1, so version 3 is kept. In runs, positions 0..2 get ranks 3..5
    // and positions 3..5 get ranks 0..2, so id 3 at position 0 (version 2) outranks position 3
    // (version 1).
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DatEntryMap map = map_of(c.met, c.runs);
        EXPECT_EQ(ids_of(map), (std::vector<std::uint32_t>{3, 5, 9}));
        EXPECT_EQ(map.at(5).version, 3u);
        EXPECT_EQ(map.at(3).version, 2u);
        EXPECT_EQ(map.at(9).version, 1u);
    }
}

// 200 × 200 = 40,000 ids, all with low half 0xFFFF and varying top two bytes. The outer loop runs
// over the top byte, so `ids` is already ascending.
TEST(DatEntryMap, KeepsEveryEntryOfALargeDirectory) {
    std::vector<std::uint32_t> ids;
    for (std::uint32_t x = 0; x < 200; ++x)
        for (std::uint32_t y = 0; y < 200; ++y) ids.push_back((x << 24) | (y << 16) | 0xFFFF);
    std::vector<DatFileEntry> ascending;
    for (const auto id : ids) ascending.push_back(entry(id, 1));
    // Each id is met once with version 1 and then again with version 2. The later copies must win
    // while the size stays 40,000.
    std::vector<DatFileEntry> twice;
    for (const std::uint32_t version : {1u, 2u})
        for (const auto id : ids) twice.push_back(entry(id, version));
    for (const auto& [met, version] : {std::pair{ascending, 1u}, std::pair{twice, 2u}}) {
        const DatEntryMap map = map_of(met);
        ASSERT_EQ(map.size(), ids.size());
        EXPECT_EQ(ids_of(map), ids);
        for (const auto id : ids) ASSERT_EQ(map.at(id), entry(id, version)) << id;
        // 0x0000FFFE lies just below the smallest stored id, 0x0000FFFF.
        EXPECT_EQ(map.find(0x0000FFFE), map.end());
    }
}

}  // namespace
}  // namespace quorvel
