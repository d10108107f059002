// One DAT directory entry: its decoding, and its content type in a file of a given kind.
#include "quorvel/dat/dat_file_entry.hpp"

namespace quorvel {

namespace {

// The id of the one entry of type Iteration.
constexpr std::uint32_t iteration_id = 0xFFFF0001;

}  // namespace

RecordResult<DatFileEntry> DatFileEntry::read(ByteCursor& cursor) {
    auto bytes = dat_file_entry_layout.take(cursor);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return decode(bytes->first<size_on_disk>());
}

DatFileType DatFileEntry::file_type_in_dat(DatKind kind) const {
    using enum DatFileType;
    if (id == iteration_id) return Iteration;
    const auto prefix = id_prefix(id);
    const auto cell_type = [this] {
        if (is_landblock_terrain_id(id)) return Landblock;
        if (is_landblock_info_id(id)) return LandblockInfo;
        return (id & 0xFFFF) == 0 ? Unknown : IndoorCell;
    };
    switch (kind) {
        case DatKind::Portal:
        case DatKind::OtherRetail: return classify_portal_prefix(prefix);
        case DatKind::Cell: return cell_type();
        case DatKind::Unrecognized: {
            if (is_landblock_terrain_id(id) || is_landblock_info_id(id)) return cell_type();
            const auto by_prefix = classify_portal_prefix(prefix);
            return by_prefix != Unknown ? by_prefix : cell_type();
        }
    }
    return Unknown;
}

}  // namespace quorvel
