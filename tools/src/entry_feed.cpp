// A walk on a thread of its own, handed over in batches through a short queue.
#include "quorvel/tools/entry_feed.hpp"

namespace quorvel {

// The walk starts on its own thread at construction, and source is captured by reference, so it
// must outlive the feed.
EntryFeed::EntryFeed(const Source& source, std::optional<ResourceNamespace> ns)
    : walker_([this, &source, ns = std::move(ns)] { walk(source, ns); }) {}

// Setting stopping_ under the lock and then waking every waiter releases a walker blocked for
// room, so join can return.
EntryFeed::~EntryFeed() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    walker_.join();
}

void EntryFeed::walk(const Source& source, std::optional<ResourceNamespace> ns) {
    std::vector<SourceEntry> batch;
    const auto hand_over = [&] {
        std::unique_lock lock(mutex_);
        // Blocks while batches_ahead batches are already waiting; the walker never runs further
        // ahead than that.
        changed_.wait(lock, [this] { return stopping_ || ready_.size() < batches_ahead; });
        if (stopping_) return false;
        ready_.push_back(std::exchange(batch, {}));
        changed_.notify_all();
        return true;
    };
    auto walked = source.for_each_entry(
        [&](const SourceEntry& entry) -> DatResult<void> {
            batch.push_back(entry);
            if (batch.size() < batch_size || hand_over()) return {};
            // Returning an error is the only way to end for_each_entry early once the feed is
            // stopping.
            return std::unexpected(DatError::other("the walk was stopped"));
        },
        {.namespace_ = std::move(ns), .order = EntryOrder::Id});
    // The last partial batch is handed over; if stopping interrupts that, finished_ is not set.
    if (walked && !batch.empty() && !hand_over()) return;
    std::lock_guard lock(mutex_);
    finished_ = true;
    if (!walked) error_ = std::move(walked.error());
    changed_.notify_all();
}

// Consumer side, on the caller's thread: entries come from the current batch, and a new batch is
// taken only when it runs out. The walk's error is returned only after every batch before it.
DatResult<std::optional<SourceEntry>> EntryFeed::next() {
    if (position_ == taking_.size()) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !ready_.empty() || finished_; });
        if (ready_.empty()) {
            if (error_) return std::unexpected(*error_);
            return std::nullopt;
        }
        taking_ = std::move(ready_.front());
        ready_.pop_front();
        position_ = 0;
        // Wakes a walker waiting for room now that a slot is free.
        changed_.notify_all();
    }
    return taking_[position_++];
}

}  // namespace quorvel
