// The bytes of the files a mount read last, kept up to a budget for the reads that follow.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quorvel {

/// A least-recently-used cache shared by the threads that serve a mount. Every call is safe from any
/// thread; bytes handed out stay valid while held, even once dropped from the cache.
class FileCache {
public:
    using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

    explicit FileCache(std::size_t budget) : budget_(budget) {}

    /// The bytes kept under `key`, now the most recently used; null when none are.
    Bytes find(std::uint64_t key);
    /// Keeps `bytes` under `key` (replacing what was kept), then drops the least recently used until
    /// the total fits the budget. The newest stay even when they alone exceed it, so that a file larger
    /// than the budget is still read once for all the reads of one pass over it.
    void insert(std::uint64_t key, Bytes bytes);

private:
    using Item = std::pair<std::uint64_t, Bytes>;

    std::size_t budget_;
    std::mutex mutex_;
    /// Most recently used first.
    std::list<Item> items_;
    std::unordered_map<std::uint64_t, std::list<Item>::iterator> index_;
    std::size_t held_ = 0;
};

}  // namespace quorvel
