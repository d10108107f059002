// The entries of a packed directory: read and compressed by several threads, written in order by the calling one.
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
// slot it takes, i % window, is free, and memory stays within `window` files and frames. The calling
// thread is one of the workers and the only writer: between files it writes whatever is ready in
// order, so that with N jobs there are N threads for N cores, and it sleeps only when it has neither
// a file to prepare nor one to write.
class Pipeline {
public:
    Pipeline(const std::vector<PackItem>& items, std::size_t window) : items_(items), slots_(window) {}

    // A helper thread: prepares items until none is left or the writer stops.
    void work(QvaPayloadCompressor compressor) {
        while (const auto i = claim(true)) prepare(*i, compressor);
    }

    // The calling thread: writes every item in order, preparing items itself whenever none is ready.
    Result<> write(QvaStreamWriter& stream, std::string_view label, const Progressed& progressed) {
        QvaPayloadCompressor compressor = stream.payload_compressor();
        for (std::size_t i = 0; i < items_.size();) {
            const std::size_t end = i + ready_run();
            if (end == i) {
                if (const auto item = claim(false)) prepare(*item, compressor);
                else wait_for_next();
                continue;
            }
            for (; i < end; ++i) {
                Slot& slot = slots_[i % slots_.size()];
                if (slot.error) return std::unexpected(std::move(*slot.error));
                report(progressed, slot.prepared.payload.size());
                if (auto added = stream.write_prepared(label, items_[i].id, items_[i].type, slot.prepared, false); !added)
                    return std::unexpected(write_error(added.error()));
            }
            free_slots(end);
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

    // The next item to prepare; none when all are taken, the writer has stopped, or the window is
    // full and `wait` is false.
    std::optional<std::size_t> claim(bool wait) {
        std::unique_lock lock(mutex_);
        const auto finished = [&] { return stop_ || next_ == items_.size(); };
        const auto has_room = [&] { return next_ < written_ + slots_.size(); };
        if (wait) slot_freed_.wait(lock, [&] { return finished() || has_room(); });
        if (finished() || !has_room()) return std::nullopt;
        return next_++;
    }

    void prepare(std::size_t i, QvaPayloadCompressor& compressor) {
        Slot& slot = slots_[i % slots_.size()];
        auto bytes = read_whole_file_into(items_[i].path, slot.buffer);
        if (bytes) compressor.prepare(*bytes, items_[i].type, slot.prepared);
        else slot.error = std::move(bytes.error());
        bool wanted = false;
        {
            const std::lock_guard lock(mutex_);
            slot.ready = true;
            wanted = i == written_ && writer_waits_;
        }
        if (wanted) next_ready_.notify_one();
    }

    // How many items from the next to write on are ready.
    std::size_t ready_run() {
        const std::lock_guard lock(mutex_);
        std::size_t run = 0;
        while (run < slots_.size() && written_ + run < items_.size() && slots_[(written_ + run) % slots_.size()].ready) ++run;
        return run;
    }

    void wait_for_next() {
        std::unique_lock lock(mutex_);
        writer_waits_ = true;
        next_ready_.wait(lock, [&] { return slots_[written_ % slots_.size()].ready; });
        writer_waits_ = false;
    }

    // Marks the items before `end` written, making room for as many more.
    void free_slots(std::size_t end) {
        {
            const std::lock_guard lock(mutex_);
            for (; written_ < end; ++written_) slots_[written_ % slots_.size()].ready = false;
        }
        slot_freed_.notify_all();
    }

    const std::vector<PackItem>& items_;
    std::vector<Slot> slots_;
    std::mutex mutex_;
    std::condition_variable next_ready_;  // the writer waits for the next item in order
    std::condition_variable slot_freed_;  // helpers wait for room in the window
    std::size_t next_ = 0;
    std::size_t written_ = 0;
    bool writer_waits_ = false;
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
    std::vector<std::jthread> helpers;
    try {
        for (unsigned k = 1; k < jobs; ++k) helpers.emplace_back([&pipeline, compressor = stream.payload_compressor()]() mutable {
                pipeline.work(std::move(compressor));
            });
    } catch (const std::system_error& error) {
        pipeline.stop();
        return std::unexpected(Error(error.code().message()).context("Failed to start the packing threads"));
    }
    auto written = pipeline.write(stream, label, progressed);
    pipeline.stop();
    return written;  // the helpers are joined as `helpers` goes out of scope
}

}  // namespace quorvel
