// One front over both readers: the entries of a DAT file or a QVA archive as one kind of record, and
// their bytes, so that code above never needs to ask which format it reads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "quorvel/dat/archive/qva_index_walk.hpp"
#include "quorvel/dat/archive/qva_reader.hpp"
#include "quorvel/dat/dat_database.hpp"
#include "quorvel/dat/error.hpp"
#include "quorvel/dat/resource_namespace.hpp"

namespace quorvel {

enum class SourceKind { Dat, Qva };

/// One entry of either kind of input.
struct SourceEntry {
    /// The archive namespace of the entry; none for a DAT file.
    std::optional<ResourceNamespace> namespace_{};
    std::uint32_t id = 0;
    /// The classified type code of a DAT entry; the stored type id of an archive entry.
    std::uint32_t type = 0;
    /// The length after decompression where the format records it (an archive). A DAT file records
    /// only the stored length, so for its entries this equals stored_size; Source::decoded_size gives
    /// the length of a compressed one's bytes.
    std::uint32_t size = 0;
    std::uint32_t stored_size = 0;
    std::uint64_t offset = 0;
    /// The DAT directory's bit flags or the archive record's flags, as stored.
    std::uint32_t flags = 0;
    bool compressed = false;
    /// The archive dictionary a compressed entry's frame needs (1-based); 0 for none and in a DAT file.
    std::uint8_t dictionary = 0;

    bool operator==(const SourceEntry&) const = default;
};

/// "0E000003" for a DAT entry, "eor/portal:0E000003" for an archive entry, as messages name entries.
/// Never fails.
std::string entry_label(const SourceEntry& entry);

enum class EntryOrder {
    /// Ascending id; for an archive its index order, namespace then id.
    Id,
    /// Ascending offset (then namespace and id), so that a large input is read front to back.
    Offset,
};

/// Which entries a walk visits, and how.
struct EntryWalk {
    /// Only the entries of this archive namespace (none at all when the archive lacks it); a DAT file
    /// has no namespaces and ignores it. The entries of one namespace are those of its index range, and
    /// carry its name; a walk over all namespaces names each entry by the namespace its record states.
    std::optional<ResourceNamespace> namespace_{};
    EntryOrder order = EntryOrder::Id;
    /// For an archive: an index record that cannot be read, or whose stated namespace is not a label.
    DamagedRecord damaged = DamagedRecord::Fail;
};

class Source {
public:
    /// Opens a DAT file; fails as DatDatabase::open, and keeps only the entry `only_id` when given.
    static DatResult<Source> open_dat(const std::filesystem::path& path, std::optional<std::uint32_t> only_id = std::nullopt);
    /// Opens a QVA archive; fails as QvaReader::open.
    static DatResult<Source> open_qva(const std::filesystem::path& path);

    SourceKind kind() const { return dat() ? SourceKind::Dat : SourceKind::Qva; }
    /// Distinct ids of a DAT file; the header's entry count of an archive.
    std::uint64_t entry_count() const;

    /// Calls `visit(const SourceEntry&)` for each entry `walk` selects, in its order; `visit` returns an
    /// empty DatResult<void> to go on or an error to stop. Fails with the first error of `visit`, or,
    /// for an archive, of reading the index or validating a stated namespace unless damaged records are
    /// skipped. An id-ordered walk holds one bounded chunk of an archive's index at a time; an
    /// offset-ordered one holds the selected entries.
    template <class Visit>
    DatResult<void> for_each_entry(Visit&& visit, const EntryWalk& walk = {}) const;

    /// For an archive: calls `visit(const ResourceNamespace&, const QvaEntry&)` with the index records
    /// `walk` selects, in index order, each with the namespace that names it; the entries for_each_entry
    /// visits in id order, for walks that need only some of a record's fields. Fails as for_each_entry.
    template <class Visit>
    DatResult<void> for_each_qva_record(Visit&& visit, const EntryWalk& walk = {}) const {
        QvaRecordBuffer buffer;
        return for_each_qva_record_between(visit, walk, qva_range(walk), buffer);
    }

    /// The namespace that lookups under `label` search: none for a DAT file, which ignores the label
    /// entirely; for an archive the named one, or without a label its only one (none when it holds no
    /// namespace). Fails with InvalidNamespace for a malformed label, and with Other when no label is
    /// given and the archive holds several namespaces.
    DatResult<std::optional<ResourceNamespace>> lookup_namespace(const std::optional<std::string>& label) const;
    /// Whether `entry` is of this kind of input: an archive's entries carry a namespace, a DAT file's
    /// none. One of the other kind names its bytes by a position that means nothing here.
    bool is_own_kind(const SourceEntry& entry) const { return entry.namespace_.has_value() == (qva() != nullptr); }
    /// Whether the archive holds `ns`; never for a DAT file.
    bool holds_namespace(const ResourceNamespace& ns) const;

