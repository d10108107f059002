// Terrain records of a made-up world: hills, valleys and sea from one smooth height function.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "quorvel/dat/records/landblock.hpp"

namespace quorvel::test {

/// The terrain record of landblock (x, y), id (x << 24) | (y << 16) | 0xFFFF. Heights come from one
/// function of the world vertex position, so neighbours agree on the vertices they share; terrain
/// words likewise, a few dozen values clustered by region.
CellLandblock world_cell_landblock(std::uint32_t x, std::uint32_t y);

/// A cell DAT file holding the world's terrain records for landblocks x0..x1 by y0..y1 (corners
/// included); false when it cannot be written.
bool write_world_dat(const std::filesystem::path& path, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1,
                     std::uint32_t y1);

}  // namespace quorvel::test
