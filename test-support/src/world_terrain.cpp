// A made-up world's terrain: a few octaves of smoothed value noise over the whole vertex grid.
#include "quorvel/test_support/world_terrain.hpp"

#include <algorithm>
#include <cmath>

#include "quorvel/test_support/dat_writer.hpp"
#include "quorvel/test_support/landblock_builder.hpp"

namespace quorvel::test {

namespace {

// A fixed pseudo-random value in [0, 1) for each lattice point and octave.
double lattice(std::int64_t ix, std::int64_t iy, int octave) {
    std::uint64_t h = static_cast<std::uint64_t>(ix) * 0x9E3779B97F4A7C15ULL ^
                      static_cast<std::uint64_t>(iy) * 0xC2B2AE3D27D4EB4FULL ^ static_cast<std::uint64_t>(octave) << 56;
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 29;
    return static_cast<double>(h >> 11) / static_cast<double>(1ULL << 53);
}

double smooth_noise(double x, double y, int octave) {
    const double fx = std::floor(x), fy = std::floor(y);
    const auto ix = static_cast<std::int64_t>(fx), iy = static_cast<std::int64_t>(fy);
    const auto ease = [](double t) { return t * t * (3 - 2 * t); };
    const double tx = ease(x - fx), ty = ease(y - fy);
    const double south = lattice(ix, iy, octave) + tx * (lattice(ix + 1, iy, octave) - lattice(ix, iy, octave));
    const double north = lattice(ix, iy + 1, octave) + tx * (lattice(ix + 1, iy + 1, octave) - lattice(ix, iy + 1, octave));
    return south + ty * (north - south);
}

// Height byte of world vertex (vx, vy): about a third of the world under the sea, peaks near 255.
std::uint8_t world_height(double vx, double vy) {
    double sum = 0, amplitude = 1, total = 0, period = 96;
    for (int octave = 0; octave < 5; ++octave, amplitude *= 0.5, period /= 2) {
        sum += amplitude * smooth_noise(vx / period, vy / period, octave);
        total += amplitude;
    }
    const double t = std::clamp((sum / total - 0.2) / 0.6, 0.0, 1.0);
    return static_cast<std::uint8_t>(std::lround(255 * t * t));
}

// Terrain word of world vertex (vx, vy): a surface type from the height and a slowly changing
// climate, a scenery choice from a faster noise, and a road along every 64th vertex line; a few
// dozen distinct words, clustered by region as real terrain is.
std::uint16_t world_terrain_word(std::uint32_t vx, std::uint32_t vy, std::uint8_t height) {
    const int climate = static_cast<int>(smooth_noise(vx / 160.0, vy / 160.0, 7) * 4);
    int surface = 0;
    if (height < 20) surface = 0x10 + (climate & 1);
    else if (height < 60) surface = climate * 2;
    else if (height < 160) surface = 8 + climate;
    else surface = 0x14 + (climate >> 1);
    const int scenery = static_cast<int>(smooth_noise(vx / 12.0, vy / 12.0, 8) * 4);
    const int road = (vx % 64 == 0 || vy % 64 == 0) ? 1 : 0;
    return static_cast<std::uint16_t>(road | surface << 2 | scenery << 11);
}

}  // namespace

CellLandblock world_cell_landblock(std::uint32_t x, std::uint32_t y) {
    CellLandblock c{.id = (x << 24) | (y << 16) | 0xFFFF, .has_objects = 0, .terrain = {}, .height = {}};
    for (std::uint32_t column = 0; column < CellLandblock::grid_side; ++column) {
        for (std::uint32_t row = 0; row < CellLandblock::grid_side; ++row) {
            const std::uint32_t vx = x * 8 + column, vy = y * 8 + row;
            c.height.push_back(world_height(vx, vy));
            c.terrain.push_back(world_terrain_word(vx, vy, c.height.back()));
        }
    }
    return c;
}

bool write_world_dat(const std::filesystem::path& path, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1,
                     std::uint32_t y1) {
    DatWriter writer({.header = cell_header()});
    for (std::uint32_t x = x0; x <= x1; ++x)
        for (std::uint32_t y = y0; y <= y1; ++y) {
            const CellLandblock c = world_cell_landblock(x, y);
            writer.add(c.id, cell_landblock_bytes(c));
        }
    return std::move(writer).finish().write(path);
}

}  // namespace quorvel::test
