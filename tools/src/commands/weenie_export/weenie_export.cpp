// The "weenie-export" subcommand: every object template of the input as JSON Lines.
#include <fmt/format.h>

#include "commands/weenie_export/weenie_export.hpp"
#include "quorvel/dat/record_walks.hpp"
#include "quorvel/dat/utils/quote_path.hpp"
#include "quorvel/tools/record_export.hpp"

namespace quorvel {

namespace {

// The templates of one entry, counted in `templates`, or the entry skipped.
Result<> export_entry(const Source& source, const SourceEntry& entry, RecordExport& lines, std::uint64_t& templates) {
    auto decoded = read_templates(source, entry);
    if (!decoded) return lines.skip(std::move(decoded.error()));
    for (const KeyedTemplate& item : templates_by_key(*decoded)) {
        // A line that cannot be written leaves a table's earlier lines in place.
        if (auto written = lines.line([&](JsonWriter& w) { write_template_line(w, entry, item); }); !written)
            return lines.skip({entry, item.key ? "weenie table" : "weenie record", std::move(written.error())});
        ++templates;
    }
    return {};
}

}  // namespace

Result<> run_weenie_export(const WeenieExportCommand& command, Output& out) {
    std::uint64_t templates = 0;
    return run_record_export(
        "weenie-export", command, out, template_entries,
        [&](const Source& source, const SourceEntry& entry, RecordExport& lines) {
            return export_entry(source, entry, lines, templates);
        },
        [&](std::size_t entries, std::uint64_t) {
            return fmt::format("Wrote {} templates from {} entries to {}", templates, entries, quote_path(*command.output));
        });
}

namespace {

constexpr const char* footer =
    "Every table file (an id with the table prefix 0E; in an archive, an entry of the table type) except\n"
    "the spell table is read: one that decodes as a table of templates is one, any other that decodes\n"
    "as a template is a bare template. One line per template: its entry's id, hex and namespace, its\n"
    "table key (null for a bare template) and the template. Without --namespace every namespace of an\n"
    "archive is read, one after another.\n";

void declare(CLI::App& sub, WeenieExportCommand& command) {
    declare_record_export(sub, command, "Report entries that cannot be decoded and go on");
}

}  // namespace

constinit const CommandDefinition<WeenieExportCommand> WeenieExportCommand::definition{
    "weenie-export", "Export every object template as JSON Lines", footer, declare, run_weenie_export};

}  // namespace quorvel
