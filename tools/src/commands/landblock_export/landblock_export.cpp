// The "landblock-export" subcommand: every landblock, terrain joined with its info record, as JSON Lines.
#include <fmt/format.h>

#include "commands/landblock_export/landblock_export.hpp"
#include "quorvel/dat/record_walks.hpp"
#include "quorvel/dat/utils/quote_path.hpp"
#include "quorvel/tools/record_export.hpp"

namespace quorvel {

namespace {

// One line for the landblock, or the landblock skipped.
Result<> export_landblock(const Source& source, const SourceEntry& entry, RecordExport& lines) {
    // read_landblock returns terrain and info together. Its error already names the entry, so it
    // goes to skip unchanged.
    auto landblock = read_landblock(source, entry);
    if (!landblock) return lines.skip(std::move(landblock.error()));
    // A write failure has no entry attached, so it is wrapped with the entry and the word
    // "landblock" before being skipped.
    if (auto written = lines.line([&](JsonWriter& w) { write_structured(w, landblock->terrain, landblock->info); });
        !written)
        return lines.skip({entry, "landblock", std::move(written.error())});
    return {};
}

}  // namespace

// run_record_export performs the walk. It is given the command name, the arguments, the entry
// selector, this per-entry exporter, and a builder for the summary line.
Result<> run_landblock_export(const LandblockExportCommand& command, Output& out) {
    return run_record_export("landblock-export", command, out, landblock_entries, export_landblock,
                             [&](std::size_t entries, std::uint64_t skipped) {
                                 return fmt::format("Wrote {} landblocks to {}", entries - skipped,
                                                    quote_path(*command.output));
                             });
}

namespace {

// The last sentence notes that, without --namespace, every namespace of an archive is read in
// turn.
constexpr const char* footer =
    "Every terrain record (an id whose low 16 bits are FFFF), by ascending id, joined with the info\n"
    "record of its landblock (low 16 bits FFFE) when there is one: one line per landblock. Without\n"
    "--namespace every namespace of an archive is read, one after another.\n";

// The common record-export options are declared by the shared helper; only the --keep-going help
// text is specific to landblocks.
void declare(CLI::App& sub, LandblockExportCommand& command) {
    declare_record_export(sub, command, "Report landblocks that cannot be decoded and go on");
}

}  // namespace

// Registers "landblock-export" with its footer and handler.
constinit const CommandDefinition<LandblockExportCommand> LandblockExportCommand::definition{
    "landblock-export", "Export every landblock as JSON Lines", footer, declare, run_landblock_export};

}  // namespace quorvel
