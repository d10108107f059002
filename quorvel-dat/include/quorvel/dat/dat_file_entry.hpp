// One entry of a DAT file's directory: where an entry's bytes are stored and how.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

#include "quorvel/common/byte_cursor.hpp"
#include "quorvel/common/fixed_record.hpp"
#include "quorvel/dat/file_type.hpp"

namespace quorvel {

struct DatFileEntry {
    static constexpr std::size_t size_on_disk = 24;
    /// Bit 0 of bit_flags: the stored bytes are compressed.
    static constexpr std::uint32_t compressed_flag = 0x1;

    std::uint32_t bit_flags = 0;
    std::uint32_t id = 0;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    std::uint32_t timestamp = 0;
    std::uint32_t version = 0;

    /// Decodes the 24 bytes at the cursor. Fails with end of data, framed
    /// "While parsing field '<field>' in DatFileEntry", when fewer bytes remain.
    static RecordResult<DatFileEntry> read(ByteCursor& cursor);
    /// Decodes the entry held by `bytes`. Never fails.
    static DatFileEntry decode(std::span<const std::uint8_t, size_on_disk> bytes);
    /// Decodes the consecutive entries held by `bytes` into `out`, whose size is
    /// `bytes.size() / size_on_disk`. Never fails.
    static void decode_run(std::span<const std::uint8_t> bytes, std::span<DatFileEntry> out);

    bool is_compressed() const { return (bit_flags & compressed_flag) != 0; }

    /// The content type of this entry in a DAT file of the given kind. Never fails.
    DatFileType file_type_in_dat(DatKind kind) const;

    bool operator==(const DatFileEntry&) const = default;
};

inline constexpr FixedLayout dat_file_entry_layout("DatFileEntry", std::array<RecordField, 6>{{
                                                                         {"bit_flags", 4},
                                                                         {"id", 4},
                                                                         {"offset", 4},
                                                                         {"size", 4},
                                                                         {"timestamp", 4},
                                                                         {"version", 4},
                                                                     }});
static_assert(dat_file_entry_layout.size() == DatFileEntry::size_on_disk);

// Inline: opening a large file decodes hundreds of thousands of entries.
inline DatFileEntry DatFileEntry::decode(std::span<const std::uint8_t, size_on_disk> bytes) {
    const std::uint8_t* p = bytes.data();
    return DatFileEntry{.bit_flags = load_le<std::uint32_t>(p + dat_file_entry_layout.offset("bit_flags")),
                        .id = load_le<std::uint32_t>(p + dat_file_entry_layout.offset("id")),
                        .offset = load_le<std::uint32_t>(p + dat_file_entry_layout.offset("offset")),
                        .size = load_le<std::uint32_t>(p + dat_file_entry_layout.offset("size")),
                        .timestamp = load_le<std::uint32_t>(p + dat_file_entry_layout.offset("timestamp")),
                        .version = load_le<std::uint32_t>(p + dat_file_entry_layout.offset("version"))};
}

// Whether an entry's fields lie in memory exactly as on disk, so that a run of entries is one copy.
inline constexpr bool dat_file_entry_in_disk_order =
    std::endian::native == std::endian::little && std::is_trivially_copyable_v<DatFileEntry> &&
    sizeof(DatFileEntry) == DatFileEntry::size_on_disk &&
    offsetof(DatFileEntry, bit_flags) == dat_file_entry_layout.offset("bit_flags") &&
    offsetof(DatFileEntry, id) == dat_file_entry_layout.offset("id") &&
    offsetof(DatFileEntry, offset) == dat_file_entry_layout.offset("offset") &&
    offsetof(DatFileEntry, size) == dat_file_entry_layout.offset("size") &&
    offsetof(DatFileEntry, timestamp) == dat_file_entry_layout.offset("timestamp") &&
    offsetof(DatFileEntry, version) == dat_file_entry_layout.offset("version");

// Inline: a directory walk decodes a leaf's entries at a time, hundreds of thousands in a large file.
inline void DatFileEntry::decode_run(std::span<const std::uint8_t> bytes, std::span<DatFileEntry> out) {
    if constexpr (dat_file_entry_in_disk_order) {
        // An empty run may come with null pointers, which memcpy must not be given.
        if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size_bytes());
    } else {
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = decode(bytes.subspan(i * size_on_disk).first<size_on_disk>());
    }
}

}  // namespace quorvel
