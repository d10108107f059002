// Tests of the mount's file cache: least recently used bytes go first, and the newest always stay.
#include "commands/mount/file_cache.hpp"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

FileCache::Bytes bytes_of(std::size_t n) { return std::make_shared<const std::vector<std::uint8_t>>(n, 7); }

TEST(FileCache, DropsTheLeastRecentlyUsedPastTheBudget) {
    FileCache cache(10);
    const auto one = bytes_of(4);
    cache.insert(1, one);
    cache.insert(2, bytes_of(4));
    EXPECT_EQ(cache.find(1), one);  // now 2 is the least recently used
    cache.insert(3, bytes_of(4));
    EXPECT_EQ(cache.find(2), nullptr);
    EXPECT_EQ(cache.find(1), one);
    EXPECT_NE(cache.find(3), nullptr);
    // Replacing what a key holds counts its new length only.
    cache.insert(3, bytes_of(6));
    EXPECT_NE(cache.find(1), nullptr);
    EXPECT_EQ(cache.find(3)->size(), 6u);
}

TEST(FileCache, KeepsTheNewestEvenBeyondTheBudget) {
    FileCache cache(10);
    cache.insert(1, bytes_of(4));
    const auto large = bytes_of(50);
    cache.insert(2, large);
    EXPECT_EQ(cache.find(1), nullptr);
    EXPECT_EQ(cache.find(2), large);
    cache.insert(3, bytes_of(1));
    EXPECT_EQ(cache.find(2), nullptr);  // held bytes outlive their place in the cache
    EXPECT_EQ(large->size(), 50u);
}

}  // namespace
}  // namespace quorvel
