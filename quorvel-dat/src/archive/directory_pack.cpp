// Listing a directory of entry files, then streaming them into an archive in id order.
#include "quorvel/dat/archive/directory_pack.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "quorvel/dat/archive/pack_writer.hpp"
#include "quorvel/dat/archive/qva_stream_writer.hpp"
#include "quorvel/dat/dataset_labels.hpp"
#include "quorvel/dat/utils/parse_number.hpp"
#include "quorvel/dat/utils/path_parts.hpp"
#include "quorvel/dat/utils/utf8.hpp"
#include "quorvel/dat/utils/whole_file.hpp"

namespace quorvel {

std::string_view pack_namespace_for(const std::filesystem::path& output) {
    const std::string stem = split_file_name(output).stem;
    if (!is_valid_utf8(stem)) return portal_namespace_label;
    return to_ascii_lower(stem).find("cell") != std::string::npos ? cell_namespace_label : portal_namespace_label;
}

namespace {

struct EntryName {
    std::string_view id;
    std::string_view type;
};

// "[ID].[TYPE]": exactly one dot.
std::optional<EntryName> split_entry_name(std::string_view name) {
    const auto dot = name.find('.');
    if (dot == std::string_view::npos || name.find('.', dot + 1) != std::string_view::npos) return std::nullopt;
    return EntryName{name.substr(0, dot), name.substr(dot + 1)};
}

Result<std::vector<PackItem>> list_entries(const std::filesystem::path& input, std::string_view label,
                                           const PackObserver& observer) {
    std::error_code ec;
    std::filesystem::directory_iterator it(input, ec);
    if (ec) return std::unexpected(Error(ec.message()).context("Failed to read input directory"));

    std::vector<PackItem> items;
    std::unordered_set<std::uint32_t> ids;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) return std::unexpected(Error(ec.message()));
        const auto& path = it->path();
        std::error_code status_ec;
        if (!std::filesystem::is_regular_file(path, status_ec)) continue;

        std::string name = path.filename().string();
        if (!is_valid_utf8(name)) name.clear();
        const auto parts = split_entry_name(name);
        if (!parts) {
            if (observer.skipped) observer.skipped(name);
            continue;
        }
        auto id = parse_hex_u32(parts->id);
        if (!id) return std::unexpected(std::move(id.error()).context(fmt::format("Invalid hex ID in filename: {}", name)));
        auto type = parse_hex_u32(parts->type);
        if (!type)
            return std::unexpected(std::move(type.error()).context(fmt::format("Invalid hex Type ID in filename: {}", name)));

        // The bytes are read while the archive is written; opening the file now keeps an unreadable
        // file failing at its place in the listing.
        if (auto readable = check_readable(path); !readable) return std::unexpected(std::move(readable.error()));
        if (!ids.insert(*id).second)
            return std::unexpected(Error(DatError::duplicate_namespaced_id(std::string(label), *id)));
        items.push_back(PackItem{*id, *type, path});
    }
    if (ec) return std::unexpected(Error(ec.message()));
    return items;
}

// The archive is written from the sorted listing, so that its bytes do not depend on the order the
// directory lists its files in.
Result<> write_archive(const std::filesystem::path& output, bool compress, unsigned jobs, std::string_view label,
                       std::vector<PackItem>& items, const PackObserver& observer) {
    std::sort(items.begin(), items.end(), [](const PackItem& a, const PackItem& b) { return a.id < b.id; });
    auto stream = QvaStreamWriter::create(output, compress);
    if (!stream) return std::unexpected(Error(stream.error()).context("Failed to write QVA file"));
    if (observer.writing) observer.writing(items.size());
    if (jobs == 0) jobs = std::max(1u, std::thread::hardware_concurrency());
    if (auto written = write_pack_entries(*stream, compress, label, items, jobs, observer.written); !written)
        return written;
    if (auto written = std::move(*stream).finish(); !written)
        return std::unexpected(Error(written.error()).context("Failed to write QVA file"));
    return {};
}

}  // namespace

Result<std::uint64_t> pack_directory(const std::filesystem::path& input, const std::filesystem::path& output,
                                     bool compress, unsigned jobs, const PackObserver& observer) {
    const std::string_view label = pack_namespace_for(output);
    auto items = list_entries(input, label, observer);
    if (!items) return std::unexpected(std::move(items.error()));
    if (auto written = write_archive(output, compress, jobs, label, *items, observer); !written)
        return std::unexpected(std::move(written.error()));
    return items->size();
}

}  // namespace quorvel
