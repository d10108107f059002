// The picture of a height field, drawn one row at a time, north at the top.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "commands/map/height_field.hpp"

namespace quorvel {

/// Colour relief (RGBA, 8 bits a channel) or the heights as 16-bit grey plus alpha (big-endian, as
/// PNG stores them). Both take 4 bytes a pixel; where no landblock is, the pixel is transparent.
enum class MapStyle { Relief, Gray16 };

class MapCanvas {
public:
    static constexpr std::uint32_t max_scale = 8;
    static constexpr std::size_t bytes_per_pixel = 4;

    /// Draws `field` enlarged `scale` times (1 to max_scale): vertex (vx, vy) falls on pixel
    /// (vx * scale, vy * scale) counted from the south-west, and the pixels between take the bilinear
    /// interpolation of the heights around them. The field must outlive the canvas.
    MapCanvas(const HeightField& field, std::uint32_t scale, MapStyle style);

    std::uint32_t width() const { return (field_.width() - 1) * scale_ + 1; }
    std::uint32_t height() const { return (field_.height() - 1) * scale_ + 1; }

    /// Fills `out`, width() * bytes_per_pixel bytes, with image row `row`, row 0 being the
    /// northernmost.
    void draw_row(std::uint32_t row, std::span<std::uint8_t> out) const;

    /// The height at pixel (px, py), counted from the south-west, times 257 and rounded, so that a
    /// vertex gives exactly its height byte times 257; none unless every vertex that weighs in is
    /// covered.
    std::optional<std::uint32_t> sample(std::uint32_t px, std::uint32_t py) const;

private:
    void draw_relief_pixel(std::uint32_t px, std::uint32_t py, std::uint32_t height16, std::uint8_t* out) const;

    const HeightField& field_;
    std::uint32_t scale_;
    MapStyle style_;
};

}  // namespace quorvel
