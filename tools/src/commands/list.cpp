// The "list" subcommand: one line per entry.
#include <unordered_map>

#include "quorvel/dat/file_type.hpp"
#include "quorvel/tools/arguments.hpp"
#include "quorvel/tools/commands/list.hpp"
#include "quorvel/tools/entry_json.hpp"
#include "quorvel/tools/list_line.hpp"
#include "quorvel/tools/provider.hpp"
#include "quorvel/tools/type_label.hpp"

namespace quorvel {

namespace {

DatResult<void> list_json(const Source& source, Output& out) {
    EntryJsonLines lines;
    return source.for_each_entry([&](const SourceEntry& entry) -> DatResult<void> {
        out.write(lines.format(entry));
        return {};
    });
}

}  // namespace

Result<> run_list(const ListCommand& command, Output& out) {
    auto provider = Provider::open(command.path);
    if (!provider) return std::unexpected(std::move(provider.error()));
    if (command.json) {
        if (auto listed = list_json(provider->source(), out); !listed) return std::unexpected(Error(listed.error()));
        return {};
    }

    // An archive's type text carries its code; each is formatted once.
    std::unordered_map<std::uint32_t, std::string> type_labels;
    std::string line;
    auto walked = provider->source().for_each_entry([&](const SourceEntry& entry) -> DatResult<void> {
        line.clear();
        if (!entry.namespace_) {
            // A DAT entry's offset is a 32-bit field.
            append_dat_list_line(line, entry.id, label(static_cast<DatFileType>(entry.type)), entry.size,
                                 static_cast<std::uint32_t>(entry.offset), entry.flags);
        } else {
            auto type = type_labels.find(entry.type);
            if (type == type_labels.end()) type = type_labels.emplace(entry.type, format_type_label(entry.type)).first;
            append_qva_list_line(line, entry.namespace_->as_str(), entry.id, type->second, entry.size, entry.offset,
                                 entry.flags);
        }
        out.write(line);
        return {};
    });
    if (!walked) return std::unexpected(Error(walked.error()));
    return {};
}

namespace {

void declare(CLI::App& sub, ListCommand& command) {
    add_path(sub, command.path);
    add_json(sub, command.json);
}

}  // namespace

constinit const CommandSpec<ListCommand> ListCommand::spec{"list", "List all files in the DAT", "", declare, run_list};

}  // namespace quorvel
