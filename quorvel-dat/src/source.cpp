// The entry front over a DAT database or a QVA reader: walks, lookups and reads.
#include "quorvel/dat/source.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <tuple>

#include "quorvel/dat/utils/lrs.hpp"

namespace quorvel {

DatResult<Source> Source::open_dat(const std::filesystem::path& path) {
    auto database = DatDatabase::open(path);
    if (!database) return std::unexpected(std::move(database.error()));
    return Source(std::move(*database));
}

DatResult<Source> Source::open_qva(const std::filesystem::path& path) {
    auto reader = QvaReader::open(path);
    if (!reader) return std::unexpected(std::move(reader.error()));
    return Source(std::move(*reader));
}

std::uint64_t Source::entry_count() const {
    if (const auto* database = dat()) return database->entries().size();
    return qva()->header().entry_count;
}

namespace {

// Sorts 64-bit keys by their bytes from `first_byte` up, least significant byte first, skipping a
// byte that every key shares: a few linear passes, where a comparison sort of hundreds of thousands
// of keys costs several hundred instructions each.
void radix_sort_by_upper_bytes(std::vector<std::uint64_t>& keys, unsigned first_byte) {
    if (keys.size() < 2) return;
    std::array<std::array<std::size_t, 256>, 8> counts{};
    for (const std::uint64_t key : keys)
        for (unsigned b = first_byte; b < 8; ++b) ++counts[b][(key >> (8 * b)) & 0xFF];
    std::vector<std::uint64_t> scratch(keys.size());
    for (unsigned b = first_byte; b < 8; ++b) {
        auto& starts = counts[b];
        if (starts[(keys.front() >> (8 * b)) & 0xFF] == keys.size()) continue;
        std::size_t start = 0;
        for (auto& count : starts) start += std::exchange(count, start);
        for (const std::uint64_t key : keys) scratch[starts[(key >> (8 * b)) & 0xFF]++] = key;
        keys.swap(scratch);
    }
}

}  // namespace

std::vector<std::uint32_t> Source::dat_positions(EntryOrder order) const {
    // Sorting compact keys and reaching each entry by its position beats sorting the entries or
    // looking each id up again, for directories of hundreds of thousands of entries.
    const auto& entries = dat()->entries();
    std::vector<std::uint32_t> positions;
    positions.reserve(entries.size());
    if (order == EntryOrder::Id) {
        // Ids are unique in the directory, so the id above the position is the whole key.
        std::vector<std::uint64_t> keys;
        keys.reserve(entries.size());
        std::uint32_t position = 0;
        for (const auto& [id, entry] : entries) keys.push_back((std::uint64_t{id} << 32) | position++);
        radix_sort_by_upper_bytes(keys, 4);
        for (const std::uint64_t key : keys) positions.push_back(static_cast<std::uint32_t>(key));
        return positions;
    }
    std::vector<std::pair<std::uint64_t, std::uint32_t>> keyed;
    keyed.reserve(entries.size());
    std::uint32_t position = 0;
    for (const auto& [id, entry] : entries) keyed.emplace_back((std::uint64_t{entry.offset} << 32) | id, position++);
    std::sort(keyed.begin(), keyed.end());
    for (const auto& [key, at] : keyed) positions.push_back(at);
    return positions;
}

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
    return dat_entry(dat()->entries().begin()[position].second);
}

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

QvaEntry Source::qva_record(const SourceEntry& entry) {
    QvaEntry record{.file_id = entry.id,
                    .type_id = entry.type,
                    .offset = entry.offset,
                    .size = entry.size,
                    .comp_size = entry.stored_size,
                    .flags = static_cast<std::uint8_t>(entry.flags)};
    if (entry.namespace_) record.namespace_ = entry.namespace_->bytes();
    return record;
}

DatResult<std::vector<SourceEntry>> Source::qva_entries_by_offset(const EntryWalk& walk) const {
    std::vector<SourceEntry> selected;
    auto collected = for_each_qva_entry(
        [&](const SourceEntry& entry) -> DatResult<void> {
            selected.push_back(entry);
            return {};
        },
        walk, qva_range(walk));
    if (!collected) return std::unexpected(std::move(collected.error()));
    std::sort(selected.begin(), selected.end(), [](const SourceEntry& a, const SourceEntry& b) {
        return std::tie(a.offset, a.namespace_, a.id) < std::tie(b.offset, b.namespace_, b.id);
    });
    return selected;
}

