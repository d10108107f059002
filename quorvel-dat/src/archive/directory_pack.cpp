// Listing a directory of entry files, training dictionaries on them when asked, then streaming them into
// an archive in id order.
#include "quorvel/dat/archive/directory_pack.hpp"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "quorvel/dat/archive/pack_writer.hpp"
#include "quorvel/dat/archive/qva_dictionary.hpp"
#include "quorvel/dat/archive/qva_stream_writer.hpp"
#include "quorvel/dat/dataset_labels.hpp"
#include "quorvel/dat/resource_namespace.hpp"
#include "quorvel/dat/utils/parse_number.hpp"
#include "quorvel/dat/utils/file.hpp"
#include "quorvel/dat/utils/path_parts.hpp"
#include "quorvel/dat/utils/quote_path.hpp"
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

// Opening each file as it is listed would cost two system calls per file on the one thread that lists,
// before any work is shared out; the workers open the files anyway. The listing opens them only where
// an unreadable file listed earlier would change what is reported: before a name is reported as
// skipped and before a listing error. After any later failure the directory is listed again opening
// every file (`every_file`), so that an unreadable file still fails at its place in the listing, as
// the first thing wrong.
enum class OpenChecks { where_reported, every_file };

// Opens the files listed since the last check, in listing order.
Result<> check_listed(const std::vector<PackItem>& items, std::size_t& checked) {
    for (; checked < items.size(); ++checked)
        if (auto readable = check_readable(items[checked].path); !readable) return readable;
    return {};
}

// Whether the listed entry is a regular file, following a symbolic link; only a link, or a file system
// that does not give types in its listing, costs a status query.
bool is_regular_file(DIR* dir, const dirent& entry) {
    if (entry.d_type == DT_REG) return true;
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
    struct stat st {};
    return ::fstatat(::dirfd(dir), entry.d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

// Whether the listed regular file is `output`, by any name or link. The listing's inode number spares
// a status query for every file but the few that might be it.
bool is_output(DIR* dir, const dirent& entry, const std::optional<FileIdentity>& output) {
    if (!output || (entry.d_type == DT_REG && entry.d_ino != output->inode)) return false;
    struct stat st {};
    return ::fstatat(::dirfd(dir), entry.d_name, &st, 0) == 0 &&
           FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)} == *output;
}

struct DirCloser {
    void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};

// Listed with the C library rather than std::filesystem, which builds and copies a path of several
// parts for every file: that was most of the listing's time, on the one thread that lists.
Result<std::vector<PackItem>> list_entries(const std::filesystem::path& input, const std::filesystem::path& output,
                                           std::string_view label, const PackObserver& observer, OpenChecks checks) {
    // Packing into one of the files it packs would replace that file by the archive.
    const auto output_identity = file_identity(output);
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(input.c_str()));
    if (!dir) return std::unexpected(Error(IoError::from_errno(errno).message()).context("Failed to read input directory"));
    std::string prefix = input.native();
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';

    std::vector<PackItem> items;
    std::size_t checked = 0;
    std::unordered_set<std::uint32_t> ids;
    while (true) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0) return std::unexpected(Error(IoError::from_errno(errno).message()));
            break;
        }
        const std::string_view listed = entry->d_name;
        if (listed == "." || listed == ".." || !is_regular_file(dir.get(), *entry)) continue;

        const std::string_view name = is_valid_utf8(listed) ? listed : std::string_view();
        const auto parts = split_entry_name(name);
        if (!parts) {
            if (auto readable = check_listed(items, checked); !readable) return std::unexpected(std::move(readable.error()));
            if (observer.skipped) observer.skipped(name);
            continue;
        }
        auto id = parse_hex_u32(parts->id);
        auto type = parse_hex_u32(parts->type);
        if (!id || !type) {
            if (auto readable = check_listed(items, checked); !readable) return std::unexpected(std::move(readable.error()));
        }
        if (!id) return std::unexpected(std::move(id.error()).context(fmt::format("Invalid hex ID in filename: {}", name)));
        if (!type)
            return std::unexpected(std::move(type.error()).context(fmt::format("Invalid hex Type ID in filename: {}", name)));

        std::string path;
        path.reserve(prefix.size() + listed.size());
        path.append(prefix).append(listed);
        if (is_output(dir.get(), *entry, output_identity))
            return std::unexpected(Error(fmt::format("Refusing to write {}: it is the same file as the input file {}",
                                                     quote_path(output), quote_path(path))));
        items.push_back(PackItem{*id, *type, std::move(path)});
        const bool duplicate = !ids.insert(*id).second;
        if (duplicate || checks == OpenChecks::every_file) {
            if (auto readable = check_listed(items, checked); !readable) return std::unexpected(std::move(readable.error()));
        }
        if (duplicate) return std::unexpected(Error(DatError::duplicate_namespaced_id(std::string(label), *id)));
    }
    return items;
}

