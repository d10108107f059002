// Decoding a PNG file as stored, for tests that check images the program wrote.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace quorvel::test {

/// An image's samples without any conversion: `channels` samples a pixel, rows from the top.
struct DecodedPng {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bit_depth = 0;
    int channels = 0;
    std::vector<std::uint16_t> samples;

    /// Sample `channel` of pixel (x, row).
    std::uint16_t at(std::uint32_t x, std::uint32_t row, int channel) const {
        return samples[(std::size_t{row} * width + x) * static_cast<std::size_t>(channels) + static_cast<std::size_t>(channel)];
    }
};

/// The decoded image; none when the file cannot be read or is not a valid PNG.
std::optional<DecodedPng> read_png(const std::filesystem::path& path);

}  // namespace quorvel::test
