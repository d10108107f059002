// Deterministic benchmark datasets: which entries each input holds, and their bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "quorvel/test_support/rng.hpp"

namespace quorvel::bench {

using test::Rng;

/// One entry of a dataset; its bytes follow from `seed`, so nothing has to be held.
struct BenchEntry {
    std::uint32_t id = 0;
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    /// Structured, repetitive bytes (models, tables, text) rather than noise (textures, sounds).
    bool compressible = false;
    /// Stored LZ-compressed in a DAT file.
    bool compressed = false;
    std::uint64_t seed = 0;
};

/// The bytes of an entry: noise, or phrases from a shared vocabulary with a little noise between.
std::vector<std::uint8_t> payload_of(const BenchEntry& entry);

/// A portal-like DAT: mixed content types and sizes, a third of the repetitive entries compressed.
std::vector<BenchEntry> portal_entries(std::size_t count);
/// A cell-like DAT: per landblock its two records and a varying number of small cells.
std::vector<BenchEntry> cell_entries(std::size_t count);
/// A QVA archive of small entries; every smaller set is a prefix of a larger one.
std::vector<BenchEntry> qva_entries(std::size_t count);
/// Loose entry files for packing: about 16 KB on average, half of them noise.
std::vector<BenchEntry> pack_entries(std::size_t count);

}  // namespace quorvel::bench
