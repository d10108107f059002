// Writing a PNG image row by row through the atomic writer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

#include "quorvel/tools/error.hpp"
#include "quorvel/tools/output_file.hpp"

namespace quorvel {

/// RGBA with 8 bits a channel, or grey and alpha with 16 bits a channel (big-endian); 4 bytes a pixel either way.
enum class PngPixels { Rgba8, GrayAlpha16 };

struct PngShape {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    PngPixels pixels = PngPixels::Rgba8;
};

/// Fills its span (width * 4 bytes) with the given image row, 0 being the top.
using PngRowSource = std::function<void(std::uint32_t row, std::span<std::uint8_t> bytes)>;

/// Writes the image to `target` (standard output through `out`), asking `draw_row` for each row from
/// the top, holding one row at a time; a file appears whole or not at all. Fails with the operating
/// system's error or the PNG library's message (a width or height of 0 or above 2^31 - 1), wrapped in
/// "Failed to write {path}".
Result<> write_png(const OutputTarget& target, Output& out, const PngShape& shape, const PngRowSource& draw_row);

}  // namespace quorvel
