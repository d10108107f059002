// Writing the DAT files and QVA archives that end-to-end tests run the program on.
#include "archive_inputs.hpp"

#include <fstream>
#include <stdexcept>

#include <fmt/format.h>

#include "quorvel/common/byte_cursor.hpp"
#include "quorvel/dat/archive/qva_writer.hpp"

namespace quorvel::test {

void write_dat(const std::filesystem::path& path, const std::vector<std::pair<std::uint32_t, Bytes>>& entries,
               const DatHeader& header) {
    // The entries go into the writer in the order given. The finished image is written in one
    // step, and a false result from write becomes an exception so that a test's setup stops at the
    // first failure.
    DatWriter writer({.header = header});
    for (const auto& [id, bytes] : entries) writer.add(id, bytes);
    // finish is called on an rvalue, so the writer is consumed here and must not be used
    // afterwards.
    if (!std::move(writer).finish().write(path)) throw std::runtime_error("cannot write " + path.native());
}

void write_qva(const std::filesystem::path& path, std::vector<QvaItem> items, bool compress, bool dictionaries) {
    QvaWriter writer;
    writer.compress = compress;
    writer.train_dictionaries = dictionaries;
    // Each payload is moved into the writer, which is why `items` is taken by value. The first
    // item the writer rejects throws with the writer's own message, and no archive file is
    // written.
    for (auto& item : items)
        if (auto added = writer.add(item.label, item.file_id, item.type_id, std::move(item.payload)); !added)
            throw std::runtime_error(added.error().message());
    // write also consumes the writer. Its error message becomes the exception text.
    if (auto written = std::move(writer).write(path); !written) throw std::runtime_error(written.error().message());
}

std::vector<QvaItem> dictionary_filler(const std::string& label) {
    std::vector<QvaItem> items;
    for (std::uint32_t k = 0; k < 200; ++k) {
        // For k = 3 this gives level (111 % 90) + 1 = 22, strength 159 % 200 + 10 = 169, hitpoints
        // 303, faction "south" (3 % 7 != 0) and wander_radius 2.19. Levels stay in 1..90,
        // strengths in 10..209 and hitpoints in 0..4999.
        const std::string text = fmt::format(
            "name=Guard {0}; level={1}; strength={2}; hitpoints={3}; faction={4}; wander_radius={5:.2f}; ", k,
            (k * 37) % 90 + 1, (k * 53) % 200 + 10, (k * 101) % 5000, k % 7 == 0 ? "north" : "south", k * 0.73);
        // The ids run from 0x13000000 to 0x130000C7, so no two items share one.
        items.push_back({label, 0x13000000 + k, 0x13, Bytes(text.begin(), text.end())});
    }
    return items;
}

namespace {

// Overwrites `bytes` at `field_offset` within index record `position`.
void patch_index_record(const std::filesystem::path& path, std::uint32_t position, std::uint32_t field_offset,
                        std::span<const std::uint8_t> bytes) {
    // The file is opened for both input and output, so its other bytes are kept and only the named
    // field is overwritten in place.
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    std::uint8_t header[24];
    file.read(reinterpret_cast<char*>(header), sizeof header);
    // The index offset is the little-endian 64-bit value at byte 12 of the 24-byte header.
    const auto index_offset = load_le<std::uint64_t>(header + 12);
    // Index records are 60 bytes each. For position 2 and field offset 32, the write starts at
    // index_offset + 120 + 32 = index_offset + 152.
    file.seekp(static_cast<std::streamoff>(index_offset + 60 * std::uint64_t{position} + field_offset));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A short header read, a bad seek or a failed write all leave the stream failed, so this one
    // check covers all three.
    if (!file) throw std::runtime_error("cannot patch " + path.native());
}

}  // namespace

void patch_index_namespace(const std::filesystem::path& path, std::uint32_t position, std::span<const std::uint8_t, 32> bytes) {
    patch_index_record(path, position, 0, bytes);
}

void patch_index_id(const std::filesystem::path& path, std::uint32_t position, std::uint32_t file_id) {
    std::uint8_t field[4];
    store_le<std::uint32_t>(field, file_id);
    // After the namespace (32 bytes).
    patch_index_record(path, position, 32, field);
}

void patch_index_sizes(const std::filesystem::path& path, std::uint32_t position, std::uint32_t size, std::uint32_t comp_size) {
    std::uint8_t fields[8];
    // size and comp_size sit next to each other, so both go out in a single 8-byte write at offset
    // 48, with comp_size at 52.
    store_le<std::uint32_t>(fields, size);
    store_le<std::uint32_t>(fields + 4, comp_size);
    // namespace (32), file_id (4), type_id (4), offset (8), then size and comp_size.
    patch_index_record(path, position, 48, fields);
}

}  // namespace quorvel::test
