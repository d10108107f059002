// The "landblock" subcommand: terrain summary, height grid, and objects and buildings when present.
#include "commands/landblock/landblock.hpp"
#include "quorvel/dat/file_type.hpp"
#include "quorvel/dat/records/landblock.hpp"
#include "quorvel/dat/records/structured.hpp"
#include "quorvel/tools/arguments.hpp"
#include "quorvel/tools/json_line.hpp"
#include "quorvel/tools/json_writer.hpp"
#include "quorvel/tools/parse_id.hpp"
#include "quorvel/tools/provider.hpp"

namespace quorvel {

namespace {

// Prints counts, then the height grid. The loop reads side × side heights, so it relies on the
// decoded height list holding that many.
void print_terrain(const CellLandblock& terrain, Output& out) {
    out.print("Landblock ID:   {:08X}\n", terrain.id);
    out.print("Has Objects:     {}\n", terrain.has_objects != 0);
    out.print("Terrain Vertices: {}\n", terrain.terrain.size());
    out.print("Height Vertices:  {}\n", terrain.height.size());
    out.print("\nHeightmap (9x9):\n");
    constexpr std::size_t side = CellLandblock::grid_side;
    // Counting down with row-- > 0 stays valid for an unsigned index. It visits rows side−1 down
    // to 0, so the highest row prints first.
    for (std::size_t row = side; row-- > 0;) {
        // Heights are stored column by column, at column × side + row. With side 9, the first
        // printed line (row 8) reads indices 8, 17, 26 and so on up to 80. Each value is
        // right-aligned in three characters.
        for (std::size_t column = 0; column < side; ++column) out.print("{:>3} ", terrain.height[column * side + row]);
        out.print("\n");
    }
}

// Prints the record's own id, the object and building counts, then one line per building with its
// model id and frame origin.
void print_info(std::uint32_t info_id, const LandblockInfo& info, Output& out) {
    out.print("\nLandblock Info ({:08X}):\n", info_id);
    out.print("Objects:   {}\n", info.objects.size());
    out.print("Buildings: {}\n", info.buildings.size());
    for (const auto& building : info.buildings)
        out.print("  Building model: {:08X} at {}\n", building.model_id, building.frame.origin);
}

// Terrain and the optional info record are written as one structured JSON line. An absent info
// record is passed through as empty.
Result<> print_json(const CellLandblock& terrain, const std::optional<LandblockInfo>& info, Output& out) {
    return print_json_line(out, [&](JsonWriter& w) {
        write_structured(w, terrain, info);
    });
}

}  // namespace

namespace {

// Fetches the bytes under the namespace label and decodes them. A failure at either step is
// converted to Error and returned.
Result<CellLandblock> read_terrain(const Provider& provider, const std::optional<std::string>& label,
                                   std::uint32_t terrain_id) {
    auto terrain_bytes = provider.get_file_in_namespace(label, terrain_id);
    if (!terrain_bytes) return std::unexpected(Error(terrain_bytes.error()));
    auto terrain = CellLandblock::unpack(*terrain_bytes);
    if (!terrain) return std::unexpected(Error(terrain.error()));
    return std::move(*terrain);
}

// The info record is optional: without one the terrain stands alone. A damaged one is an error;
// a namespace that cannot be used has already failed the terrain's fetch.
Result<std::optional<LandblockInfo>> read_info(const Provider& provider, const std::optional<std::string>& label,
                                               std::uint32_t info_id) {
    // Only NotFound is tolerated. Any other fetch error fails the whole command.
    auto info_bytes = provider.get_file_in_namespace(label, info_id);
    if (!info_bytes && info_bytes.error().kind() != DatErrorKind::NotFound)
        return std::unexpected(Error(info_bytes.error()));
    // A missing info record is not an error; the caller gets an empty optional.
    if (!info_bytes) return std::nullopt;
    auto decoded = LandblockInfo::unpack(*info_bytes);
    if (!decoded) return std::unexpected(Error(decoded.error()));
    return std::optional(std::move(*decoded));
}

}  // namespace

// Both records are read before anything is written, so a failure in either leaves no partial JSON.
Result<> print_landblock_json(const Provider& provider, const std::optional<std::string>& label,
                              std::uint32_t terrain_id, Output& out) {
    auto terrain = read_terrain(provider, label, terrain_id);
    if (!terrain) return std::unexpected(std::move(terrain.error()));
    // The info record's id is derived from the terrain id with the info low half.
    auto info = read_info(provider, label, landblock_record_id(terrain_id, landblock_info_low));
    if (!info) return std::unexpected(std::move(info.error()));
    return print_json(*terrain, *info, out);
}

Result<> run_landblock(const LandblockCommand& command, Output& out) {
    auto provider = Provider::open(command.path);
    if (!provider) return std::unexpected(std::move(provider.error()));
    auto id = parse_id_auto(command.id);
    if (!id) return std::unexpected(std::move(id.error()));
    // A bare landblock id (low half zero) names its terrain record.
    const std::uint32_t terrain_id = (*id & 0xFFFF) == 0 ? landblock_record_id(*id, landblock_terrain_low) : *id;
    // JSON takes its own route, which reads both records before printing.
    if (command.json) return print_landblock_json(*provider, command.namespace_label, terrain_id, out);
    // The text shows the terrain before the info record is read.
    auto terrain = read_terrain(*provider, command.namespace_label, terrain_id);
    if (!terrain) return std::unexpected(std::move(terrain.error()));
    // The terrain is already printed here, so an info error below still fails the command after
    // these lines have been written.
    print_terrain(*terrain, out);
    // Computed once, because it is used both for the lookup and in the printed heading.
    const std::uint32_t info_id = landblock_record_id(terrain_id, landblock_info_low);
    auto info = read_info(*provider, command.namespace_label, info_id);
    if (!info) return std::unexpected(std::move(info.error()));
    // The info section appears only when the record exists.
    if (*info) print_info(info_id, **info, out);
    return {};
}

namespace {

// Path, ID, optional namespace and --json, bound directly to the command's fields.
void declare(CLI::App& sub, LandblockCommand& command) {
    add_path(sub, command.path);
    add_id(sub, "ID", command.id);
    add_namespace(sub, command.namespace_label);
    add_json(sub, command.json);
}

}  // namespace

// Registers "landblock" with no footer.
constinit const CommandDefinition<LandblockCommand> LandblockCommand::definition{
    "landblock", "Inspect a Landblock", "", declare, run_landblock};

}  // namespace quorvel
