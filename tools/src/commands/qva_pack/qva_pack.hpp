// The "qva-pack" subcommand's arguments and handler: a directory of [ID].[TYPE] files packed into a QVA archive.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "quorvel/tools/command.hpp"

namespace quorvel {

struct QvaPackCommand {
    std::filesystem::path input;
    std::filesystem::path output;
    bool compress = false;
    /// Threads that compress; 0 for one per core.
    unsigned jobs = 0;
    /// Train a zstd dictionary per type (needs `compress`).
    bool dictionaries = false;
    /// The namespace to file the entries under instead of the one the output's name chooses.
    std::optional<std::string> namespace_label{};
    bool operator==(const QvaPackCommand&) const = default;

    static const CommandDefinition<QvaPackCommand> definition;
};

Result<> run_qva_pack(const QvaPackCommand& command, Output& out);

}  // namespace quorvel
