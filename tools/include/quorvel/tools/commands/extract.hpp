// The "extract" subcommand's arguments and handler: one entry to a file in its native format.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "quorvel/tools/command.hpp"

namespace quorvel {

struct ExtractCommand {
    std::filesystem::path path;
    std::string id;
    std::optional<std::string> namespace_label;
    std::optional<std::filesystem::path> output;
    bool operator==(const ExtractCommand&) const = default;

    static const CommandSpec<ExtractCommand> spec;
};

Result<> run_extract(const ExtractCommand& command, Output& out);

}  // namespace quorvel
