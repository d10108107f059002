// Reads QVA archives by position: validates the header and namespace metadata once, then looks up
// index records and payloads on demand without loading the index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "quorvel/dat/archive/qva_format.hpp"
#include "quorvel/dat/error.hpp"
#include "quorvel/dat/resource_namespace.hpp"
#include "quorvel/dat/utils/file.hpp"
#include "quorvel/dat/utils/scratch_bytes.hpp"

struct ZSTD_DDict_s;

namespace quorvel {

/// The index range [start_index, start_index + entry_count) that holds one namespace's entries.
struct NamespaceSpan {
    ResourceNamespace namespace_;
    std::uint32_t start_index = 0;
    std::uint32_t entry_count = 0;

    bool operator==(const NamespaceSpan&) const = default;
};

/// The dictionaries of an archive taken together.
struct QvaDictionaryTotals {
    std::uint64_t count = 0;
    std::uint64_t bytes = 0;

    bool operator==(const QvaDictionaryTotals&) const = default;
};

/// What a walk over an index keeps between reads: the records it read last and, in version 3, the
/// decompressed index block it read last, so that a walk reading a block's records in several pieces
/// decompresses the block once. Use one with one reader only.
struct QvaRecordBuffer {
    ScratchBytes records;
    ScratchBytes frame;                  // version 3: the stored form of the block last read
    ScratchBytes block_bytes;            // and its contents
    std::optional<std::uint32_t> block;  // the block whose contents block_bytes holds, if any
};

class QvaReader {
public:
    /// Opens and validates the archive at `path`. Fails with PathError when the file cannot be
    /// opened, otherwise as `from_source`.
    static DatResult<QvaReader> open(const std::filesystem::path& path);

    /// Takes an open file and validates it: version 2, or version 3 with its directory and the
    /// places and sizes of its dictionaries. Fails with Io when the header cannot be read or the
    /// length queried, InvalidMagic ("QVA"), UnsupportedVersion, Corruption when the header's ranges,
    /// the directory, a dictionary's range or size, or the namespace metadata are inconsistent,
    /// BinRead when the metadata is too short for its count, InvalidNamespace for a malformed
    /// namespace record. The file is closed on failure.
    static DatResult<QvaReader> from_source(File file);

    /// The open file.
    const File& file() const { return file_; }

    QvaReader(QvaReader&&) noexcept;
    QvaReader& operator=(QvaReader&&) noexcept;
    ~QvaReader();
    QvaReader(const QvaReader&) = delete;
    QvaReader& operator=(const QvaReader&) = delete;

    /// The entry with `file_id` in the only namespace. Fails with Other when the archive holds more
    /// than one namespace, NotFound when there is no such entry, Io when an index read fails.
    DatResult<QvaEntry> find_entry(std::uint32_t file_id) const;

    /// The entry with `file_id` in namespace `ns`, by binary search of that namespace's span; reads
    /// about log2(span length) index records (version 3: block records, then one block). Fails with
    /// NotFound, Io when an index read fails, Corruption when an index block is damaged.
    DatResult<QvaEntry> find_entry_with_namespace_id(const ResourceNamespace& ns, std::uint32_t file_id) const;

    /// The index record at `index`; version 2 does not compare it with the entry count. Fails with
    /// Io when it cannot be read, Corruption when its index block is damaged or (version 3) lies
    /// beyond the index.
    DatResult<QvaEntry> read_entry_at(std::uint32_t index) const;

    /// The stored bytes of up to `count` consecutive index records from `first`, stopping at the end
    /// of the index, in `buffer` (grown when too small, never shrunk, so a walk that passes the same
    /// buffer allocates once): one positional read, or in version 3 one read of each index block the
    /// records lie in that is not the block `buffer` kept from the read before. Fails with Io when a
    /// read fails, Corruption when an index block is damaged, Other when the buffer cannot be
    /// allocated.
    DatResult<std::span<const std::uint8_t>> read_records_at(std::uint32_t first, std::uint32_t count,
                                                             QvaRecordBuffer& buffer) const;

    /// The entry's payload, decompressed when its compressed flag is set (against its dictionary when
    /// it names one). Fails with Corruption when the stored range lies outside the file, the
    /// decompressed length differs from `size` or the dictionary cannot be had (`dictionary_for`),
    /// DecompressionFailed when the frame is invalid or larger than `size`, Io when the read fails,
    /// Other when memory for the payload cannot be had.
    DatResult<std::vector<std::uint8_t>> read_entry_data(const QvaEntry& entry) const;

    /// The entry's payload as stored, whatever its flags. Fails with Corruption when the stored range
    /// lies outside the file, Io when the read fails, Other when memory for it cannot be had.
    DatResult<std::vector<std::uint8_t>> read_entry_stored(const QvaEntry& entry) const;

