// Visits the records of a QVA index in order, reading them in bounded chunks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "quorvel/dat/archive/qva_reader.hpp"

namespace quorvel {

/// What a walk does with an index record that cannot be read (the file has shrunk since it was
/// opened) or, where the walk names each record's namespace, whose namespace bytes are not a label.
enum class DamagedRecord { Fail, Skip };

/// Calls `visit(std::span<const std::uint8_t, QvaEntry::record_size>)` with the stored bytes of each
/// index record from position `first` up to `end` in order, for walks that need only some fields of
/// each; `visit` returns an empty DatResult<void> to go on or an error to stop. Fails with the first
/// error of `visit`, or of reading a record unless such records are skipped; every readable record
/// before the failure has been visited. Reads the index in chunks through `buffer`, so it holds and
/// allocates one chunk (and one index block) whatever the index's length, and touches each index byte
/// once; a walk continued in pieces with the same buffer decompresses each index block once.
template <class Visit>
DatResult<void> for_each_index_record_between(const QvaReader& reader, std::uint32_t first, std::uint32_t end,
                                              QvaRecordBuffer& buffer, Visit&& visit,
                                              DamagedRecord unreadable = DamagedRecord::Fail) {
    constexpr std::uint32_t chunk = 4096;
    constexpr std::size_t size = QvaEntry::record_size;
    for (; first < end; first += std::min(chunk, end - first)) {
        const std::uint32_t count = std::min(chunk, end - first);
        auto records = reader.read_records_at(first, count, buffer);
        if (!records) {
            // Record by record, so that every readable record is still visited.
            for (std::uint32_t i = first; i < first + count; ++i) {
                auto record = reader.read_records_at(i, 1, buffer);
                if (!record && unreadable == DamagedRecord::Skip) continue;
                if (!record) return std::unexpected(std::move(record.error()));
                if (record->size() < size) continue;  // beyond the index, where no record stands
                if (auto step = visit(record->template first<size>()); !step) return step;
            }
            continue;
        }
        const std::uint8_t* const end_of_chunk = records->data() + records->size();
        for (const std::uint8_t* p = records->data(); p != end_of_chunk; p += size)
            if (auto step = visit(std::span<const std::uint8_t, size>(p, size)); !step) return step;
    }
    return {};
}

/// for_each_index_record_between, with each record decoded for `visit(const QvaEntry&)`.
template <class Visit>
DatResult<void> for_each_index_entry_between(const QvaReader& reader, std::uint32_t first, std::uint32_t end,
                                             Visit&& visit, DamagedRecord unreadable = DamagedRecord::Fail) {
    QvaRecordBuffer buffer;
    return for_each_index_record_between(
        reader, first, end, buffer,
        [&](std::span<const std::uint8_t, QvaEntry::record_size> record) { return visit(QvaEntry::decode(record)); },
        unreadable);
}

/// for_each_index_record_between over the whole index.
template <class Visit>
DatResult<void> for_each_index_record(const QvaReader& reader, Visit&& visit,
                                      DamagedRecord unreadable = DamagedRecord::Fail) {
    QvaRecordBuffer buffer;
    return for_each_index_record_between(reader, 0, reader.header().entry_count, buffer, visit, unreadable);
}

/// for_each_index_entry_between over the whole index.
template <class Visit>
DatResult<void> for_each_index_entry(const QvaReader& reader, Visit&& visit,
                                     DamagedRecord unreadable = DamagedRecord::Fail) {
    return for_each_index_entry_between(reader, 0, reader.header().entry_count, visit, unreadable);
}

/// for_each_index_entry_between over the records of one namespace.
template <class Visit>
DatResult<void> for_each_span_entry(const QvaReader& reader, const NamespaceSpan& span, Visit&& visit,
                                    DamagedRecord unreadable = DamagedRecord::Fail) {
    return for_each_index_entry_between(reader, span.start_index, span.start_index + span.entry_count, visit,
                                        unreadable);
}

/// How many index records state each namespace, in ascending namespace order; the records' own view,
/// which the namespace metadata only summarises. Fails with Io when a record cannot be read and
/// InvalidNamespace when one states no valid label.
DatResult<std::vector<std::pair<ResourceNamespace, std::uint64_t>>> count_stated_namespaces(const QvaReader& reader);

}  // namespace quorvel
