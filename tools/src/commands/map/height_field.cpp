// Placing landblocks on the shared vertex grid.
#include "commands/map/height_field.hpp"

namespace quorvel {

// Each landblock adds 8 vertices per side, plus one for the far edge: 3 columns by 2 rows give 25
// x 17 vertices, with one id slot per landblock and one height and one coverage flag per vertex.
HeightField::HeightField(MapRegion region)
    : region_(region),
      width_(region.columns() * cells_per_side + 1),
      height_(region.rows() * cells_per_side + 1),
      ids_(std::size_t{region.columns()} * region.rows(), 0),
      heights_(std::size_t{width_} * height_, 0),
      covered_(heights_.size(), 0) {}

std::uint32_t HeightField::id_at(std::int64_t lx, std::int64_t ly) const {
    // Outside the region there is no neighbour, and 0 never exceeds a terrain id, so the region's
    // outer vertices are written by their only landblock.
    if (lx < 0 || ly < 0 || lx >= region_.columns() || ly >= region_.rows()) return 0;
    return ids_[static_cast<std::size_t>(ly) * region_.columns() + static_cast<std::size_t>(lx)];
}

bool HeightField::place(std::uint32_t id, std::span<const std::uint8_t, vertices_per_side * vertices_per_side> heights) {
    const std::uint32_t x = landblock_x(id);
    const std::uint32_t y = landblock_y(id);
    if (!region_.contains(x, y)) return false;
    const std::int64_t lx = x - region_.x0;
    const std::int64_t ly = y - region_.y0;
    for (std::uint32_t c = 0; c < vertices_per_side; ++c) {
        // The neighbours that share this vertex column: west on the first, east on the last.
        const int dx = c == 0 ? -1 : c == cells_per_side ? 1 : 0;
        for (std::uint32_t r = 0; r < vertices_per_side; ++r) {
            const int dy = r == 0 ? -1 : r == cells_per_side ? 1 : 0;
            // A vertex is skipped when a placed neighbour that shares it has a higher id: the west
            // or east one on an edge column, the south or north one on an edge row, the diagonal
            // one at a corner. So placing the higher id first or last gives the same heights.
            if ((dx != 0 && id_at(lx + dx, ly) > id) || (dy != 0 && id_at(lx, ly + dy) > id) ||
                (dx != 0 && dy != 0 && id_at(lx + dx, ly + dy) > id))
                continue;
            const std::size_t at = index(static_cast<std::uint32_t>(lx) * cells_per_side + c,
                                         static_cast<std::uint32_t>(ly) * cells_per_side + r);
            heights_[at] = heights[c * vertices_per_side + r];
            covered_[at] = 1;
        }
    }
    // The count rises only when the slot was empty, so placing the same landblock again replaces
    // its id without counting it twice.
    std::uint32_t& slot = ids_[static_cast<std::size_t>(ly) * region_.columns() + static_cast<std::size_t>(lx)];
    if (slot == 0) ++landblock_count_;
    slot = id;
    return true;
}

}  // namespace quorvel
