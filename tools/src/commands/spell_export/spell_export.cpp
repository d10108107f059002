// The "spell-export" subcommand: the spell table as a JSON document.
#include <algorithm>

#include "commands/spell_export/spell_export.hpp"
#include "quorvel/dat/records/spell_table.hpp"
#include "quorvel/tools/arguments.hpp"
#include "quorvel/tools/parse_id.hpp"
#include "quorvel/tools/provider.hpp"

namespace quorvel {

// Opens the input and unpacks the spell table from the chosen namespace. It then resolves the
// output target if one was given, and only then exports, so any failure returns before anything is
// written.
Result<> run_spell_export(const SpellExportCommand& command, Output& out) {
    auto provider = Provider::open(command.path);
    if (!provider) return std::unexpected(std::move(provider.error()));
    auto bytes = provider->get_file_in_namespace(command.namespace_label, SpellTable::file_id);
    if (!bytes) return std::unexpected(Error(bytes.error()));
    auto table = SpellTable::unpack(*bytes);
    if (!table) return std::unexpected(Error(table.error()));
    // Resolution takes the opened source, so it can only happen after the input opened. It runs
    // before the export, so a bad output path fails before the table is serialized.
    std::optional<OutputTarget> target;
    if (command.output) {
        auto resolved = OutputTarget::resolve(*command.output, provider->source());
        if (!resolved) return std::unexpected(std::move(resolved.error()));
        target = std::move(*resolved);
    }
    return write_spell_export(export_spell_table(*table, command.request), target, out);
}

namespace {

// enum_at turns a name's position into an enumerator. Each name list must therefore have exactly
// one entry per enumerator, in enum order; these asserts check the counts.
static_assert(static_cast<std::size_t>(SpellSchool::Void) + 1 == spell_school_names.size());
static_assert(static_cast<std::size_t>(SpellFieldPreset::Minimal) + 1 == spell_preset_names.size());

// Builds an owned string list from any range by applying name to each entry. The word checks of
// the options below take these lists.
template <class Table, class Name>
std::vector<std::string> names_of(const Table& table, Name name) {
    std::vector<std::string> names;
    for (const auto& entry : table) names.emplace_back(name(entry));
    return names;
}

std::vector<std::string> names_of(std::span<const std::string_view> names) {
    return names_of(names, [](std::string_view n) { return n; });
}

// The words were checked against the value sets before these run, so every lookup succeeds.
template <class Enum>
Enum enum_at(std::span<const std::string_view> names, std::string_view name) {
    // The position of the name in names becomes the enumerator, so "item" at position 2 gives
    // SpellSchool::Item.
    return static_cast<Enum>(std::find(names.begin(), names.end(), name) - names.begin());
}

// Matches the command-line spelling, not the JSON key, so "base-mana" gives BaseMana. Like
// enum_at, it dereferences the found iterator without a test, because the word check has already
// run.
SpellExportField field_named(std::string_view name) {
    const auto it = std::find_if(spell_export_fields.begin(), spell_export_fields.end(),
                                 [&](const auto& info) { return info.cli_name == name; });
    return it->field;
}

// Each list option's callback appends one parsed value per word to the request. The check attached
// after it limits the accepted words, so the callbacks do no error handling of their own.
void declare(CLI::App& sub, SpellExportCommand& command) {
    SpellExportRequest& request = command.request;
    add_path(sub, command.path);
    add_namespace(sub, command.namespace_label);
    check(add_list(sub, "--schools", "SCHOOLS", "Spell schools to include in the export",
                   [&request](const std::string& name) {
                       request.schools.push_back(enum_at<SpellSchool>(spell_school_names, name));
                   }),
          word_from(names_of(spell_school_names), true));
    check(add_list(sub, "--categories", "CATEGORIES", "Spell category IDs to include in the export",
                   [&request](const std::string& text) { request.categories.push_back(parse_u32(text, 10).value_or(0)); }),
          decimal_u32_list());
    check(add_list(sub, "--fields", "FIELDS", "Spell fields to include in the export",
                   [&request](const std::string& name) { request.fields.push_back(field_named(name)); }),
          word_from(names_of(spell_export_fields, [](const auto& f) { return f.cli_name; }), true));
    // The preset defaults to the first name, "base", which agrees with the SpellFieldPreset::Base
    // default in the request.
    check(add_text(sub, "--preset", "PRESET", spell_preset_names[0],
                   "Field preset to use when no explicit fields are provided",
                   [&request](const std::string& name) {
                       request.preset = enum_at<SpellFieldPreset>(spell_preset_names, name);
                   }),
          word_from(names_of(spell_preset_names), false));
    // Without --output the command leaves the optional empty, and write_spell_export then prints
    // the JSON to out.
    add_output(sub, command.output, "Output JSON file; prints to stdout when omitted");
}

}  // namespace

// Binds the subcommand's name, summary, empty footer, argument declarations and handler into its
// definition.
constinit const CommandDefinition<SpellExportCommand> SpellExportCommand::definition{
    "spell-export", "Export the spell table to JSON", "", declare, run_spell_export};

}  // namespace quorvel
