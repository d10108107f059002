// The "export" subcommand's arguments and handler: one entry's bytes to a file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "quorvel/tools/command.hpp"

namespace quorvel {

struct ExportCommand {
    std::filesystem::path path;
    std::string id;
    std::optional<std::string> namespace_label;
    std::optional<std::filesystem::path> output;
    bool operator==(const ExportCommand&) const = default;

    static const CommandSpec<ExportCommand> spec;
};

Result<> run_export(const ExportCommand& command, Output& out);

}  // namespace quorvel
