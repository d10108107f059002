// The "weenie-find" subcommand: every table file searched for one class id.
#include <vector>

#include "quorvel/dat/file_type.hpp"
#include "quorvel/dat/records/weenie.hpp"
#include "quorvel/tools/arguments.hpp"
#include "quorvel/tools/commands/weenie_find.hpp"
#include "quorvel/tools/parse_id.hpp"
#include "quorvel/tools/provider.hpp"

namespace quorvel {

namespace {

// A DAT file's tables are known by their ids' top byte (its classified type would miss the tables of
// a file whose header is not a portal's); an archive records each entry's type.
bool is_table(const SourceEntry& entry) {
    if (!entry.namespace_) return id_prefix(entry.id) == portal_prefix(DatFileType::Table);
    return entry.type == static_cast<std::uint32_t>(DatFileType::Table);
}

// Index records that cannot be read or whose namespace is not a label are passed over silently.
std::vector<SourceEntry> collect_tables(const Source& source) {
    std::vector<SourceEntry> tables;
    const auto collect = [&](const SourceEntry& entry) -> DatResult<void> {
        if (is_table(entry)) tables.push_back(entry);
        return {};
    };
    (void)source.for_each_entry(collect, {.damaged = DamagedRecord::Skip});  // cannot fail: nothing stops it
    return tables;
}

}  // namespace

Result<> run_weenie_find(const WeenieFindCommand& command, Output& out) {
    auto provider = Provider::open(command.path);
    if (!provider) return std::unexpected(std::move(provider.error()));
    auto wcid = parse_id_auto(command.wcid);
    if (!wcid) return std::unexpected(std::move(wcid.error()));

    const Source& source = provider->source();
    const auto tables = collect_tables(source);
    out.print("Scanning {} table files (0x0E prefix) for WCID {}...\n", tables.size(), *wcid);

    std::uint64_t hits = 0;
    for (const auto& table_file : tables) {
        // Each table is decoded and dropped before the next is read.
        auto bytes = source.read(table_file);
        if (!bytes) continue;
        auto table = WeenieTable::unpack(*bytes);
        if (!table) continue;
        const auto found = table->weenies.find(*wcid);
        if (found == table->weenies.end()) continue;

        if (table_file.namespace_)
            out.print("Hit in table {}:{:08X}\n", table_file.namespace_->as_str(), table_file.id);
        else
            out.print("Hit in table {:08X}\n", table_file.id);
        const Weenie& weenie = found->second;
        out.print("  Entry WCID: {:08X}\n", weenie.class_id);
        out.print("  WeenieType: {}\n", weenie.weenie_type);
        if (const auto name = weenie.name()) out.print("  Name: {}\n", *name);
        ++hits;
    }
    if (hits == 0) out.print("No WCID {} entries found in scan-able table files (0x0E range).\n", *wcid);
    return {};
}

namespace {

void declare(CLI::App& sub, WeenieFindCommand& command) {
    add_path(sub, command.path);
    add_id(sub, "WCID", command.wcid);
}

}  // namespace

constinit const CommandSpec<WeenieFindCommand> WeenieFindCommand::spec{
    "weenie-find", "Scan table records for a WCID-based Weenie entry", "", declare, run_weenie_find};

}  // namespace quorvel
