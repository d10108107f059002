// The table of content types and the rules that map ids and headers onto it.
#include "quorvel/dat/file_type.hpp"

#include <algorithm>
#include <array>

#include "quorvel/dat/dat_header.hpp"

namespace quorvel {
namespace {

using enum DatFileType;

// The count of 48 must match the initializer list. A short list would leave trailing entries
// value-initialized with empty labels, which the label assertion below rejects.
constexpr std::array<DatFileTypeInfo, 48> table{{
    {Unknown, "Unknown"},
    {Model, "Model (OBJ)"},
    {SetupModel, "SetupModel (SET)"},
    {Animation, "Animation (ANM)"},
    {Palette, "Palette (PAL)"},
    {SurfaceTexture, "SurfaceTexture (TEX)"},
    {Texture, "Texture (DDS/JPG)"},
    {Surface, "Surface (SUR)"},
    {MotionTable, "MotionTable (DSC)"},
    {Audio, "Audio (WAV)"},
    {EnvCell, "EnvCell (ENV)"},
    {Table, "Table"},
    {PaletteSet, "PaletteSet"},
    {Clothing, "Clothing (CLO)"},
    {DegradeInfo, "DegradeInfo"},
    {Scene, "Scene (SCN)"},
    {Region, "Region (RGN)"},
    {Keymap, "Keymap"},
    {RenderTexture, "RenderTexture"},
    {RenderMaterial, "RenderMaterial"},
    {MaterialModifier, "MaterialModifier"},
    {MaterialInstance, "MaterialInstance"},
    {RenderMesh, "RenderMesh"},
    {SoundTable, "SoundTable (STB)"},
    {Layout, "Layout"},
    {EnumMapper, "EnumMapper"},
    {StringTable, "StringTable"},
    {StringTableString, "StringTableString"},
    {DataIDMapper, "DataIDMapper"},
    {ActionMap, "ActionMap"},
    {DualDataIDMapper, "DualDataIDMapper"},
    {CombatManeuverTable, "CombatManeuverTable"},
    {LanguageString, "LanguageString"},
    {ParticleEmitter, "ParticleEmitter"},
    {PhysicsScript, "PhysicsScript"},
    {PhysicsScriptTable, "PhysicsScriptTable"},
    {MutateFilter, "MutateFilter"},
    {MasterProperty, "MasterProperty"},
    {Font, "Font"},
    {StringState, "StringState"},
    {BSPNodeType, "BSPNodeType"},
    {DatabaseProperties, "DatabaseProperties"},
    {IndoorCell, "IndoorCell"},
    {Landblock, "Landblock (Terrain)"},
    {LandblockInfo, "LandblockInfo (Static)"},
    {Iteration, "Iteration (Metadata)"},
    {Custom, "Custom"},
    {MotionKinematics, "MotionKinematics"},
}};

// Lookups use binary search, so the codes must be strictly ascending (which also makes them unique).
static_assert(std::ranges::adjacent_find(table, [](const auto& a, const auto& b) { return a.type >= b.type; }) ==
              table.end());
// Besides giving label a real text for each type, this catches a declared size larger than the
// list provides.
static_assert(std::ranges::none_of(table, [](const auto& t) { return t.label.empty(); }));

// Binary search on the numeric code. A code that falls in a gap, or beyond the last entry, lands
// on a different code or on end, and gives nullptr.
const DatFileTypeInfo* find(std::uint32_t code) {
    const auto it = std::ranges::lower_bound(table, code, {}, [](const auto& t) { return std::uint32_t(t.type); });
    return it != table.end() && std::uint32_t(it->type) == code ? &*it : nullptr;
}

// The magic a header must carry before dat_kind looks at its block size or dataset.
constexpr std::uint32_t retail_magic = 0x5442;

}  // namespace

// Exposes the table itself, in ascending code order.
std::span<const DatFileTypeInfo> dat_file_types() { return table; }

// A type value missing from the table is labelled "Unknown" rather than failing.
std::string_view label(DatFileType type) {
    const auto* info = find(static_cast<std::uint32_t>(type));
    return info ? info->label : "Unknown";
}

// Returns nullopt rather than Unknown for an unlisted code, so callers can tell a missing code
// from the Unknown entry.
std::optional<DatFileType> dat_file_type_from_code(std::uint32_t code) {
    const auto* info = find(code);
    return info ? std::optional(info->type) : std::nullopt;
}

// Prefix 0x07 is fixed to Texture whatever the table says. Prefixes at or above IndoorCell's code
// give Unknown, and any other prefix is looked up, with gaps falling back to Unknown.
DatFileType classify_portal_prefix(std::uint8_t prefix) {
    if (prefix == 0x07) return Texture;
    // The cell-record codes share the byte range but are never named by a prefix.
    if (prefix >= static_cast<std::uint8_t>(IndoorCell)) return Unknown;
    return dat_file_type_from_code(prefix).value_or(Unknown);
}

// Both block size and dataset must match. Block size 256 with dataset 2 is Cell and 1024 with
// dataset 1 is Portal, while 256 with dataset 1, or any other block size, is OtherRetail.
DatKind dat_kind(const DatHeader& header) {
    if (header.magic != retail_magic) return DatKind::Unrecognized;
    if (header.block_size == 256) return header.dataset == 2 ? DatKind::Cell : DatKind::OtherRetail;
    if (header.block_size == 1024) return header.dataset == 1 ? DatKind::Portal : DatKind::OtherRetail;
    return DatKind::OtherRetail;
}

}  // namespace quorvel