// Reads a spread of each type's files, chosen from their sizes alone, and trains on them.
Result<std::vector<QvaDictionary>> train_dictionaries(const std::vector<PackItem>& sorted) {
    std::map<std::uint32_t, std::vector<const PackItem*>> by_type;
    for (const auto& item : sorted) by_type[item.type].push_back(&item);
    std::vector<QvaTrainingSet> sets;
    std::vector<std::uint8_t> buffer;
    for (const auto& [type, items] : by_type) {
        std::vector<std::uint64_t> sizes;
        for (const auto* item : items) {
            std::error_code ec;
            const auto size = std::filesystem::file_size(item->path, ec);
            if (ec) return std::unexpected(Error(ec.message()));
            sizes.push_back(size);
        }
        QvaTrainingSet set{type, items.size(), {}};
        for (const auto position : qva_training_positions(sizes)) {
            auto bytes = read_whole_file_into(items[position]->path, buffer);
            if (!bytes) return std::unexpected(std::move(bytes.error()));
            set.samples.emplace_back(bytes->begin(), bytes->end());
        }
        sets.push_back(std::move(set));
    }
    auto trained = train_qva_dictionaries(sets);
    if (!trained) return std::unexpected(Error(trained.error()).context("Failed to train dictionaries"));
    return std::move(*trained);
}

// The archive is written from the sorted listing, so that its bytes do not depend on the order the
// directory lists its files in.
Result<> write_archive(const std::filesystem::path& output, const PackOptions& options, std::string_view label,
                       std::vector<PackItem> items, const PackObserver& observer) {
    std::sort(items.begin(), items.end(), [](const PackItem& a, const PackItem& b) { return a.id < b.id; });
    std::vector<QvaDictionary> dictionaries;
    if (options.compress && options.dictionaries) {
        auto trained = train_dictionaries(items);
        if (!trained) return std::unexpected(std::move(trained.error()));
        dictionaries = std::move(*trained);
    }
    auto stream = QvaStreamWriter::create(output, options.compress, std::move(dictionaries));
    if (!stream) return std::unexpected(Error(stream.error()).context("Failed to write QVA file"));
    if (observer.writing) observer.writing(items.size());
    const unsigned jobs = options.jobs != 0 ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
    if (auto written = write_pack_entries(*stream, options.compress, label, items, jobs, observer.written); !written)
        return written;
    if (auto written = std::move(*stream).finish(); !written)
        return std::unexpected(Error(written.error()).context("Failed to write QVA file"));
    return {};
}

}  // namespace

Result<std::uint64_t> pack_directory(const std::filesystem::path& input, const std::filesystem::path& output,
                                     const PackOptions& options, const PackObserver& observer) {
    if (options.namespace_label)
        if (auto valid = ResourceNamespace::create(*options.namespace_label); !valid)
            return std::unexpected(Error(valid.error()));
    const std::string_view label = options.namespace_label ? *options.namespace_label : pack_namespace_for(output);
    auto items = list_entries(input, output, label, observer, OpenChecks::where_reported);
    if (!items) return std::unexpected(std::move(items.error()));
    const std::uint64_t count = items->size();
    if (auto written = write_archive(output, options, label, std::move(*items), observer); !written) {
        if (auto relisted = list_entries(input, output, label, {}, OpenChecks::every_file); !relisted)
            return std::unexpected(std::move(relisted.error()));
        return std::unexpected(std::move(written.error()));
    }
    return count;
}

}  // namespace quorvel
