// Work on many items by several threads, with the results handed on in the items' order.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "quorvel/dat/archive/directory_pack.hpp"

namespace quorvel {

/// The most workers a command runs at once, the bound packing sets for every front end. Each worker
/// of unpack has one file in flight, and the registry of files in flight holds 64.
inline constexpr unsigned max_jobs = PackOptions::max_jobs;

/// The number of cores, between 1 and `max_jobs`. Never fails.
unsigned default_jobs();

/// Runs `work` on the items given to `add`, on `jobs` threads (none of its own for one job), and
/// hands every result to `take` on the calling thread in the order of the items, so what `take`
/// prints is the same for every number of jobs. Items travel in batches of `batch_size`, so that the
/// locking costs little even for small items (items that are batches already travel alone), and at
/// most a few batches per worker run ahead of `take`. `work` may take its item by rvalue reference and
/// move from it. When `take` returns false, no further result is taken and items not yet started are
/// dropped.
///
///     OrderedWork<Entry, Checked> pool(jobs, check);
///     for (const auto& entry : entries)
///         if (!pool.add(entry, take)) break;
///     pool.finish(take);
template <class Item, class Outcome>
class OrderedWork {
public:
    OrderedWork(unsigned jobs, std::function<Outcome(Item&&)> work, std::size_t batch_size = 32)
        : work_(std::move(work)), batch_size_(std::max<std::size_t>(batch_size, 1)) {
        if (jobs > 1)
            for (unsigned i = 0; i < jobs; ++i) workers_.emplace_back([this] { run_batches(); });
        window_ = 4 * static_cast<std::size_t>(jobs);
    }
    ~OrderedWork() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        ready_.notify_all();
        for (auto& worker : workers_) worker.join();
    }
    OrderedWork(const OrderedWork&) = delete;
    OrderedWork& operator=(const OrderedWork&) = delete;

    /// Queues `item`; returns false once `take` has asked to stop.
    template <class Take>
    bool add(Item item, Take&& take) {
        if (stopped_) return false;
        if (workers_.empty()) {
            stopped_ = !take(work_(std::move(item)));
            return !stopped_;
        }
        pending_.push_back(std::move(item));
        if (pending_.size() < batch_size_) return true;
        return submit(take);
    }

    /// Hands on every remaining result; returns false when `take` asked to stop.
    template <class Take>
    bool finish(Take&& take) {
        if (stopped_ || workers_.empty()) return !stopped_;
        if (!pending_.empty() && !submit(take)) return false;
        while (!stopped_ && !queue_empty()) take_oldest(take);
        return !stopped_;
    }

private:
    struct Batch {
        std::vector<Item> items;
        std::vector<Outcome> outcomes;
        bool done = false;
    };

    bool queue_empty() {
        std::lock_guard lock(mutex_);
        return queue_.empty();
    }

    template <class Take>
    bool submit(Take& take) {
        while (!stopped_ && queue_length() >= window_) take_oldest(take);
        if (stopped_) return false;
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(Batch{std::exchange(pending_, {}), {}, false});
        }
        ready_.notify_one();
        return true;
    }

    std::size_t queue_length() {
        std::lock_guard lock(mutex_);
        return queue_.size();
    }

    // Waits for the oldest batch, then takes its results without holding the lock.
    template <class Take>
    void take_oldest(Take& take) {
        Batch batch;
        {
            std::unique_lock lock(mutex_);
            done_.wait(lock, [this] { return queue_.front().done; });
            batch = std::move(queue_.front());
            queue_.pop_front();
            ++first_number_;
        }
        for (auto& outcome : batch.outcomes) {
            if (!take(std::move(outcome))) {
                stop();
                return;
            }
        }
    }

    void stop() {
        stopped_ = true;
        std::lock_guard lock(mutex_);
        stopping_ = true;
        ready_.notify_all();
    }

    // References to a deque's elements survive pushes at the back and pops at the front, so a worker
    // may fill its batch without the lock.
    void run_batches() {
        std::unique_lock lock(mutex_);
        while (true) {
            ready_.wait(lock, [this] { return stopping_ || next_number_ < first_number_ + queue_.size(); });
            if (stopping_) return;
            Batch& batch = queue_[next_number_++ - first_number_];
            lock.unlock();
            batch.outcomes.reserve(batch.items.size());
            for (auto& item : batch.items) batch.outcomes.push_back(work_(std::move(item)));
            lock.lock();
            batch.done = true;
            done_.notify_one();
        }
    }

    std::function<Outcome(Item&&)> work_;
    std::size_t batch_size_;
    std::size_t window_ = 0;
    std::vector<Item> pending_;  // the batch being gathered by the calling thread
    bool stopped_ = false;       // `take` asked to stop; read and written by the calling thread only

    std::mutex mutex_;
    std::condition_variable ready_;  // a batch waits to be started, or the workers must stop
    std::condition_variable done_;   // a batch is finished
    std::deque<Batch> queue_;        // submitted and not yet taken, oldest first
    std::size_t first_number_ = 0;   // the number of queue_.front()
    std::size_t next_number_ = 0;    // the number of the next batch to start
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace quorvel
