// Writing the entries of a packed directory: files read and compressed on several threads, written in order by one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvel/dat/archive/qva_stream_writer.hpp"
#include "quorvel/dat/error_chain.hpp"

namespace quorvel {

/// One file to pack under its id and type.
struct PackItem {
    std::uint32_t id = 0;
    std::uint32_t type = 0;
    std::string path;  // a string, not a std::filesystem::path: building one per file is costly
};

/// Writes `items` through `stream` in their order, each file read when its turn comes. With `jobs`
/// above 1 and a compressing stream, this thread and `jobs` - 1 others read and compress files (as
/// the stream would, against its dictionaries), at most a few per thread ahead of the last written,
/// and this thread writes them in order; the archive's bytes are the same for every `jobs`. Fails
/// with the read error of the first file in order that cannot be read, or with "Failed to write QVA
/// file" and the writer's error; nothing of a later file is written then.
/// `written`, when set, is called on this thread after each entry with the bytes it took.
Result<> write_pack_entries(QvaStreamWriter& stream, bool compress, std::string_view label,
                            const std::vector<PackItem>& items, unsigned jobs,
                            const std::function<void(std::uint64_t bytes)>& written);

}  // namespace quorvel
