// The "export" subcommand: one entry's bytes, as the provider returns them, to a file.
#include <fmt/format.h>

#include "commands/export/export.hpp"
#include "quorvel/dat/utils/quote_path.hpp"
#include "quorvel/tools/output_file.hpp"

namespace quorvel {

namespace {

// An archive entry's default name carries its namespace; any failure to form it falls back to the plain name.
std::filesystem::path default_export_name(const Provider& provider, const ExportCommand& command, std::uint32_t id) {
    auto found = provider.source().find(command.namespace_label, id);
    if (found && found->namespace_) {
        std::string label(found->namespace_->as_str());
        for (char& c : label)
            if (c == '/' || c == ':' || c == '\\') c = '_';
        return fmt::format("{}_{:08X}.bin", label, id);
    }
    return fmt::format("{:08X}.bin", id);
}

}  // namespace

Result<> run_export(const ExportCommand& command, Output& out) {
    auto entry = read_command_entry(command);
    if (!entry) return std::unexpected(std::move(entry.error()));
    const auto& [provider, id, data] = *entry;

    auto target = OutputTarget::resolve(command.output ? *command.output : default_export_name(provider, command, id),
                                        provider.source());
    if (!target) return std::unexpected(std::move(target.error()));
    if (auto written = write_output(*target, data, out); !written) return written;
    target->report(out, "Exported {:08X} to {}\n", id, quote_path(target->path()));
    return {};
}

namespace {

void declare(CLI::App& sub, ExportCommand& command) {
    declare_entry_command(sub, command);
}

}  // namespace

constinit const CommandDefinition<ExportCommand> ExportCommand::definition{
    "export", "Export a file to disk", "", declare, run_export};

}  // namespace quorvel
