// The terrain heights of a rectangle of landblocks on one shared vertex grid.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace quorvel {

/// A rectangle of landblock coordinates, both corners included: x from west to east, y from south
/// to north, as the two high bytes of a landblock id give them.
struct MapRegion {
    std::uint8_t x0 = 0;
    std::uint8_t y0 = 0;
    std::uint8_t x1 = 0;
    std::uint8_t y1 = 0;

    std::uint32_t columns() const { return x1 - x0 + 1u; }
    std::uint32_t rows() const { return y1 - y0 + 1u; }
    bool contains(std::uint32_t x, std::uint32_t y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }

    bool operator==(const MapRegion&) const = default;
};

/// Landblock column (id >> 24) and row ((id >> 16) & 0xFF) of a terrain record id.
constexpr std::uint32_t landblock_x(std::uint32_t id) { return id >> 24; }
constexpr std::uint32_t landblock_y(std::uint32_t id) { return (id >> 16) & 0xFF; }

/// Heights of a region's vertices: 8 cells per landblock side, so W x H landblocks have
/// (8W + 1) x (8H + 1) vertices, neighbours sharing their edge rows and columns. A vertex is
/// covered when a placed landblock holds it; where two placed landblocks share a vertex, the one
/// with the higher id gives its height, whatever the order of placing.
class HeightField {
public:
    static constexpr std::uint32_t cells_per_side = 8;
    static constexpr std::uint32_t vertices_per_side = cells_per_side + 1;

    explicit HeightField(MapRegion region);

    /// Places the terrain record `id` with its 81 heights, column-major (vertex column c, row r at
    /// index c * 9 + r). Returns false, placing nothing, when the landblock lies outside the region.
    bool place(std::uint32_t id, std::span<const std::uint8_t, vertices_per_side * vertices_per_side> heights);

    const MapRegion& region() const { return region_; }
    /// Vertices from west to east.
    std::uint32_t width() const { return width_; }
    /// Vertices from south to north.
    std::uint32_t height() const { return height_; }
    /// Landblocks placed so far.
    std::uint32_t landblock_count() const { return landblock_count_; }

    /// Whether a placed landblock holds vertex (vx, vy), counted from the south-west corner.
    bool covered(std::uint32_t vx, std::uint32_t vy) const { return covered_[index(vx, vy)] != 0; }
    /// The height at vertex (vx, vy); 0 where not covered.
    std::uint8_t at(std::uint32_t vx, std::uint32_t vy) const { return heights_[index(vx, vy)]; }

private:
    std::size_t index(std::uint32_t vx, std::uint32_t vy) const { return std::size_t{vy} * width_ + vx; }
    // The id placed at landblock (lx, ly) of the region, 0 for none (a terrain id is never 0).
    std::uint32_t id_at(std::int64_t lx, std::int64_t ly) const;

    MapRegion region_;
    std::uint32_t width_;
    std::uint32_t height_;
    std::uint32_t landblock_count_ = 0;
    std::vector<std::uint32_t> ids_;
    std::vector<std::uint8_t> heights_;
    std::vector<std::uint8_t> covered_;
};

}  // namespace quorvel
