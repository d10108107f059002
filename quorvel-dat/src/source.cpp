// The entry front over a DAT database or a QVA reader: walks, lookups and reads.
#include "quorvel/dat/source.hpp"

#include <algorithm>
#include <utility>
#include <tuple>

#include <fmt/format.h>

#include "quorvel/dat/utils/lrs.hpp"

namespace quorvel {

// only_id is passed on to DatDatabase::open unchanged, and an open failure is returned as it is.
DatResult<Source> Source::open_dat(const std::filesystem::path& path, std::optional<std::uint32_t> only_id) {
    auto database = DatDatabase::open(path, only_id);
    if (!database) return std::unexpected(std::move(database.error()));
    return Source(std::move(*database));
}

DatResult<Source> Source::open_qva(const std::filesystem::path& path) {
    auto reader = QvaReader::open(path);
    if (!reader) return std::unexpected(std::move(reader.error()));
    return Source(std::move(*reader));
}

// A namespaced entry prints as label:ID, any other as the bare ID, with the ID as eight uppercase
// hex digits; for example id 0x1A in namespace x gives x:0000001A.
std::string entry_label(const SourceEntry& entry) {
    if (entry.namespace_) return fmt::format("{}:{:08X}", entry.namespace_->as_str(), entry.id);
    return fmt::format("{:08X}", entry.id);
}

// A DAT source counts its directory. An archive source takes the count from its header without
// walking the index.
std::uint64_t Source::entry_count() const {
    if (const auto* database = dat()) return database->entries().size();
    return qva()->header().entry_count;
}

std::vector<std::uint32_t> Source::dat_offset_order() const {
    // Sorting compact keys and reaching each entry by its position beats sorting the entries, for
    // directories of hundreds of thousands of entries.
    const auto& entries = dat()->entries();
    std::vector<std::pair<std::uint64_t, std::uint32_t>> keyed;
    keyed.reserve(entries.size());
    std::uint32_t position = 0;
    // The offset goes in the high 32 bits and the id in the low 32, so one integer sort orders by
    // offset and then by id; for example offset 0x400 with id 5 becomes 0x0000040000000005. The
    // paired value is the entry's directory position, which dat_entry_at takes back.
    for (const auto& entry : entries) keyed.emplace_back((std::uint64_t{entry.offset} << 32) | entry.id, position++);
    std::sort(keyed.begin(), keyed.end());
    std::vector<std::uint32_t> positions;
    positions.reserve(entries.size());
    for (const auto& [key, at] : keyed) positions.push_back(at);
    return positions;
}

// The directory records one size, so stored_size repeats it, and compression is judged from the
// entry itself. The file type depends on the database's kind.
SourceEntry Source::dat_entry(const DatFileEntry& entry) const {
    return SourceEntry{.namespace_ = std::nullopt,
                       .id = entry.id,
                       .type = static_cast<std::uint32_t>(entry.file_type_in_dat(dat()->kind())),
                       .size = entry.size,
                       .stored_size = entry.size,
                       .offset = entry.offset,
                       .flags = entry.bit_flags,
                       .compressed = entry.is_compressed()};
}

SourceEntry Source::dat_entry_at(std::uint32_t position) const {
    // position is an index into the directory's iteration order: either a value from
    // dat_offset_order or the walk's own counter in id order.
    return dat_entry(dat()->entries().begin()[position]);
}

// With no namespace the whole index is walked. With one, only its span is walked, and a namespace
// the archive lacks gives an empty range.
Source::IndexRange Source::qva_range(const EntryWalk& walk) const {
    const QvaReader& reader = *qva();
    if (!walk.namespace_) return {0, reader.header().entry_count};
    const auto& spans = reader.spans();
    const auto span = std::find_if(spans.begin(), spans.end(), [&](const auto& s) { return s.namespace_ == *walk.namespace_; });
    if (span == spans.end()) return {};
    return {span->start_index, span->start_index + span->entry_count};
}

SourceEntry Source::entry_of(const QvaEntry& entry, const ResourceNamespace& ns) {
    SourceEntry out{.namespace_ = ns};
    set_record_fields(out, entry);
    return out;
}

// Rebuilds the archive record that the reader's read calls take from a SourceEntry; flags are
// narrowed to 8 bits and the namespace is copied only when present.
QvaEntry Source::qva_record(const SourceEntry& entry) {
    QvaEntry record{.file_id = entry.id,
                    .type_id = entry.type,
                    .offset = entry.offset,
                    .size = entry.size,
                    .comp_size = entry.stored_size,
                    .flags = static_cast<std::uint8_t>(entry.flags),
                    .storage_id = entry.dictionary};
    if (entry.namespace_) record.namespace_ = entry.namespace_->bytes();
    return record;
}

// Collects every selected entry in the walk's range, then sorts by offset, namespace and id, so
// entries sharing an offset still come in a fixed order. The whole selection is held in memory at
// once.
DatResult<std::vector<SourceEntry>> Source::qva_entries_by_offset(const EntryWalk& walk) const {
    std::vector<SourceEntry> selected;
    QvaRecordBuffer buffer;
    auto collected = for_each_qva_entry(
        [&](const SourceEntry& entry) -> DatResult<void> {
            selected.push_back(entry);
            return {};
        },
        walk, qva_range(walk), buffer);
    if (!collected) return std::unexpected(std::move(collected.error()));
    std::sort(selected.begin(), selected.end(), [](const SourceEntry& a, const SourceEntry& b) {
        return std::tie(a.offset, a.namespace_, a.id) < std::tie(b.offset, b.namespace_, b.id);
    });
    return selected;
}

// A DAT source has no namespaces and gives none. A given label is validated but not checked
// against the archive. With no label, a single-namespace archive uses that namespace, an archive
// with several fails, and an empty one gives none.
DatResult<std::optional<ResourceNamespace>> Source::lookup_namespace(const std::optional<std::string>& label) const {
    const auto* reader = qva();
    if (!reader) return std::nullopt;
    if (label) {
        auto ns = ResourceNamespace::create(*label);
        if (!ns) return std::unexpected(std::move(ns.error()));
        return std::optional(*ns);
    }
    const auto& spans = reader->spans();
    if (spans.size() > 1) return std::unexpected(multiple_namespaces_error(reader->header().version));
    if (spans.empty()) return std::nullopt;
    return std::optional(spans.front().namespace_);
}

// Always false for a DAT source.
bool Source::holds_namespace(const ResourceNamespace& ns) const {
    const auto* reader = qva();
    return reader && std::ranges::any_of(reader->spans(), [&](const auto& span) { return span.namespace_ == ns; });
}

namespace {

// The archive record with `id` in the namespace lookups under `label` search.
DatResult<QvaEntry> find_record(const Source& source, const std::optional<std::string>& label, std::uint32_t id) {
    auto ns = source.lookup_namespace(label);
    if (!ns) return std::unexpected(std::move(ns.error()));
    // With no namespace to search, as in an empty archive, the lookup reports this id as not
    // found.
    if (!*ns) return std::unexpected(DatError::not_found(id));
    return source.qva()->find_entry_with_namespace_id(**ns, id);
}

}  // namespace

// A DAT lookup ignores label. An archive lookup finds the record, then decodes its stored
// namespace, and that decoding can fail on its own.
DatResult<SourceEntry> Source::find(const std::optional<std::string>& label, std::uint32_t id) const {
    if (const auto* database = dat()) {
        const auto found = database->entries().find(id);
        if (found == database->entries().end()) return std::unexpected(DatError::not_found(id));
        return dat_entry(*found);
    }
    auto record = find_record(*this, label, id);
    if (!record) return std::unexpected(std::move(record.error()));
    auto ns = record->namespace_id();
    if (!ns) return std::unexpected(std::move(ns.error()));
    return entry_of(*record, *ns);
}

DatResult<std::vector<std::uint8_t>> Source::read_file(const std::optional<std::string>& label, std::uint32_t id) const {
    if (const auto* database = dat()) return database->get_file(id);
    auto record = find_record(*this, label, id);
    if (!record) return std::unexpected(std::move(record.error()));
    return qva()->read_entry_data(*record);
}

// Archive entries come back from the reader. A DAT entry's stored bytes are decompressed only when
// the entry is marked compressed, and a read failure passes through unchanged.
DatResult<std::vector<std::uint8_t>> Source::read(const SourceEntry& entry) const {
    if (const auto* reader = qva()) return reader->read_entry_data(qva_record(entry));
    auto stored = read_stored(entry);
    if (!stored || !entry.compressed) return stored;
    return decompress_lrs(*stored);
}

DatResult<std::vector<std::uint8_t>> Source::read_head(const SourceEntry& entry, std::size_t n) const {
    if (const auto* reader = qva()) return reader->read_entry_head(qva_record(entry), n);
    // Every token of the LZ stream gives at least one byte and takes at most two, so n bytes come from
    // at most the size word, n tokens and a flag byte for every eight of them.
    const std::uint64_t needed = entry.compressed ? 4 + 2 * std::uint64_t{n} + n / 8 + 1 : n;
    const auto length = static_cast<std::uint32_t>(std::min<std::uint64_t>(entry.stored_size, needed));
    auto stored = dat()->read_file_data(static_cast<std::uint32_t>(entry.offset), length);
    if (!stored || !entry.compressed) return stored;
    auto head = decompress_lrs(*stored);
    // A cut stream may decode to more than n bytes, so the result is trimmed to at most n.
    head.resize(std::min(head.size(), n));
    return head;
}

DatResult<std::vector<std::uint8_t>> Source::read_stored(const SourceEntry& entry) const {
    if (const auto* reader = qva()) return reader->read_entry_stored(qva_record(entry));
    // A DAT entry's offset is a 32-bit field, so this narrowing keeps it.
    return dat()->read_file_data(static_cast<std::uint32_t>(entry.offset), entry.stored_size);
}

DatResult<std::uint32_t> Source::decoded_size(const SourceEntry& entry) const {
    // When records_size accepts the entry, its size field is the answer. Otherwise the decoded
    // size is the little-endian word at the start of the stored DAT bytes.
    if (records_size(entry)) return entry.size;
    // The decoder returns a stored form too short for its prefix as it is.
    if (entry.stored_size < 4) return entry.stored_size;
    auto prefix = dat()->read_file_data(static_cast<std::uint32_t>(entry.offset), 4);
    if (!prefix) return std::unexpected(std::move(prefix.error()));
    return load_le<std::uint32_t>(prefix->data());
}

// Sets up one of three walks: a DAT directory by position in id or offset order, an archive in
// offset order from a presorted list, or an archive in index order over qva_range, read in
// windows. In each case end_ bounds position_.
DatResult<EntryCursor> EntryCursor::create(const Source& source, const EntryWalk& walk) {
    EntryCursor cursor(source, walk);
    if (source.dat()) {
        // In id order dat_positions_ stays empty, and position_ serves directly as the directory
        // index.
        if (walk.order == EntryOrder::Offset) cursor.dat_positions_ = source.dat_offset_order();
        cursor.end_ = source.dat()->entries().size();
    } else if (walk.order == EntryOrder::Offset) {
        auto selected = source.qva_entries_by_offset(walk);
        if (!selected) return std::unexpected(std::move(selected.error()));
        cursor.by_offset_ = std::move(*selected);
        cursor.end_ = cursor.by_offset_.size();
    } else {
        const auto range = source.qva_range(walk);
        cursor.position_ = range.first;
        cursor.end_ = range.end;
    }
    return cursor;
}

// Returns at most limit entries per window. An empty batch with success means the walk is done,
// because the loop only ends with nothing when position_ has reached end_.
DatResult<void> EntryCursor::next(std::vector<SourceEntry>& batch, std::size_t limit) {
    batch.clear();
    // A failure held back by the previous call is returned now, once, with an empty batch.
    if (failure_) {
        auto failed = std::unexpected(std::move(*failure_));
        failure_.reset();
        return failed;
    }
    // A window of an archive's index may hold only skipped records, so windows are read until one gives
    // an entry.
    while (batch.empty() && position_ < end_) {
        // A limit of 0 is treated as 1 so each window moves forward; for example position 10, end
        // 12 and limit 5 give a stop of 12.
        const std::size_t stop = position_ + std::min(std::max<std::size_t>(limit, 1), end_ - position_);
        if (source_->dat()) {
            for (; position_ < stop; ++position_)
                batch.push_back(source_->dat_entry_at(
                    walk_.order == EntryOrder::Id ? static_cast<std::uint32_t>(position_) : dat_positions_[position_]));
        } else if (walk_.order == EntryOrder::Offset) {
            batch.assign(by_offset_.begin() + std::ptrdiff_t(position_), by_offset_.begin() + std::ptrdiff_t(stop));
            position_ = stop;
        } else {
            auto read = source_->for_each_qva_entry(
                [&](const SourceEntry& entry) -> DatResult<void> {
                    batch.push_back(entry);
                    return {};
                },
                walk_, {static_cast<std::uint32_t>(position_), static_cast<std::uint32_t>(stop)}, index_buffer_);
            if (read) {
                position_ = stop;
                continue;
            }
            // Any index read failure ends the walk, so no later window is tried.
            position_ = end_;
            // The entries before the failure come first, the failure with the next call.
            if (batch.empty()) return read;
            failure_ = std::move(read.error());
        }
    }
    return {};
}

}  // namespace quorvel
