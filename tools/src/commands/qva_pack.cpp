// The "qva-pack" subcommand: a directory of [ID].[TYPE] files becomes one QVA archive.
#include <algorithm>
#include <map>
#include <thread>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "quorvel/dat/archive/qva_stream_writer.hpp"
#include "quorvel/dat/utils/utf8.hpp"
#include "quorvel/tools/arguments.hpp"
#include "quorvel/tools/commands/qva_pack.hpp"
#include "quorvel/tools/dataset_labels.hpp"
#include "quorvel/tools/file_io.hpp"
#include "quorvel/tools/pack_writer.hpp"
#include "quorvel/tools/parse_id.hpp"
#include "quorvel/tools/path_parts.hpp"
#include "quorvel/tools/progress.hpp"
#include "quorvel/tools/quote_path.hpp"

namespace quorvel {

namespace {

// Output names whose stem mentions "cell" hold the cell dataset; everything else the portal one.
std::string_view namespace_for_output(const std::filesystem::path& output) {
    const std::string stem = split_file_name(output).stem;
    if (!is_valid_utf8(stem)) return portal_namespace_label;
    return to_ascii_lower(stem).find("cell") != std::string::npos ? cell_namespace_label : portal_namespace_label;
}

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
Result<> write_archive(const QvaPackCommand& command, std::string_view label, std::vector<PackItem>& items) {
    std::sort(items.begin(), items.end(), [](const PackItem& a, const PackItem& b) { return a.id < b.id; });
    std::vector<QvaDictionary> dictionaries;
    if (command.dictionaries) {
        auto trained = train_dictionaries(items);
        if (!trained) return std::unexpected(std::move(trained.error()));
        dictionaries = std::move(*trained);
    }
    auto stream = QvaStreamWriter::create(command.output, command.compress, std::move(dictionaries));
    if (!stream) return std::unexpected(Error(stream.error()).context("Failed to write QVA file"));
    Progress progress("qva-pack", items.size());
    const unsigned jobs = command.jobs != 0 ? command.jobs : std::max(1u, std::thread::hardware_concurrency());
    if (auto written = write_pack_entries(*stream, command.compress, label, items, jobs, progress); !written)
        return written;
    if (auto written = std::move(*stream).finish(); !written)
        return std::unexpected(Error(written.error()).context("Failed to write QVA file"));
    return {};
}

}  // namespace

Result<> run_qva_pack(const QvaPackCommand& command, Output& out) {
    const std::string label(namespace_for_output(command.output));
    out.print("Packing files from {} into {}\n", quote_path(command.input), quote_path(command.output));

    std::error_code ec;
    std::filesystem::directory_iterator it(command.input, ec);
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
            out.print("Skipping {} (expected format: [ID].[TYPE] in hex)\n", name);
            continue;
        }
        auto id = parse_hex_u32(parts->id);
        if (!id) return std::unexpected(std::move(id.error()).context(fmt::format("Invalid hex ID in filename: {}", name)));
        auto type = parse_hex_u32(parts->type);
        if (!type)
            return std::unexpected(std::move(type.error()).context(fmt::format("Invalid hex Type ID in filename: {}", name)));

        // The bytes are read while the archive is written; opening the file now keeps an unreadable
        // file failing at its place in the listing.
        if (auto readable = check_readable(path); !readable) return readable;
        if (!ids.insert(*id).second) return std::unexpected(Error(DatError::duplicate_namespaced_id(label, *id)));
        items.push_back(PackItem{*id, *type, path});
    }
    if (ec) return std::unexpected(Error(ec.message()));

    if (auto written = write_archive(command, label, items); !written) return written;
    out.print("Successfully packed {} files into {}\n", items.size(), quote_path(command.output));
    return {};
}

namespace {

void declare(CLI::App& sub, QvaPackCommand& command) {
    add_positional_path(sub, "INPUT", command.input, "Input directory containing files named [ID].[TYPE] (hex)");
    add_positional_path(sub, "OUTPUT", command.output, "Output QVA file");
    auto* compress = sub.add_flag("-c,--compress", command.compress, "Enable compression");
    sub.add_flag("--dict", command.dictionaries,
                 "Train a zstd dictionary per type id and compress that type's entries against it (needs -c)")
        ->needs(compress);
    sub.add_option("-j,--jobs", command.jobs, "Threads that compress (default: one per core)")
        ->check(CLI::PositiveNumber)
        ->type_name("N");
}

}  // namespace

constexpr const char* footer =
    "With --dict, a dictionary is trained for each type id with enough entries and kept where it\n"
    "saves more than its own size; the archive is then version 3 (dictionaries and a compressed\n"
    "index), otherwise version 2. The same files always give the same archive.\n";

constinit const CommandSpec<QvaPackCommand> QvaPackCommand::spec{
    "qva-pack", "Pack a directory into an QVA archive", footer, declare, run_qva_pack};

}  // namespace quorvel
