// The "weenie-find" subcommand: every table file searched for one class id.
#include <vector>

#include "commands/weenie_find/weenie_find.hpp"
#include "quorvel/dat/records/structured.hpp"
#include "quorvel/dat/records/weenie.hpp"
#include "quorvel/dat/weenie_entries.hpp"
#include "quorvel/tools/arguments.hpp"
#include "quorvel/tools/entry_json.hpp"
#include "quorvel/tools/json_line.hpp"
#include "quorvel/tools/json_writer.hpp"
#include "quorvel/tools/parse_id.hpp"
#include "quorvel/tools/provider.hpp"

namespace quorvel {

namespace {

// Index records that cannot be read or whose namespace is not a label are passed over silently.
std::vector<SourceEntry> collect_tables(const Source& source) {
    std::vector<SourceEntry> tables;
    const auto collect = [&](const SourceEntry& entry) -> DatResult<void> {
        if (is_table_entry(entry)) tables.push_back(entry);
        return {};
    };
    (void)source.for_each_entry(collect, {.damaged = DamagedRecord::Skip});  // cannot fail: nothing stops it
    return tables;
}

struct Hit {
    SourceEntry table;
    Weenie weenie;
};

void print_text(std::uint32_t wcid, std::size_t table_count, const std::vector<Hit>& hits, Output& out) {
    out.print("Scanning {} table files (0x0E prefix) for WCID {}...\n", table_count, wcid);
    for (const auto& [table, weenie] : hits) {
        if (table.namespace_)
            out.print("Hit in table {}:{:08X}\n", table.namespace_->as_str(), table.id);
        else
            out.print("Hit in table {:08X}\n", table.id);
        out.print("  Entry WCID: {:08X}\n", weenie.class_id);
        out.print("  WeenieType: {}\n", weenie.weenie_type);
        if (const auto name = weenie.name()) out.print("  Name: {}\n", *name);
    }
    if (hits.empty()) out.print("No WCID {} entries found in scan-able table files (0x0E range).\n", wcid);
}

Result<> print_json(std::uint32_t wcid, std::size_t table_count, const std::vector<Hit>& hits, Output& out) {
    return print_json_line(out, [&](JsonWriter& w) {
        w.begin_object();
        w.key("wcid");
        w.number(wcid);
        w.key("tables");
        w.number(table_count);
        w.key("hits");
        w.begin_array();
        for (const auto& [table, weenie] : hits) {
            w.begin_object();
            write_entry_id_members(w, table);
            w.key("weenie");
            write_structured(w, weenie);
            w.end_object();
        }
        w.end_array();
        w.end_object();
    });
}

}  // namespace

Result<> run_weenie_find(const WeenieFindCommand& command, Output& out) {
    auto provider = Provider::open(command.path);
    if (!provider) return std::unexpected(std::move(provider.error()));
    auto wcid = parse_id_auto(command.wcid);
    if (!wcid) return std::unexpected(std::move(wcid.error()));

    const Source& source = provider->source();
    const auto tables = collect_tables(source);
    std::vector<Hit> hits;
    for (const auto& table_file : tables) {
        // Each table is decoded and dropped before the next is read; tables that cannot be read or
        // decoded are passed over. A table is fetched within the namespace its record names, as a
        // lookup would, so a record naming a namespace the archive lacks is passed over too.
        const auto label = table_file.namespace_ ? std::optional<std::string>(table_file.namespace_->as_str()) : std::nullopt;
        auto bytes = source.read_file(label, table_file.id);
        if (!bytes) continue;
        auto table = WeenieTable::unpack(*bytes);
        if (!table) continue;
        auto found = table->weenies.find(*wcid);
        if (found != table->weenies.end()) hits.push_back({table_file, std::move(found->second)});
    }
    if (command.json) return print_json(*wcid, tables.size(), hits, out);
    print_text(*wcid, tables.size(), hits, out);
    return {};
}

namespace {

void declare(CLI::App& sub, WeenieFindCommand& command) {
    add_path(sub, command.path);
    add_id(sub, "WCID", command.wcid);
    add_json(sub, command.json);
}

}  // namespace

constinit const CommandDefinition<WeenieFindCommand> WeenieFindCommand::definition{
    "weenie-find", "Scan table records for a WCID-based Weenie entry", "", declare, run_weenie_find};

}  // namespace quorvel
