// The "diff" subcommand's arguments and handler: which entries differ between two inputs.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "quorvel/tools/command.hpp"

namespace quorvel {

struct DiffCommand {
    std::filesystem::path old_path;
    std::filesystem::path new_path;
    std::optional<std::string> namespace_label;
    bool records = false;
    bool json = false;
    bool exit_code = false;
    unsigned jobs = 0;
    bool operator==(const DiffCommand&) const = default;

    static const CommandDefinition<DiffCommand> definition;
};

/// Prints one line per entry added, removed or changed, in id order, and a summary. Fails when
/// either input cannot be read, and, with --exit-code, quietly when the inputs differ.
Result<> run_diff(const DiffCommand& command, Output& out);

class Provider;
/// run_diff on inputs already opened; the paths of `command` play no part.
Result<> diff_inputs(const Provider& old_input, const Provider& new_input, const DiffCommand& command, Output& out);

}  // namespace quorvel
