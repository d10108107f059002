// Directories of loose [ID].[TYPE] files that look like real game data, for packing tests and
// benchmarks: never constant or repeated records, which would flatter every compressor.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace quorvel::test {

struct LooseFile {
    std::uint32_t id = 0;
    std::uint32_t type = 0;
    std::vector<std::uint8_t> bytes;
};

/// A cell-like directory for landblocks 0..side-1 by 0..side-1: each landblock's terrain record
/// (type 0xFE, heights and terrain words of the made-up world, continuous across edges) and its
/// info record (type 0xFF, 0 to 24 objects from a few hundred models at float positions and turns,
/// now and then a building).
std::vector<LooseFile> cell_corpus(std::uint32_t side);

/// A portal-like directory of `count` object templates (type 0x0E): each a weenie record with a
/// name made of syllables and its own choice among some thirty properties.
std::vector<LooseFile> template_corpus(std::uint32_t count);

/// Writes each file as DIR/{ID:08X}.{TYPE:X}; false when one cannot be written.
bool write_loose_files(const std::filesystem::path& dir, const std::vector<LooseFile>& files);

}  // namespace quorvel::test
