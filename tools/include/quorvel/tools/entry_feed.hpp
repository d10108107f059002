// The entries of one input in id order, one at a time, from a walk on a thread of its own: two inputs
// can then be merged by id without holding either side's entries.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "quorvel/dat/source.hpp"

namespace quorvel {

class EntryFeed {
public:
    /// Starts walking the entries of `ns` (all of a DAT file) in id order; `source` must outlive the feed.
    EntryFeed(const Source& source, std::optional<ResourceNamespace> ns);
    /// Stops the walk and waits for its thread.
    ~EntryFeed();
    EntryFeed(const EntryFeed&) = delete;
    EntryFeed& operator=(const EntryFeed&) = delete;

    /// The next entry, none after the last. Fails with the walk's error once the entries before it
    /// have been taken.
    DatResult<std::optional<SourceEntry>> next();

private:
    static constexpr std::size_t batch_size = 1024;
    static constexpr std::size_t batches_ahead = 4;

    void walk(const Source& source, std::optional<ResourceNamespace> ns);

    std::vector<SourceEntry> taking_;
    std::size_t position_ = 0;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<SourceEntry>> ready_;
    bool finished_ = false;
    bool stopping_ = false;
    std::optional<DatError> error_;
    std::thread walker_;
};

}  // namespace quorvel
