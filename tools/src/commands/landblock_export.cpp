// The "landblock-export" subcommand: every landblock, terrain joined with its info record, as JSON Lines.
#include "quorvel/dat/landblock_entries.hpp"
#include "quorvel/dat/records/landblock.hpp"
#include "quorvel/dat/records/structured.hpp"
#include "quorvel/tools/arguments.hpp"
#include "quorvel/tools/commands/landblock_export.hpp"
#include "quorvel/tools/progress.hpp"
#include "quorvel/dat/utils/quote_path.hpp"
#include "quorvel/tools/record_export.hpp"

namespace quorvel {

namespace {

// One line for the landblock, or the landblock skipped.
Result<> export_landblock(const Source& source, const SourceEntry& entry, RecordExport& lines) {
    // Names the kind of record in every skip report this function makes.
    constexpr std::string_view what = "landblock";
    // Each step that can fail hands its error to skip, and skip's result is returned. Whether a
    // bad landblock stops the export is therefore decided by the RecordExport, which was opened
    // with keep_going.
    auto bytes = source.read(entry);
    if (!bytes) return lines.skip(entry, what, Error(bytes.error()));
    auto terrain = CellLandblock::unpack(*bytes);
    if (!terrain) return lines.skip(entry, what, Error(terrain.error()));
    // The info record is looked up from the terrain entry. Its error is already an Error, so it is
    // moved rather than wrapped.
    auto info = read_landblock_info(source, entry);
    if (!info) return lines.skip(entry, what, std::move(info.error()));
    // A failure to write the line is treated like a decode failure and skipped as well.
    if (auto written = lines.line([&](JsonWriter& w) { write_structured(w, *terrain, *info); }); !written)
        return lines.skip(entry, what, std::move(written.error()));
    return {};
}

}  // namespace

// Opens the source, selects the terrain entries under the optional namespace, then opens the line
// writer. A failure at any of these steps ends the command before any line is written.
Result<> run_landblock_export(const LandblockExportCommand& command, Output& out) {
    auto provider = Provider::open(command.path);
    if (!provider) return std::unexpected(std::move(provider.error()));
    auto entries = select_entries(*provider, command.namespace_label, is_landblock_terrain);
    if (!entries) return std::unexpected(std::move(entries.error()));
    auto lines = RecordExport::open(command.output, command.keep_going, out);
    if (!lines) return std::unexpected(std::move(lines.error()));

    {
        Progress progress("landblock-export", entries->size());
        for (const auto& entry : *entries) {
            // A non-empty result from the export means skip refused to continue, so the walk stops
            // at once.
            if (auto exported = export_landblock(provider->source(), entry, *lines); !exported) return exported;
            // Flushes whatever full chunk has built up after each landblock.
            if (auto written = lines->write_full_chunk(); !written) return written;
            progress.advance(entry.size);
        }
    }
    // Finish runs even when landblocks were skipped, and its failure takes precedence over the
    // verdict.
    if (auto finished = lines->finish(); !finished) return finished;
    // The count is the selected entries less the skipped ones: 100 terrain entries with 3 skipped
    // report 97. The line is printed only when writing to a file, so stdout carries only JSON
    // lines.
    if (command.output) out.print("Wrote {} landblocks to {}\n", entries->size() - lines->skipped(), quote_path(*command.output));
    // The final result also reflects any skipped landblocks.
    return lines->verdict();
}

namespace {

// The help footer describes the id pattern and the one-line-per-landblock join.
constexpr const char* footer =
    "Every terrain record (an id whose low 16 bits are FFFF), by ascending id, joined with the info\n"
    "record of its landblock (low 16 bits FFFE) when there is one: one line per landblock.\n";

// --keep-going fills the flag that RecordExport::open uses to decide whether skips are allowed.
void declare(CLI::App& sub, LandblockExportCommand& command) {
    add_path(sub, command.path);
    add_output(sub, command.output, "Output JSON Lines file; prints to stdout when omitted");
    add_namespace(sub, command.namespace_label);
    sub.add_flag("--keep-going", command.keep_going, "Report landblocks that cannot be decoded and go on");
}

}  // namespace

// Registers "landblock-export" with the footer above.
constinit const CommandSpec<LandblockExportCommand> LandblockExportCommand::spec{
    "landblock-export", "Export every landblock as JSON Lines", footer, declare, run_landblock_export};

}  // namespace quorvel
