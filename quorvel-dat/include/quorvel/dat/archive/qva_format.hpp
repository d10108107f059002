// The records of a QVA archive (header, index entry, namespace record) and their little-endian layouts.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "quorvel/common/byte_cursor.hpp"
#include "quorvel/common/fixed_record.hpp"
#include "quorvel/common/record_error.hpp"
#include "quorvel/dat/error.hpp"
#include "quorvel/dat/resource_namespace.hpp"

namespace quorvel {

/// The 24 bytes at the start of every archive.
struct QvaHeader {
    static constexpr std::size_t record_size = 24;
    static constexpr std::array<std::uint8_t, 4> expected_magic{'Q', 'V', 'A', 0};
    /// Without dictionaries: the index as one array of records.
    static constexpr std::uint32_t current_version = 2;
    /// With dictionaries: the index in compressed blocks found through a directory.
    static constexpr std::uint32_t dictionary_version = 3;

    std::array<std::uint8_t, 4> magic{};
    std::uint32_t version = 0;
    std::uint32_t entry_count = 0;
    std::uint64_t index_offset = 0;
    std::uint32_t metadata_size = 0;

    /// Decodes a header; fails only with end of data.
    static RecordResult<QvaHeader> read(ByteCursor& cursor);
    /// The 24-byte stored form; never fails.
    std::array<std::uint8_t, record_size> to_bytes() const;

    bool operator==(const QvaHeader&) const = default;
};

/// One index record: where an entry's payload lies and how it is stored.
struct QvaEntry {
    static constexpr std::size_t record_size = 60;
    static constexpr std::uint8_t flag_compressed = 0x01;
    static constexpr std::uint8_t flag_pruned = 0x04;

    ResourceNamespace::Bytes namespace_{};  // unvalidated; see namespace_id()
    std::uint32_t file_id = 0;
    std::uint32_t type_id = 0;
    std::uint64_t offset = 0;
    std::uint32_t size = 0;       // length after decompression
    std::uint32_t comp_size = 0;  // length as stored
    std::uint8_t flags = 0;
    std::uint8_t storage_id = 0;  // version 3: the dictionary of a compressed payload, 1-based; 0 for none
    std::uint16_t reserved = 0;

    /// Decodes an index record; fails only with end of data.
    static RecordResult<QvaEntry> read(ByteCursor& cursor);
    /// Decodes the record held by `bytes`. Never fails.
    static QvaEntry decode(std::span<const std::uint8_t, record_size> bytes);
    /// The 60-byte stored form; never fails.
    std::array<std::uint8_t, record_size> to_bytes() const;

    /// The entry's namespace; fails with InvalidNamespace when the stored bytes are not a valid label.
    DatResult<ResourceNamespace> namespace_id() const;
    /// Flags bit 0: the stored payload is a zstd frame.
    bool compressed() const { return (flags & flag_compressed) != 0; }
    /// Flags bit 2: the entry was added as pruned.
    bool pruned() const { return (flags & flag_pruned) != 0; }

    bool operator==(const QvaEntry&) const = default;
};

inline constexpr FixedLayout qva_entry_layout("QvaEntry", std::array<RecordField, 9>{{
                                                                {"namespace", ResourceNamespace::max_len},
                                                                {"file_id", 4},
                                                                {"type_id", 4},
                                                                {"offset", 8},
                                                                {"size", 4},
                                                                {"comp_size", 4},
                                                                {"flags", 1},
                                                                {"storage_id", 1},
                                                                {"reserved", 2},
                                                            }});
static_assert(qva_entry_layout.size() == QvaEntry::record_size);

// Inline: index walks decode a record per step, and a call per record would cost more than the decoding.
inline QvaEntry QvaEntry::decode(std::span<const std::uint8_t, record_size> bytes) {
    const std::uint8_t* p = bytes.data();
    QvaEntry e;
    std::copy_n(p + qva_entry_layout.offset("namespace"), e.namespace_.size(), e.namespace_.begin());
    e.file_id = load_le<std::uint32_t>(p + qva_entry_layout.offset("file_id"));
    e.type_id = load_le<std::uint32_t>(p + qva_entry_layout.offset("type_id"));
    e.offset = load_le<std::uint64_t>(p + qva_entry_layout.offset("offset"));
    e.size = load_le<std::uint32_t>(p + qva_entry_layout.offset("size"));
    e.comp_size = load_le<std::uint32_t>(p + qva_entry_layout.offset("comp_size"));
    e.flags = p[qva_entry_layout.offset("flags")];
    e.storage_id = p[qva_entry_layout.offset("storage_id")];
    e.reserved = load_le<std::uint16_t>(p + qva_entry_layout.offset("reserved"));
    return e;
}

/// One record of the namespace metadata block: the index range of one namespace.
struct QvaNamespaceIndexEntry {
    static constexpr std::size_t record_size = 40;

    ResourceNamespace::Bytes namespace_{};
    std::uint32_t start_index = 0;
    std::uint32_t entry_count = 0;

