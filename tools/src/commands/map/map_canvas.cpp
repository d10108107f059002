// Bilinear enlargement, the colour relief and the 16-bit grey of a height field.
#include "commands/map/map_canvas.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace quorvel {

namespace {

struct Rgb {
    double r, g, b;
};

// Below this height the ramp is water, drawn level: shading its steps of whole heights would show
// contour lines.
constexpr double sea_level = 28;

// Height byte to colour: sea, shore, lowland, forest, hills, rock, snow.
struct RampStop {
    double height;
    Rgb colour;
};
constexpr std::array<RampStop, 8> ramp_stops{{
    {0, {24, 52, 120}},
    {sea_level, {62, 118, 190}},
    {34, {214, 204, 150}},
    {48, {104, 162, 78}},
    {110, {52, 112, 52}},
    {165, {140, 118, 78}},
    {215, {150, 146, 142}},
    {250, {248, 248, 248}},
}};

Rgb ramp(double height) {
    if (height <= ramp_stops.front().height) return ramp_stops.front().colour;
    for (std::size_t i = 1; i < ramp_stops.size(); ++i) {
        const auto& [h1, c1] = ramp_stops[i];
        if (height <= h1) {
            const auto& [h0, c0] = ramp_stops[i - 1];
            const double t = (height - h0) / (h1 - h0);
            return {c0.r + t * (c1.r - c0.r), c0.g + t * (c1.g - c0.g), c0.b + t * (c1.b - c0.b)};
        }
    }
    return ramp_stops.back().colour;
}

// Vertical exaggeration of the shading: height units per vertex spacing to slope.
constexpr double relief_z_factor = 0.35;

std::uint8_t channel(double value) { return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L)); }

}  // namespace

MapCanvas::MapCanvas(const HeightField& field, std::uint32_t scale, MapStyle style)
    : field_(field), scale_(std::clamp<std::uint32_t>(scale, 1, max_scale)), style_(style) {}

std::optional<std::uint32_t> MapCanvas::sample(std::uint32_t px, std::uint32_t py) const {
    const std::uint32_t vx = px / scale_, fx = px % scale_;
    const std::uint32_t vy = py / scale_, fy = py % scale_;
    std::uint32_t sum = 0;
    // A vertex on the far side weighs in only when the pixel lies past the near one.
    for (std::uint32_t dy = 0; dy <= (fy > 0 ? 1u : 0u); ++dy) {
        const std::uint32_t wy = dy == 0 ? scale_ - fy : fy;
        for (std::uint32_t dx = 0; dx <= (fx > 0 ? 1u : 0u); ++dx) {
            const std::uint32_t wx = dx == 0 ? scale_ - fx : fx;
            if (!field_.covered(vx + dx, vy + dy)) return std::nullopt;
            sum += wx * wy * field_.at(vx + dx, vy + dy) * 257u;
        }
    }
    const std::uint32_t area = scale_ * scale_;
    return (sum + area / 2) / area;
}

void MapCanvas::draw_relief_pixel(std::uint32_t px, std::uint32_t py, std::uint32_t height16, std::uint8_t* out) const {
    // Slopes from the neighbouring pixels; a neighbour off the image or the terrain counts as level.
    const double centre = height16 / 257.0;
    const auto height_or_centre = [&](std::int64_t x, std::int64_t y) {
        if (x < 0 || y < 0 || x >= width() || y >= height()) return centre;
        const auto h = sample(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
        return h ? *h / 257.0 : centre;
    };
    const double per_vertex = scale_ / 2.0;
    const double slope_east = (height_or_centre(px + 1LL, py) - height_or_centre(px - 1LL, py)) * per_vertex;
    const double slope_north = (height_or_centre(px, py + 1LL) - height_or_centre(px, py - 1LL)) * per_vertex;

    // Lambert shading under light from the north-west, 45 degrees up, relative to level ground.
    const double nx = -relief_z_factor * slope_east, ny = -relief_z_factor * slope_north;
    const double light = (-nx + ny + std::sqrt(2.0)) / (2.0 * std::sqrt(nx * nx + ny * ny + 1.0));
    const double level = std::sqrt(2.0) / 2.0;
    const double shade = centre < sea_level ? 1.0 : 0.35 + 0.65 * std::max(light, 0.0) / level;

    const Rgb colour = ramp(centre);
    out[0] = channel(colour.r * shade);
    out[1] = channel(colour.g * shade);
    out[2] = channel(colour.b * shade);
    out[3] = 255;
}

void MapCanvas::draw_row(std::uint32_t row, std::span<std::uint8_t> out) const {
    const std::uint32_t py = height() - 1 - row;
    for (std::uint32_t px = 0; px < width(); ++px) {
        std::uint8_t* pixel = out.data() + std::size_t{px} * bytes_per_pixel;
        const auto h = sample(px, py);
        if (!h) {
            std::fill_n(pixel, bytes_per_pixel, std::uint8_t{0});
            continue;
        }
        switch (style_) {
            case MapStyle::Relief: draw_relief_pixel(px, py, *h, pixel); break;
            case MapStyle::Gray16:
                pixel[0] = static_cast<std::uint8_t>(*h >> 8);
                pixel[1] = static_cast<std::uint8_t>(*h);
                pixel[2] = 0xFF;
                pixel[3] = 0xFF;
                break;
        }
    }
}

}  // namespace quorvel
