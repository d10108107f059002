// The "weenie-export" subcommand: every object template of the input as JSON Lines.
#include <fmt/format.h>

#include "commands/weenie_export/weenie_export.hpp"
#include "quorvel/dat/records/structured.hpp"
#include "quorvel/dat/records/weenie.hpp"
#include "quorvel/dat/utils/quote_path.hpp"
#include "quorvel/dat/weenie_entries.hpp"
#include "quorvel/tools/entry_json.hpp"
#include "quorvel/tools/record_export.hpp"

namespace quorvel {

namespace {

// One line: the entry, the table key (null for a bare record) and the template.
template <class Key>
Result<> write_template(RecordExport& lines, const SourceEntry& entry, Key key, const Weenie& weenie) {
    // The callback writes one object per call of lines.line, whose result is returned unchanged:
    // the entry's id members first, then "key", then "weenie".
    return lines.line([&](JsonWriter& w) {
        w.begin_object();
        write_entry_id_members(w, entry);
        w.key("key");
        // Chosen at compile time: a bare record passes nullptr and gets a JSON null, while a table
        // row passes its numeric table key.
        if constexpr (std::same_as<Key, std::nullptr_t>) w.null();
        else w.number(key);
        w.key("weenie");
        write_structured(w, weenie);
        w.end_object();
    });
}

}  // namespace

// The caller's counter is raised only after a template's line has been written, so a failed write
// leaves it unchanged.
Result<> export_weenie_entry(const Source& source, const SourceEntry& entry, RecordExport& lines, std::uint64_t& templates) {
    auto bytes = source.read(entry);
    // The result of lines.skip is returned as this entry's result, so whether the export goes on
    // after a bad entry is decided there.
    if (!bytes) return lines.skip(entry, "entry", Error(bytes.error()));
    auto decoded = decode_templates(*bytes);
    if (!decoded) return lines.skip(entry, "weenie table or record", Error(decoded.error()));
    // Anything that decodes as a bare Weenie becomes one line; every other decoded value is read
    // as a WeenieTable by the std::get below.
    if (const auto* weenie = std::get_if<Weenie>(&*decoded)) {
        if (auto written = write_template(lines, entry, nullptr, *weenie); !written)
            return lines.skip(entry, "weenie record", std::move(written.error()));
        ++templates;
        return {};
    }
    // Lines follow ascending table key whatever the table's own order is: keys 7 and 3 give the
    // line for 3 first.
    for (const auto* item : structured::sorted_by_key(std::get<WeenieTable>(*decoded).weenies)) {
        // A line that cannot be written leaves the table's earlier lines in place.
        if (auto written = write_template(lines, entry, item->first, item->second); !written)
            return lines.skip(entry, "weenie table", std::move(written.error()));
        ++templates;
    }
    return {};
}

Result<> run_weenie_export(const WeenieExportCommand& command, Output& out) {
    // Shared by reference with both lambdas, so it adds up over every entry and the summary reads
    // the final total.
    std::uint64_t templates = 0;
    return run_record_export(
        "weenie-export", command, out, is_template_entry,
        [&](const Source& source, const SourceEntry& entry, RecordExport& lines) {
            return export_weenie_entry(source, entry, lines, templates);
        },
        [&](std::size_t entries, std::uint64_t) {
            // The summary counts templates, not lines, and reports them with the entry count it is
            // given.
            return fmt::format("Wrote {} templates from {} entries to {}", templates, entries, quote_path(*command.output));
        });
}

namespace {

// Help text shown after the options.
constexpr const char* footer =
    "Every table file (an id with the table prefix 0E; in an archive, an entry of the table type) except\n"
    "the spell table is read: one that decodes as a table of templates is one, any other that decodes\n"
    "as a template is a bare template. One line per template: its entry's id, hex and namespace, its\n"
    "table key (null for a bare template) and the template. Without --namespace every namespace of an\n"
    "archive is read, one after another.\n";

void declare(CLI::App& sub, WeenieExportCommand& command) {
    // The last argument is the help text of the option that reports undecodable entries and
    // carries on.
    declare_record_export(sub, command, "Report entries that cannot be decoded and go on");
}

}  // namespace

// Binds the subcommand's name, summary, footer, option declaration and handler for dispatch.
constinit const CommandDefinition<WeenieExportCommand> WeenieExportCommand::definition{
    "weenie-export", "Export every object template as JSON Lines", footer, declare, run_weenie_export};

}  // namespace quorvel