    /// Decodes a namespace record; fails only with end of data.
    static RecordResult<QvaNamespaceIndexEntry> read(ByteCursor& cursor);
    /// The 40-byte stored form; never fails.
    std::array<std::uint8_t, record_size> to_bytes() const;

    bool operator==(const QvaNamespaceIndexEntry&) const = default;
};

/// The start of a version 3 archive's directory, at the header's index offset.
struct QvaDirectoryHeader {
    static constexpr std::size_t record_size = 16;
    static constexpr std::uint32_t max_block_records = 65536;
    static constexpr std::uint32_t max_dictionaries = 255;

    std::uint32_t block_records = 0;  // records per index block; only the last block may hold fewer
    std::uint32_t block_count = 0;
    std::uint32_t dictionary_count = 0;
    std::uint32_t reserved = 0;

    /// Decodes a directory header; fails only with end of data.
    static RecordResult<QvaDirectoryHeader> read(ByteCursor& cursor);
    /// The 16-byte stored form; never fails.
    std::array<std::uint8_t, record_size> to_bytes() const;

    bool operator==(const QvaDirectoryHeader&) const = default;
};

/// Where one dictionary of a version 3 archive lies, and the id its contents carry.
struct QvaDictionaryRecord {
    static constexpr std::size_t record_size = 16;
    /// Larger dictionaries no longer help small entries; a larger size is damage.
    static constexpr std::uint32_t max_size = 1 << 20;

    std::uint64_t offset = 0;
    std::uint32_t size = 0;
    std::uint32_t dict_id = 0;

    /// Decodes a dictionary record; fails only with end of data.
    static RecordResult<QvaDictionaryRecord> read(ByteCursor& cursor);
    /// The 16-byte stored form; never fails.
    std::array<std::uint8_t, record_size> to_bytes() const;

    bool operator==(const QvaDictionaryRecord&) const = default;
};

/// Where one compressed block of a version 3 index lies, and the id of its first record.
struct QvaIndexBlockRecord {
    static constexpr std::size_t record_size = 16;

    std::uint64_t offset = 0;
    std::uint32_t comp_size = 0;
    std::uint32_t first_file_id = 0;

    /// Decodes a block record; fails only with end of data.
    static RecordResult<QvaIndexBlockRecord> read(ByteCursor& cursor);
    /// The 16-byte stored form; never fails.
    std::array<std::uint8_t, record_size> to_bytes() const;

    bool operator==(const QvaIndexBlockRecord&) const = default;
};

/// The contents of an index block before compression: the records' 60-byte forms transposed, byte k
/// of every record before byte k + 1 of any, so that equal and slowly changing fields line up.
std::vector<std::uint8_t> qva_block_bytes(std::span<const QvaEntry> entries);

/// The contents of an index block (qva_block_bytes) read in place: a lookup reads the id column and
/// one record, a walk the records it visits, and no record is decoded that is not asked for.
class QvaBlockColumns {
public:
    /// `bytes` must hold a whole number of records; it must outlive the view.
    explicit QvaBlockColumns(std::span<const std::uint8_t> bytes)
        : bytes_(bytes), count_(bytes.size() / QvaEntry::record_size) {}

    /// How many records the block holds.
    std::size_t size() const { return count_; }
    /// The file id of record `i` (below size()).
    std::uint32_t file_id(std::size_t i) const;
    /// The first position in [from, to) whose record's id is not below `file_id`, or `to`; the ids
    /// there must ascend.
    std::size_t lower_bound(std::size_t from, std::size_t to, std::uint32_t file_id) const;
    /// Record `i` (below size()).
    QvaEntry entry(std::size_t i) const;
    /// Writes the stored forms of the records from `first` on, one after another, until `out` is
    /// full; `out` must hold a whole number of records, all within the block.
    void copy_records(std::size_t first, std::span<std::uint8_t> out) const;

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t count_;
};

/// The largest entry count whose index length, 60 × count, fits in 32 bits.
inline constexpr std::uint32_t qva_max_entry_count = 71'582'788;
static_assert(std::uint64_t{qva_max_entry_count} * QvaEntry::record_size <= std::numeric_limits<std::uint32_t>::max());
static_assert((std::uint64_t{qva_max_entry_count} + 1) * QvaEntry::record_size > std::numeric_limits<std::uint32_t>::max());
// Every namespace record covers at least one entry, so the entry limit also keeps the metadata
// block's length within its 32-bit field.
static_assert(4 + std::uint64_t{qva_max_entry_count} * QvaNamespaceIndexEntry::record_size <=
              std::numeric_limits<std::uint32_t>::max());

/// Fails with Other when a payload of `length` bytes cannot be described by the 32-bit size fields.
DatResult<void> check_qva_payload_length(const ResourceNamespace& ns, std::uint32_t file_id, std::uint64_t length);

/// Fails with Other when an index of `count` entries is more than a reader accepts.
DatResult<void> check_qva_entry_count(std::uint64_t count);

}  // namespace quorvel