    /// The entry with `id`, in the namespace lookup_namespace(label) chooses. Fails like
    /// lookup_namespace, with NotFound when there is no such entry, Io when an index read fails, and
    /// InvalidNamespace when the found record states a namespace that is not a label.
    DatResult<SourceEntry> find(const std::optional<std::string>& label, std::uint32_t id) const;
    /// The decompressed bytes of the entry `find` would give, without checking the namespace its record
    /// states. Fails like `find` and `read`.
    DatResult<std::vector<std::uint8_t>> read_file(const std::optional<std::string>& label, std::uint32_t id) const;

    /// The entry's bytes, decompressed when it is stored compressed. Fails as `read_stored`, and for an
    /// archive with DecompressionFailed or Corruption when the frame does not give exactly `size` bytes.
    DatResult<std::vector<std::uint8_t>> read(const SourceEntry& entry) const;
    /// The first `n` bytes of what `read` gives (all of them when there are fewer), reading and
    /// decompressing only as much as they need. Fails as `read_stored` for the stored bytes they need,
    /// and for an archive as QvaReader::read_entry_head. Bytes it gives may come from an entry that
    /// `read` refuses.
    DatResult<std::vector<std::uint8_t>> read_head(const SourceEntry& entry, std::size_t n) const;
    /// The entry's bytes as stored. Fails with Io when they cannot be read and Corruption when their
    /// range lies outside the file (or, in a DAT file, a block chain revisits a block or cannot end).
    DatResult<std::vector<std::uint8_t>> read_stored(const SourceEntry& entry) const;
    /// How many bytes `read` gives for the entry when it is intact: its `size`, except for a compressed
    /// DAT entry, whose decompressed length only the 4-byte prefix of its stored bytes records (its
    /// stored size when shorter than that). Reads those 4 bytes and nothing else; fails as read_stored
    /// would for them.
    DatResult<std::uint32_t> decoded_size(const SourceEntry& entry) const;
    /// Whether the entry's `size` is the length `read` gives when it is intact: always in an archive, in
    /// a DAT file only for an uncompressed entry. Never fails.
    bool records_size(const SourceEntry& entry) const { return qva() != nullptr || !entry.compressed; }

    /// The front's record of an archive index record filed under `ns`.
    static SourceEntry entry_of(const QvaEntry& record, const ResourceNamespace& ns);
    /// The archive index record of an entry of an archive; the inverse of entry_of.
    static QvaEntry qva_record(const SourceEntry& entry);
    /// Every field of `entry` but the namespace from the archive index record.
    static void set_record_fields(SourceEntry& entry, const QvaEntry& record) {
        entry.id = record.file_id;
        entry.type = record.type_id;
        entry.size = record.size;
        entry.stored_size = record.comp_size;
        entry.offset = record.offset;
        entry.flags = record.flags;
        entry.compressed = record.compressed();
        entry.dictionary = record.storage_id;
    }

    /// The file read.
    const File& file() const { return dat() ? dat()->file() : qva()->file(); }
    /// The identity of the file read; none only when it can no longer be seen.
    std::optional<FileIdentity> file_identity() const { return file().identity(); }

    /// The held reader, for facts only one format has.
    const DatDatabase* dat() const { return std::get_if<DatDatabase>(&reader_); }
    const QvaReader* qva() const { return std::get_if<QvaReader>(&reader_); }

private:
    friend class EntryCursor;

    explicit Source(std::variant<DatDatabase, QvaReader> reader) : reader_(std::move(reader)) {}

    /// Positions in the DAT directory's entry array (which is in id order), in offset order.
    std::vector<std::uint32_t> dat_offset_order() const;
    SourceEntry dat_entry(const DatFileEntry& entry) const;
    /// The entry at a position of the DAT directory's entry array.
    SourceEntry dat_entry_at(std::uint32_t position) const;
    struct IndexRange {
        std::uint32_t first = 0;
        std::uint32_t end = 0;
    };
    /// The index positions `walk` selects: the whole index, or one namespace's range (empty when absent).
    IndexRange qva_range(const EntryWalk& walk) const;
    /// The archive records of `walk` from the positions of `range`, which lies within qva_range(walk), as
    /// for_each_qva_record gives them, read through `buffer`.
    template <class Visit>
    DatResult<void> for_each_qva_record_between(Visit&& visit, const EntryWalk& walk, IndexRange range,
                                                QvaRecordBuffer& buffer) const;
    /// The archive entries of `walk` from the positions of `range`, which lies within qva_range(walk),
    /// read through `buffer`.
    template <class Visit>
    DatResult<void> for_each_qva_entry(Visit&& visit, const EntryWalk& walk, IndexRange range,
                                       QvaRecordBuffer& buffer) const;
    /// The archive entries `walk` selects, in offset order.
    DatResult<std::vector<SourceEntry>> qva_entries_by_offset(const EntryWalk& walk) const;

