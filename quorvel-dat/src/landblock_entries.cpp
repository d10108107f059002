// Finding the parts of a landblock among the entries.
#include "quorvel/dat/landblock_entries.hpp"

#include <fmt/format.h>

#include "quorvel/dat/file_type.hpp"

namespace quorvel {

// Judged by the id alone, without reading any bytes.
bool is_landblock_terrain(const SourceEntry& entry) { return is_landblock_terrain_id(entry.id); }

// The info record's id is derived from the terrain id and looked up in the terrain's own
// namespace. A NotFound lookup means the landblock has no info and gives nullopt, while any other
// lookup or read error is passed on. A decode failure is wrapped with the info id as context.
Result<std::optional<LandblockInfo>> read_landblock_info(const Source& source, const SourceEntry& terrain) {
    const std::uint32_t info_id = landblock_record_id(terrain.id, landblock_info_low);
    const auto label = terrain.namespace_ ? std::optional<std::string>(terrain.namespace_->as_str()) : std::nullopt;
    auto entry = source.find(label, info_id);
    if (!entry && entry.error().kind() == DatErrorKind::NotFound) return std::nullopt;
    if (!entry) return std::unexpected(Error(entry.error()));
    auto bytes = source.read(*entry);
    if (!bytes) return std::unexpected(Error(bytes.error()));
    auto info = LandblockInfo::unpack(*bytes);
    if (!info) return std::unexpected(Error(info.error()).context(fmt::format("Failed to decode its info record {:08X}", info_id)));
    return std::move(*info);
}

}  // namespace quorvel