DatResult<std::optional<ResourceNamespace>> Source::lookup_namespace(const std::optional<std::string>& label) const {
    const auto* reader = qva();
    if (!reader) return std::nullopt;
    if (label) {
        auto ns = ResourceNamespace::create(*label);
        if (!ns) return std::unexpected(std::move(ns.error()));
        return std::optional(*ns);
    }
    const auto& spans = reader->spans();
    if (spans.size() > 1)
        return std::unexpected(
            DatError::other("QVA v2 archive contains multiple namespaces; explicit namespace lookup is required"));
    if (spans.empty()) return std::nullopt;
    return std::optional(spans.front().namespace_);
}

bool Source::holds_namespace(const ResourceNamespace& ns) const {
    const auto* reader = qva();
    return reader && std::ranges::any_of(reader->spans(), [&](const auto& span) { return span.namespace_ == ns; });
}

namespace {

// The archive record with `id` in the namespace lookups under `label` search.
DatResult<QvaEntry> find_record(const Source& source, const std::optional<std::string>& label, std::uint32_t id) {
    auto ns = source.lookup_namespace(label);
    if (!ns) return std::unexpected(std::move(ns.error()));
    if (!*ns) return std::unexpected(DatError::not_found(id));
    return source.qva()->find_entry_with_namespace_id(**ns, id);
}

}  // namespace

DatResult<SourceEntry> Source::find(const std::optional<std::string>& label, std::uint32_t id) const {
    if (const auto* database = dat()) {
        const auto found = database->entries().find(id);
        if (found == database->entries().end()) return std::unexpected(DatError::not_found(id));
        return dat_entry(found->second);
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

DatResult<std::vector<std::uint8_t>> Source::read(const SourceEntry& entry) const {
    if (const auto* reader = qva()) return reader->read_entry_data(qva_record(entry));
    auto stored = read_stored(entry);
    if (!stored || !entry.compressed) return stored;
    return decompress_lrs(*stored);
}

DatResult<std::vector<std::uint8_t>> Source::read_stored(const SourceEntry& entry) const {
    if (const auto* reader = qva()) return reader->read_entry_stored(qva_record(entry));
    // A DAT entry's offset is a 32-bit field, so this narrowing keeps it.
    return dat()->read_file_data(static_cast<std::uint32_t>(entry.offset), entry.stored_size);
}

DatResult<EntryCursor> EntryCursor::create(const Source& source, const EntryWalk& walk) {
    EntryCursor cursor(source, walk);
    if (source.dat()) {
        cursor.dat_positions_ = source.dat_positions(walk.order);
        cursor.end_ = cursor.dat_positions_.size();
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

DatResult<void> EntryCursor::next(std::vector<SourceEntry>& batch, std::size_t limit) {
    batch.clear();
    if (failure_) {
        auto failed = std::unexpected(std::move(*failure_));
        failure_.reset();
        return failed;
    }
    // A window of an archive's index may hold only skipped records, so windows are read until one gives
    // an entry.
    while (batch.empty() && position_ < end_) {
        const std::size_t stop = position_ + std::min(std::max<std::size_t>(limit, 1), end_ - position_);
        if (source_->dat()) {
            for (; position_ < stop; ++position_) batch.push_back(source_->dat_entry_at(dat_positions_[position_]));
        } else if (walk_.order == EntryOrder::Offset) {
            batch.assign(by_offset_.begin() + std::ptrdiff_t(position_), by_offset_.begin() + std::ptrdiff_t(stop));
            position_ = stop;
        } else {
            auto read = source_->for_each_qva_entry(
                [&](const SourceEntry& entry) -> DatResult<void> {
                    batch.push_back(entry);
                    return {};
                },
                walk_, {static_cast<std::uint32_t>(position_), static_cast<std::uint32_t>(stop)});
            if (read) {
                position_ = stop;
                continue;
            }
            position_ = end_;
            // The entries before the failure come first, the failure with the next call.
            if (batch.empty()) return read;
            failure_ = std::move(read.error());
        }
    }
    return {};
}

}  // namespace quorvel