    std::variant<DatDatabase, QvaReader> reader_;
};

template <class Visit>
DatResult<void> Source::for_each_entry(Visit&& visit, const EntryWalk& walk) const {
    if (const auto* database = dat()) {
        if (walk.order == EntryOrder::Id) {
            for (const auto& entry : database->entries())
                if (auto step = visit(dat_entry(entry)); !step) return step;
            return {};
        }
        for (const auto position : dat_offset_order())
            if (auto step = visit(dat_entry_at(position)); !step) return step;
        return {};
    }
    if (walk.order == EntryOrder::Id) {
        QvaRecordBuffer buffer;
        return for_each_qva_entry(visit, walk, qva_range(walk), buffer);
    }
    auto selected = qva_entries_by_offset(walk);
    if (!selected) return std::unexpected(std::move(selected.error()));
    for (const auto& entry : *selected)
        if (auto step = visit(entry); !step) return step;
    return {};
}

template <class Visit>
DatResult<void> Source::for_each_qva_record_between(Visit&& visit, const EntryWalk& walk, IndexRange range,
                                                    QvaRecordBuffer& buffer) const {
    // The records of one namespace stand together, so the stated namespace is validated only where the
    // stated bytes change.
    std::optional<ResourceNamespace> ns = walk.namespace_;
    return for_each_index_record_between(
        *qva(), range.first, range.end, buffer,
        [&](std::span<const std::uint8_t, QvaEntry::record_size> record) -> DatResult<void> {
            const auto stated = record.first<ResourceNamespace::max_len>();
            if (!walk.namespace_ && !(ns && ns->has_bytes(stated))) {
                auto named = ResourceNamespace::from_bytes(stated);
                if (!named) {
                    ns.reset();
                    if (walk.damaged == DamagedRecord::Skip) return {};
                    return std::unexpected(std::move(named.error()));
                }
                ns = *named;
            }
            return visit(std::as_const(*ns), QvaEntry::decode(record));
        },
        walk.damaged);
}

template <class Visit>
DatResult<void> Source::for_each_qva_entry(Visit&& visit, const EntryWalk& walk, IndexRange range,
                                           QvaRecordBuffer& buffer) const {
    // One record refilled at each step.
    SourceEntry entry;
    return for_each_qva_record_between(
        [&](const ResourceNamespace& ns, const QvaEntry& record) -> DatResult<void> {
            if (!(entry.namespace_ && *entry.namespace_ == ns)) entry.namespace_ = ns;
            set_record_fields(entry, record);
            return visit(std::as_const(entry));
        },
        walk, range, buffer);
}

/// The walk of Source::for_each_entry taken a batch at a time, for a caller that must return between
/// entries (an iterator handing out one entry per call). It gives the entries that for_each_entry
/// would visit with the same walk, in the same order. An archive walked by id is read from the index
/// batch by batch; the order of a DAT file's entries, or of an archive's by offset, is made when the
/// cursor is. The source must outlive the cursor.
class EntryCursor {
public:
    /// Fails, for an archive walked by offset, as for_each_entry does; otherwise never.
    static DatResult<EntryCursor> create(const Source& source, const EntryWalk& walk);

    /// Replaces the contents of `batch` with the next entries, at least one and at most `limit` (one
    /// when `limit` is 0); it is left empty only at the end. Fails, for an archive walked by id, as
    /// for_each_entry does: the entries before the failure come first, in batches that succeed, and
    /// after the failure the cursor is at its end.
    DatResult<void> next(std::vector<SourceEntry>& batch, std::size_t limit);

    /// At most how many entries are left.
    std::size_t remaining() const { return end_ - position_; }

private:
    EntryCursor(const Source& source, const EntryWalk& walk) : source_(&source), walk_(walk) {}

    const Source* source_;
    EntryWalk walk_;
    /// Positions into the DAT directory's entry array, in offset order; walked by id, the array's
    /// own order serves.
    std::vector<std::uint32_t> dat_positions_;
    /// An archive's entries in offset order.
    std::vector<SourceEntry> by_offset_;
    /// The next position and the end: into one of the vectors above, or into an archive's index.
    std::size_t position_ = 0;
    std::size_t end_ = 0;
    /// An archive walked by id: kept between batches, so that each index block is decompressed once.
    QvaRecordBuffer index_buffer_;
    /// A failure met after some entries of a batch, reported by the next call.
    std::optional<DatError> failure_;
};

}  // namespace quorvel
