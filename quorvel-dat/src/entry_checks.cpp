// Integrity checks: what each record states, checked while walking, and every entry's bytes read and
// decompressed, a batch at a time.
#include "quorvel/dat/entry_checks.hpp"

#include <algorithm>
#include <optional>
#include <span>
#include <utility>

#include <fmt/format.h>

#include "quorvel/common/byte_cursor.hpp"
#include "quorvel/dat/archive/qva_index_walk.hpp"
#include "quorvel/dat/utils/lrs.hpp"
#include "quorvel/dat/utils/quote_path.hpp"
#include "quorvel/dat/utils/scratch_bytes.hpp"

namespace quorvel {

namespace {

template <class... Args>
void add_problem(EntryProblems& report, fmt::format_string<Args...> format, Args&&... args) {
    report.problems.push_back(fmt::format(format, std::forward<Args>(args)...));
}

void check_dat_entry(const Source& source, EntryProblems& report) {
    const SourceEntry& entry = report.entry;
    const std::uint64_t file_length = source.dat()->file_length();
    if (entry.stored_size > file_length) {
        add_problem(report, "declared size of {} bytes exceeds the file's length of {} bytes", entry.stored_size,
                    file_length);
        return;
    }
    auto stored = source.read_stored(entry);
    if (!stored) {
        add_problem(report, "block chain at offset 0x{:08X} cannot be read: {}", entry.offset, stored.error().message());
        return;
    }
    report.bytes = stored->size();
    if (!entry.compressed) return;
    if (stored->size() < 4) {
        add_problem(report, "compressed entry of {} bytes lacks its 4-byte size prefix", stored->size());
        report.bytes = 0;
        return;
    }
    const auto declared = load_le<std::uint32_t>(stored->data());
    // Reads stop at the declared size, so a stream that goes on past it reads as a whole entry.
    const LrsStream stream = decode_lrs_stream(*stored);
    if (stream.length > declared)
        add_problem(report, "LZ stream holds {} more bytes after its declared size of {}", stream.length - declared,
                    declared);
    else if (stream.bytes.size() != declared)
        add_problem(report, "decompresses to {} bytes, its size prefix declares {}", stream.bytes.size(), declared);
    report.bytes = stream.bytes.size();
}

void check_qva_stored(const Source& source, std::span<const std::uint8_t> stored, EntryProblems& report) {
    const SourceEntry& entry = report.entry;
    if (!entry.compressed) {
        report.bytes = stored.size();
        return;
    }
    const auto dictionary = source.qva()->dictionary_for(Source::qva_record(entry), stored);
    if (!dictionary) {
        add_problem(report, "dictionary cannot be used: {}", dictionary.error().message());
        return;
    }
    const auto data = decompress_zstd(stored, entry.size, *dictionary);
    if (!data) {
        add_problem(report, "zstd frame does not decompress within its recorded size of {} bytes", entry.size);
        return;
    }
    if (data->size() != entry.size)
        add_problem(report, "decompresses to {} bytes, the index records {}", data->size(), entry.size);
    report.bytes = data->size();
}

// Where an archive's writer puts every payload: between the header and the namespace metadata (the
// reader checked at open that the metadata starts after the header).
struct PayloadArea {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;

    bool holds(const SourceEntry& entry) const {
        return entry.offset >= begin && entry.offset <= end && entry.stored_size <= end - entry.offset;
    }
};

// What an index record states, checked against its range and the record before.
void check_record(const QvaEntry& record, const NamespaceSpan& span, std::optional<std::uint32_t> previous_id,
                  PayloadArea area, EntryProblems& report) {
    // A record stating its range's namespace, a valid one, needs no closer look.
    if (!span.namespace_.has_bytes(record.namespace_)) {
        if (auto ns = record.namespace_id(); !ns)
            add_problem(report, "stored namespace is not valid: {}", ns.error().message());
        else
            add_problem(report, "stored namespace {} differs from its index range's {}", quote_text(ns->as_str()),
                        quote_text(span.namespace_.as_str()));
    }
    // Lookups search each namespace's range by binary search, which needs ascending ids.
    if (previous_id && record.file_id == *previous_id)
        add_problem(report, "id occurs more than once in the namespace");
    else if (previous_id && record.file_id < *previous_id)
        add_problem(report, "id is out of order after {:08X}", *previous_id);
    const SourceEntry& entry = report.entry;
    if (!area.holds(entry))
        add_problem(report, "stored range of {} bytes at offset {} lies outside the payload area {}..{}",
                    entry.stored_size, entry.offset, area.begin, area.end);
    else if (!entry.compressed && entry.size != entry.stored_size)
        add_problem(report, "uncompressed entry stores {} bytes but records a size of {}", entry.stored_size,
                    entry.size);
}

}  // namespace

std::vector<std::string> input_problems(const Source& source) {
    const DatDatabase* database = source.dat();
    if (!database || database->header().file_size <= database->file_length()) return {};
    return {fmt::format("file size of {} bytes exceeds the file's length of {} bytes", database->header().file_size,
                        database->file_length())};
}

// Gathers the batches of a walk: a DAT file's a fixed number of entries each, an archive's as many as
// one bounded read covers.
class CheckWalk {
public:
    explicit CheckWalk(const std::function<DatResult<void>(CheckBatch&&)>& visit) : visit_(visit) {}

