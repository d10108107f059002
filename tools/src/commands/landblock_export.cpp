// The "landblock-export" subcommand: every landblock, terrain joined with its info record, as JSON Lines.
#include <fmt/format.h>

#include "quorvel/dat/file_type.hpp"
#include "quorvel/dat/records/landblock.hpp"
#include "quorvel/dat/records/structured.hpp"
#include "quorvel/tools/arguments.hpp"
#include "quorvel/tools/commands/landblock_export.hpp"
#include "quorvel/tools/progress.hpp"
#include "quorvel/tools/quote_path.hpp"
#include "quorvel/tools/record_export.hpp"

namespace quorvel {

namespace {

// The landblock's info record, none when it has none. The terrain record's entry names the namespace
// to look in, so the info record comes from the same one.
Result<std::optional<LandblockInfo>> read_info(const Source& source, const SourceEntry& terrain) {
    const std::uint32_t info_id = landblock_record_id(terrain.id, landblock_info_low);
    const auto label = terrain.namespace_ ? std::optional<std::string>(terrain.namespace_->as_str()) : std::nullopt;
    auto entry = source.find(label, info_id);
    if (!entry && entry.error().kind() == DatErrorKind::NotFound) return std::nullopt;
    if (!entry) return std::unexpected(Error(entry.error()));
    auto bytes = source.read(*entry);
    if (!bytes) return std::unexpected(Error(bytes.error()));
    auto info = LandblockInfo::unpack(*bytes);
    if (!info) return std::unexpected(Error(info.error()).context(fmt::format("Failed to decode its info record {:08X}", info_id)));
    return std::move(*info);
}

// One line for the landblock, or the landblock skipped.
Result<> export_landblock(const Source& source, const SourceEntry& entry, RecordExport& lines) {
    constexpr std::string_view what = "landblock";
    auto bytes = source.read(entry);
    if (!bytes) return lines.skip(entry, what, Error(bytes.error()));
    auto terrain = CellLandblock::unpack(*bytes);
    if (!terrain) return lines.skip(entry, what, Error(terrain.error()));
    auto info = read_info(source, entry);
    if (!info) return lines.skip(entry, what, std::move(info.error()));
    if (auto written = lines.line([&](JsonWriter& w) { write_structured(w, *terrain, *info); }); !written)
        return lines.skip(entry, what, std::move(written.error()));
    return {};
}

}  // namespace

Result<> run_landblock_export(const LandblockExportCommand& command, Output& out) {
    auto provider = Provider::open(command.path);
    if (!provider) return std::unexpected(std::move(provider.error()));
    auto entries = select_entries(*provider, command.namespace_label, [](const SourceEntry& entry) {
        return (entry.id & 0xFFFF) == landblock_terrain_low;
    });
    if (!entries) return std::unexpected(std::move(entries.error()));
    auto lines = RecordExport::open(command.output, command.keep_going, out);
    if (!lines) return std::unexpected(std::move(lines.error()));

    {
        Progress progress("landblock-export", entries->size());
        for (const auto& entry : *entries) {
            if (auto exported = export_landblock(provider->source(), entry, *lines); !exported) return exported;
            if (auto written = lines->write_full_chunk(); !written) return written;
            progress.advance(entry.size);
        }
    }
    if (auto finished = lines->finish(); !finished) return finished;
    if (command.output) out.print("Wrote {} landblocks to {}\n", entries->size() - lines->skipped(), quote_path(*command.output));
    return lines->verdict();
}

namespace {

constexpr const char* footer =
    "Every terrain record (an id whose low 16 bits are FFFF), by ascending id, joined with the info\n"
    "record of its landblock (low 16 bits FFFE) when there is one: one line per landblock.\n";

void declare(CLI::App& sub, LandblockExportCommand& command) {
    add_path(sub, command.path);
    add_output(sub, command.output, "Output JSON Lines file; prints to stdout when omitted");
    add_namespace(sub, command.namespace_label);
    sub.add_flag("--keep-going", command.keep_going, "Report landblocks that cannot be decoded and go on");
}

}  // namespace

constinit const CommandSpec<LandblockExportCommand> LandblockExportCommand::spec{
    "landblock-export", "Export every landblock as JSON Lines", footer, declare, run_landblock_export};

}  // namespace quorvel
