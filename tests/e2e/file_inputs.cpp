// QVA archives and payloads for the file-command tests.
#include "file_inputs.hpp"

#include <stdexcept>

#include "quorvel/dat/archive/qva_writer.hpp"
#include "quorvel/test_support/byte_builder.hpp"

namespace quorvel::test {

// Pixels always start at byte 24: 16 bytes of 0xA5, the format word, then the fixed word
// 0x11223344.
std::vector<std::uint8_t> texture(std::uint32_t format, std::span<const std::uint8_t> pixels) {
    ByteBuilder b;
    b.fill(16, 0xA5)  // header bytes that are not interpreted
        .u32(format)  // format
        .u32(0x11223344)
        .bytes(pixels);
    return b.take();
}

// Samples start at byte 30 (12 + 16 + 2). The format block is self-consistent: byte rate 88200 =
// 22050 × 2 channels × 2 bytes, and block alignment 4 = 2 × 16 / 8.
std::vector<std::uint8_t> sound(std::span<const std::uint8_t> samples) {
    ByteBuilder b;
    b.fill(12, 0xEE)      // not used
        .u16(1)           // format tag: PCM
        .u16(2)           // channels
        .u32(22050)       // sample rate
        .u32(88200)       // byte rate
        .u16(4)           // block alignment
        .u16(16)          // bits per sample
        .u16(0xBEEF)      // not used
        .bytes(samples);  // samples
    return b.take();
}

// A 32-bit linear congruential sequence with the seed XORed into its start; each byte is the top 8
// bits of the next state. Output is deterministic, so pattern_bytes(10, s) equals the first ten
// bytes of pattern_bytes(100, s).
std::vector<std::uint8_t> pattern_bytes(std::size_t n, std::uint8_t seed) {
    std::vector<std::uint8_t> out(n);
    std::uint32_t state = 0x9E3779B9u ^ seed;
    for (auto& byte : out) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return out;
}

std::vector<std::uint8_t> compressible_bytes(std::size_t n) {
    std::vector<std::uint8_t> out(n);
    // Runs of 64 equal bytes cycling a, b, c: byte 130 is 'c' (130 / 64 = 2), byte 192 is 'a'
    // again.
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>('a' + (i / 64) % 3);
    return out;
}

std::vector<std::uint8_t> hand_archive(std::span<const std::uint8_t> payload, std::span<const EntryFields> entries) {
    struct Run {
        std::string_view label;
        std::uint32_t start = 0;
        std::uint32_t count = 0;
    };
    std::vector<Run> runs;
    for (std::uint32_t i = 0; i < entries.size(); ++i) {
        // Only adjacent equal labels share a run, so labels A, B, A give three namespace records.
        if (runs.empty() || runs.back().label != entries[i].label) runs.push_back({entries[i].label, i, 0});
        ++runs.back().count;
    }
    // A 4-byte record count plus 40 bytes per namespace record; two runs give 84. The index offset
    // adds the 24-byte header and the payload.
    const std::uint32_t metadata_size = static_cast<std::uint32_t>(4 + 40 * runs.size());

    ByteBuilder b;
    qva_header(b, static_cast<std::uint32_t>(entries.size()), 24 + payload.size() + metadata_size, metadata_size);
    b.bytes(payload);
    b.u32(static_cast<std::uint32_t>(runs.size()));  // namespace record count
    for (const auto& run : runs) qva_namespace_record(b, run.label, run.start, run.count);
    for (const auto& e : entries) qva_entry(b, e);
    return b.take();
}

}  // namespace quorvel::test
