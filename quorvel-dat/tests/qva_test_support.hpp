// Helpers shared by the archive tests: whole-file I/O, payloads, example archives and resource limits.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <sys/resource.h>
#include <zstd.h>

#include <fmt/format.h>

#include "quorvel/dat/archive/qva_writer.hpp"
#include "quorvel/test_support/byte_builder.hpp"
#include "quorvel/test_support/landblock_builder.hpp"
#include "quorvel/test_support/qva_records.hpp"
#include "quorvel/test_support/temp_dir.hpp"
#include "quorvel/test_support/world_terrain.hpp"

namespace quorvel::test {

inline std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

/// One zstd frame of `data`, declaring its content size or not.
inline std::vector<std::uint8_t> zstd_frame(const std::vector<std::uint8_t>& data, bool declare_size) {
    ZSTD_CCtx* cctx = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_contentSizeFlag, declare_size ? 1 : 0);
    std::vector<std::uint8_t> out(ZSTD_compressBound(data.size()));
    const std::size_t n = ZSTD_compress2(cctx, out.data(), out.size(), data.data(), data.size());
    ZSTD_freeCCtx(cctx);
    out.resize(n);
    return out;
}

/// `n` bytes of a pattern zstd cannot shorten much at this size, distinct per seed.
inline std::vector<std::uint8_t> pattern_bytes(std::size_t n, std::uint8_t seed) {
    std::vector<std::uint8_t> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(seed + i * 7);
    return out;
}

/// Payloads of the two-entry example archive: id 1 (type 6, 100 bytes) and id 2 (type 10, 50 bytes).
inline std::vector<std::uint8_t> example_payload_1() { return pattern_bytes(100, 1); }
inline std::vector<std::uint8_t> example_payload_2() { return pattern_bytes(50, 101); }

/// The 338-byte archive with those two raw entries in "eor/portal".
inline std::vector<std::uint8_t> example_archive() {
    ByteBuilder b;
    qva_header(b, 2, 218, 44);
    b.bytes(example_payload_1());  // 24..123
    b.bytes(example_payload_2());  // 124..173
    b.u32(1);                      // namespace record count
    qva_namespace_record(b, "eor/portal", 0, 2);
    qva_entry(b, {"eor/portal", 1, 6, 24, 100, 100});
    qva_entry(b, {"eor/portal", 2, 10, 124, 50, 50});
    return b.take();
}

/// The 28-byte archive without entries.
inline std::vector<std::uint8_t> empty_archive() {
    ByteBuilder b;
    qva_header(b, 0, 28, 4);
    b.u32(0);  // namespace record count
    return b.take();
}

/// One entry of the dictionary examples.
struct ExampleEntry {
    std::uint32_t id = 0;
    std::uint32_t type = 0;
    std::vector<std::uint8_t> bytes;
};

/// Entries that dictionaries shrink: 1024 terrain records of type 0 (a 32 x 32 patch of the made-up
/// world), 200 small text records of type 0x13 that share their field names but not their values,
/// and three entries of type 6, too few for a dictionary.
inline std::vector<ExampleEntry> dictionary_example_entries() {
    std::vector<ExampleEntry> entries;
    for (std::uint32_t x = 0; x < 32; ++x)
        for (std::uint32_t y = 0; y < 32; ++y) {
            const auto record = world_cell_landblock(x + 40, y + 60);
            entries.push_back({record.id, 0, cell_landblock_bytes(record)});
        }
    for (std::uint32_t k = 0; k < 200; ++k) {
        const std::string text = fmt::format(
            "name=Guard {0}; level={1}; strength={2}; hitpoints={3}; faction={4}; wander_radius={5:.2f}; ", k,
            (k * 37) % 90 + 1, (k * 53) % 200 + 10, (k * 101) % 5000, (k % 7 == 0) ? "north" : "south", k * 0.73);
        entries.push_back({0x13000000 + k, 0x13, {text.begin(), text.end()}});
    }
    for (std::uint32_t k = 0; k < 3; ++k) entries.push_back({0x06000000 + k, 6, pattern_bytes(300 + k, 7)});
    return entries;
}

/// The version 3 archive of those entries, written by QvaWriter with dictionary training; `label`
/// is the namespace of every entry.
inline void write_dictionary_example(const std::filesystem::path& path, std::string_view label = "eor/cell") {
    QvaWriter writer;
    writer.train_dictionaries = true;
    for (auto& e : dictionary_example_entries())
        if (!writer.add(label, e.id, e.type, std::move(e.bytes))) throw std::runtime_error("cannot add an entry");
    if (!std::move(writer).write(path)) throw std::runtime_error("cannot write the example archive");
}

/// Sets a resource limit for the lifetime of the guard.
class ResourceLimit {
public:
    ResourceLimit(int resource, rlim_t soft) : resource_(resource) {
        ::getrlimit(resource_, &saved_);
        rlimit limit = saved_;
        limit.rlim_cur = soft;
        ::setrlimit(resource_, &limit);
    }
    ~ResourceLimit() { ::setrlimit(resource_, &saved_); }
    ResourceLimit(const ResourceLimit&) = delete;
    ResourceLimit& operator=(const ResourceLimit&) = delete;

private:
    int resource_;
    rlimit saved_{};
};

}  // namespace quorvel::test