    /// The first `n` bytes of the entry's payload as read_entry_data gives it (all of them when there
    /// are fewer), reading and decompressing only the start of a frame. Fails as read_entry_stored
    /// does, with DecompressionFailed when the frame's start is invalid, and as dictionary_for. Bytes
    /// it gives may come from an entry whose whole frame read_entry_data refuses.
    DatResult<std::vector<std::uint8_t>> read_entry_head(const QvaEntry& entry, std::size_t n) const;

    /// The dictionary that the compressed `entry`, whose stored frame is `frame`, needs: none (a null
    /// pointer) in a version 2 archive or when its storage_id is 0. Each dictionary is read and
    /// digested the first time an entry needs it, once per reader, from any number of threads. Fails
    /// with Corruption when the archive lacks the dictionary, its contents are not a zstd dictionary
    /// carrying the id its record states, or the frame was made with another dictionary; Io when it
    /// cannot be read; Other when memory runs out. A failed load fails the same way every time.
    DatResult<const ZSTD_DDict_s*> dictionary_for(const QvaEntry& entry, std::span<const std::uint8_t> frame) const;

    /// The dictionaries of a version 3 archive, dictionary k at position k - 1; none in version 2.
    const std::vector<QvaDictionaryRecord>& dictionaries() const { return dictionaries_; }
    /// How many dictionaries have been loaded so far.
    std::size_t loaded_dictionaries() const;
    /// How many dictionaries a version 3 archive holds and their bytes together (also when it holds
    /// none); nothing for version 2, which cannot hold any.
    std::optional<QvaDictionaryTotals> dictionary_totals() const;

    /// The `length` bytes at `offset`, such as the stored payloads of several entries that lie
    /// together, fetched with one read. Fails with Corruption when the range lies outside the file, Io
    /// when the read fails, Other when memory for it cannot be had.
    DatResult<std::vector<std::uint8_t>> read_range(std::uint64_t offset, std::uint64_t length) const;
    /// As read_range, into `into` (resized to `length`) without first zeroing it: for reads of many
    /// entries at once, where filling the buffer twice costs as much as checking them.
    DatResult<void> read_range_into(std::uint64_t offset, std::uint64_t length, ScratchBytes& into) const;

    /// The header as read at open.
    const QvaHeader& header() const { return header_; }
    /// The file length taken at open; every bounds check uses it.
    std::uint64_t file_len() const { return file_len_; }
    /// One span per namespace, in ascending namespace order.
    const std::vector<NamespaceSpan>& spans() const { return spans_; }

private:
    struct DictionarySlots;
    struct SlotsDeleter {
        void operator()(DictionarySlots* slots) const noexcept;
    };

    QvaReader(File file, QvaHeader header, std::uint64_t file_len, std::vector<NamespaceSpan> spans,
              std::optional<QvaDirectoryHeader> directory, std::vector<QvaDictionaryRecord> dictionaries);

    /// Version 3: the record of index block `block` (below the block count).
    DatResult<QvaIndexBlockRecord> read_block_record(std::uint32_t block) const;
    /// Version 3: where the record of index block `block` lies in the file.
    std::uint64_t block_record_offset(std::uint32_t block) const;
    /// Version 3: the contents of index block `block`, kept in `buffer` (or found there).
    DatResult<QvaBlockColumns> read_block(std::uint32_t block, QvaRecordBuffer& buffer) const;
    /// Version 3: the contents of index block `block`, whose directory record is `record`, kept in `buffer`.
    DatResult<QvaBlockColumns> load_block(std::uint32_t block, const QvaIndexBlockRecord& record,
                                          QvaRecordBuffer& buffer) const;
    /// Version 3: the entry with `file_id` in the index range of `span`.
    DatResult<QvaEntry> find_in_blocks(const NamespaceSpan& span, std::uint32_t file_id) const;

    File file_;
    QvaHeader header_;
    std::uint64_t file_len_ = 0;
    std::vector<NamespaceSpan> spans_;
    std::optional<QvaDirectoryHeader> directory_;  // version 3
    std::vector<QvaDictionaryRecord> dictionaries_;
    std::unique_ptr<DictionarySlots, SlotsDeleter> slots_;
};

/// The failure of a lookup without a namespace in an archive of `version` that holds several
/// namespaces. Never fails.
DatError multiple_namespaces_error(std::uint32_t version);

/// One-shot zstd decompression of `data` into at most `capacity` bytes, against `dictionary` when
/// given. Nothing when zstd fails, including when the output does not fit, or when memory for the
/// output cannot be had.
std::optional<std::vector<std::uint8_t>> decompress_zstd(std::span<const std::uint8_t> data, std::size_t capacity,
                                                         const ZSTD_DDict_s* dictionary = nullptr);

}  // namespace quorvel