    DatResult<void> dat(const Source& source) {
        // A DAT walk fails in no way of its own, only when `visit` does.
        auto walked = source.for_each_entry(
            [&](const SourceEntry& entry) -> DatResult<void> {
                if (batch_.entries_.size() >= dat_batch)
                    if (auto step = hand_on(); !step) return step;
                // One allocation per batch rather than the vector's doublings.
                if (batch_.entries_.empty()) batch_.entries_.reserve(dat_batch);
                batch_.entries_.push_back({entry, {}, 0});
                return {};
            },
            {.order = EntryOrder::Offset});
        if (!walked) return walked;
        return end();
    }

    DatResult<void> qva(const QvaReader& reader) {
        const QvaHeader& header = reader.header();
        const PayloadArea area{QvaHeader::record_size, header.index_offset - header.metadata_size};
        for (const NamespaceSpan& span : reader.spans()) {
            std::optional<std::uint32_t> previous_id;
            auto walked = for_each_span_entry(reader, span, [&](const QvaEntry& record) -> DatResult<void> {
                EntryProblems report{Source::entry_of(record, span.namespace_), {}, 0};
                check_record(record, span, previous_id, area, report);
                previous_id = record.file_id;
                const bool in_area = area.holds(report.entry);
                if (!admits(report.entry, in_area))
                    if (auto step = hand_on(); !step) return step;
                add(std::move(report), in_area);
                return {};
            });
            if (!walked) {
                // The entries before an unreadable record are handed on before its error.
                if (stopped_) return walked;
                if (auto ended = end(); !ended) return ended;
                return walked;
            }
        }
        return end();
    }

private:
    static constexpr std::size_t dat_batch = 32;
    static constexpr std::uint64_t max_bytes = 512 * 1024;
    static constexpr std::size_t max_entries = 2048;

    // Whether `entry` may join the batch; one outside the payload area always may, as it adds nothing
    // to read.
    bool admits(const SourceEntry& entry, bool in_area) const {
        if (batch_.entries_.size() >= max_entries) return false;
        if (!in_area || !batch_.reading_) return true;
        return entry.offset >= batch_.offset_ && entry.offset + entry.stored_size - batch_.offset_ <= max_bytes;
    }

    void add(EntryProblems&& report, bool in_area) {
        const SourceEntry& entry = report.entry;
        if (in_area && !batch_.reading_) {
            batch_.reading_ = true;
            batch_.offset_ = entry.offset;
        }
        if (in_area) batch_.length_ = std::max(batch_.length_, entry.offset + entry.stored_size - batch_.offset_);
        batch_.entries_.push_back(std::move(report));
    }

    DatResult<void> hand_on() {
        auto step = visit_(std::exchange(batch_, {}));
        stopped_ = !step;
        return step;
    }

    DatResult<void> end() { return batch_.entries_.empty() ? DatResult<void>{} : hand_on(); }

    const std::function<DatResult<void>(CheckBatch&&)>& visit_;
    CheckBatch batch_;
    // `visit` failed, and the walk ends with its error.
    bool stopped_ = false;
};

std::vector<EntryProblems> CheckBatch::check(const Source& source) && {
    if (source.dat()) {
        for (EntryProblems& report : entries_) check_dat_entry(source, report);
        return std::move(entries_);
    }
    if (!reading_) return std::move(entries_);
    // Kept by each thread from batch to batch: a fresh buffer of this size would be mapped and
    // faulted in anew every time.
    thread_local ScratchBytes bytes;
    const auto read = source.qva()->read_range_into(offset_, length_, bytes);
    for (EntryProblems& report : entries_) {
        const SourceEntry& entry = report.entry;
        // Only entries in the payload area lie within the range read.
        const bool covered = entry.offset >= offset_ && entry.offset - offset_ <= length_ &&
                             entry.stored_size <= length_ - (entry.offset - offset_);
        if (!covered) continue;
        if (read) {
            check_qva_stored(source, std::span(bytes).subspan(entry.offset - offset_, entry.stored_size), report);
            continue;
        }
        // Each entry is read again alone, so that its problem names what failed for it.
        auto stored = source.read_stored(entry);
        if (!stored) add_problem(report, "stored bytes cannot be read: {}", stored.error().message());
        else check_qva_stored(source, *stored, report);
    }
    return std::move(entries_);
}

DatResult<void> for_each_check_batch(const Source& source, const std::function<DatResult<void>(CheckBatch&&)>& visit) {
    CheckWalk walk(visit);
    if (source.dat()) return walk.dat(source);
    return walk.qva(*source.qva());
}

}  // namespace quorvel
