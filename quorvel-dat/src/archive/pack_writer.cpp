// The entries of a packed directory: read and compressed by workers, written in order by the calling thread.
#include "quorvel/dat/archive/pack_writer.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "quorvel/dat/utils/whole_file.hpp"

namespace quorvel {

namespace {

using Progressed = std::function<void(std::uint64_t bytes)>;

void report(const Progressed& progressed, std::uint64_t bytes) {
    if (progressed) progressed(bytes);
}

Error write_error(const DatError& error) { return Error(error).context("Failed to write QVA file"); }

Result<> write_in_turn(QvaStreamWriter& stream, std::string_view label, const std::vector<PackItem>& items,
                       const Progressed& progressed) {
    // One reused buffer: holding every file until the end costs more in fresh memory than the packing.
    std::vector<std::uint8_t> buffer;
    for (const auto& item : items) {
        auto bytes = read_whole_file_into(item.path, buffer);
        if (!bytes) return std::unexpected(std::move(bytes.error()));
        report(progressed, bytes->size());
        if (auto added = stream.write_entry(label, item.id, item.type, *bytes, false); !added)
            return std::unexpected(write_error(added.error()));
    }
    return {};
}

// Items are handed out in order; item i may start only once item i - window has been written, so the
// slot it takes, i % window, is free, and memory stays within `window` files and frames. The writer
// sleeps until half the window is ready in order, so that it costs one wake-up per batch rather than
// one per item.
class Pipeline {
public:
    Pipeline(const std::vector<PackItem>& items, std::size_t window)
        : items_(items), slots_(window), batch_(std::max<std::size_t>(1, window / 2)) {}

    // Reads and compresses items with `compressor` until none is left or the writer stops.
    void work(QvaPayloadCompressor compressor) {
        while (true) {
            std::size_t i = 0;
            {
                std::unique_lock lock(mutex_);
                slot_freed_.wait(lock, [&] { return stop_ || next_ == items_.size() || next_ < written_ + slots_.size(); });
                if (stop_ || next_ == items_.size()) return;
                i = next_++;
            }
            Slot& slot = slots_[i % slots_.size()];
            auto bytes = read_whole_file_into(items_[i].path, slot.buffer);
            if (bytes) compressor.prepare(*bytes, items_[i].type, slot.prepared);
            else slot.error = std::move(bytes.error());
            bool batch_ready = false;
            {
                const std::lock_guard lock(mutex_);
                slot.ready = true;
                batch_ready = batch_is_ready();
            }
            if (batch_ready) batch_ready_.notify_one();
        }
    }

    Result<> write(QvaStreamWriter& stream, std::string_view label, const Progressed& progressed) {
        for (std::size_t i = 0; i < items_.size();) {
            std::size_t end = 0;
            {
                std::unique_lock lock(mutex_);
                batch_ready_.wait(lock, [&] { return batch_is_ready(); });
                end = i + ready_run();
            }
            for (; i < end; ++i) {
                Slot& slot = slots_[i % slots_.size()];
                if (slot.error) return std::unexpected(std::move(*slot.error));
                report(progressed, slot.prepared.payload.size());
                if (auto added = stream.write_prepared(label, items_[i].id, items_[i].type, slot.prepared, false); !added)
                    return std::unexpected(write_error(added.error()));
                {
                    const std::lock_guard lock(mutex_);
                    slot.ready = false;
                    ++written_;
                }
                // One freed slot lets exactly one more item start.
                slot_freed_.notify_one();
            }
        }
        return {};
    }

    void stop() {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        slot_freed_.notify_all();
    }

private:
    struct Slot {
        std::vector<std::uint8_t> buffer;
        PreparedPayload prepared;
        std::optional<Error> error;
        bool ready = false;
    };

    // With the mutex held: how many items from the next to write on are ready.
    std::size_t ready_run() const {
        std::size_t run = 0;
        while (run < slots_.size() && written_ + run < items_.size() && slots_[(written_ + run) % slots_.size()].ready) ++run;
        return run;
    }

    // With the mutex held: whether the writer has a batch to write, or the last items.
    bool batch_is_ready() const { return ready_run() >= std::min(batch_, items_.size() - written_); }

    const std::vector<PackItem>& items_;
    std::vector<Slot> slots_;
    std::size_t batch_;
    std::mutex mutex_;
    std::condition_variable batch_ready_;  // the writer waits for a batch
    std::condition_variable slot_freed_;  // workers wait for room in the window
    std::size_t next_ = 0;
    std::size_t written_ = 0;
    bool stop_ = false;
};

}  // namespace

Result<> write_pack_entries(QvaStreamWriter& stream, bool compress, std::string_view label,
                            const std::vector<PackItem>& items, unsigned jobs, const Progressed& progressed) {
    // Without compression there is nothing to share out: the work is reading and writing.
    if (!compress || jobs <= 1 || items.size() <= 1) return write_in_turn(stream, label, items, progressed);

    // More workers than files would only wait, and a count far beyond any machine's (a caller's
    // mistake) must not exhaust memory or threads before the first file is read.
    constexpr std::size_t max_workers = 256;
    jobs = static_cast<unsigned>(std::min({std::size_t{jobs}, items.size(), max_workers}));
    constexpr std::size_t slots_per_worker = 8;
    Pipeline pipeline(items, std::size_t{jobs} * slots_per_worker);
    std::vector<std::jthread> workers;
    try {
        for (unsigned k = 0; k < jobs; ++k) workers.emplace_back([&pipeline, compressor = stream.payload_compressor()]() mutable {
                pipeline.work(std::move(compressor));
            });
    } catch (const std::system_error& error) {
        pipeline.stop();
        return std::unexpected(Error(error.code().message()).context("Failed to start the packing threads"));
    }
    auto written = pipeline.write(stream, label, progressed);
    pipeline.stop();
    return written;  // the workers are joined as `workers` goes out of scope
}

}  // namespace quorvel
