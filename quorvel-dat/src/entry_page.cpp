// A page of a listing: an archive's index records read from the page's position; a DAT file's
// directory, already in memory, walked up to it.
#include "quorvel/dat/entry_page.hpp"

#include <algorithm>

#include "quorvel/dat/archive/qva_index_walk.hpp"

namespace quorvel {

namespace {

struct IndexRange {
    std::uint32_t first = 0;
    std::uint32_t end = 0;
};

// The positions the id-ordered walk covers, as Source chooses them.
IndexRange index_range(const QvaReader& reader, const std::optional<ResourceNamespace>& namespace_) {
    if (!namespace_) return {0, reader.header().entry_count};
    for (const auto& span : reader.spans())
        if (span.namespace_ == *namespace_) return {span.start_index, span.start_index + span.entry_count};
    return {};
}

DatResult<std::vector<SourceEntry>> dat_page(const Source& source, std::uint64_t first, std::size_t count) {
    std::vector<SourceEntry> page;
    std::uint64_t position = 0;
    // Stops the walk once the page is full; never reported.
    const DatError full = DatError::other("page full");
    auto walked = source.for_each_entry([&](const SourceEntry& entry) -> DatResult<void> {
        if (page.size() == count) return std::unexpected(full);
        if (position++ >= first) page.push_back(entry);
        return {};
    });
    if (!walked && page.size() != count) return std::unexpected(std::move(walked.error()));
    return page;
}

DatResult<std::vector<SourceEntry>> qva_page(const Source& source, const std::optional<ResourceNamespace>& namespace_,
                                             std::uint64_t first, std::size_t count) {
    const QvaReader& reader = *source.qva();
    const IndexRange range = index_range(reader, namespace_);
    std::vector<SourceEntry> page;
    if (first >= range.end - range.first || count == 0) return page;
    const auto start = static_cast<std::uint32_t>(range.first + first);
    const auto end = static_cast<std::uint32_t>(std::min<std::uint64_t>(range.end, std::uint64_t{start} + count));
    QvaRecordBuffer buffer;
    // Named as Source names them: by the walked namespace, or by the namespace each record states.
    auto walked = for_each_index_record_between(
        reader, start, end, buffer, [&](std::span<const std::uint8_t, QvaEntry::record_size> record) -> DatResult<void> {
            const QvaEntry decoded = QvaEntry::decode(record);
            if (namespace_) {
                page.push_back(Source::entry_of(decoded, *namespace_));
                return {};
            }
            auto stated = ResourceNamespace::from_bytes(record.first<ResourceNamespace::max_len>());
            if (!stated) return std::unexpected(std::move(stated.error()));
            page.push_back(Source::entry_of(decoded, *stated));
            return {};
        });
    if (!walked) return std::unexpected(std::move(walked.error()));
    return page;
}

}  // namespace

std::uint64_t entry_walk_length(const Source& source, const std::optional<ResourceNamespace>& namespace_) {
    if (const auto* database = source.dat()) return database->entries().size();
    const IndexRange range = index_range(*source.qva(), namespace_);
    return range.end - range.first;
}

DatResult<std::vector<SourceEntry>> entry_page(const Source& source, const std::optional<ResourceNamespace>& namespace_,
                                               std::uint64_t first, std::size_t count) {
    if (source.dat()) return dat_page(source, first, count);
    return qva_page(source, namespace_, first, count);
}

}  // namespace quorvel
