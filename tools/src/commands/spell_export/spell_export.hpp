// The "spell-export" subcommand's arguments and handler: the spell table as JSON.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "commands/spell_export/spell_document.hpp"
#include "quorvel/tools/command.hpp"

namespace quorvel {

struct SpellExportCommand {
    std::filesystem::path path;
    std::optional<std::string> namespace_label;
    SpellExportRequest request;
    std::optional<std::filesystem::path> output;
    bool operator==(const SpellExportCommand&) const = default;

    static const CommandDefinition<SpellExportCommand> definition;
};

Result<> run_spell_export(const SpellExportCommand& command, Output& out);

}  // namespace quorvel
