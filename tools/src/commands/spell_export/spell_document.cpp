// Selection of spells and fields from the spell table, and the JSON text of the exported document.
#include "commands/spell_export/spell_document.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include <fmt/format.h>

#include "quorvel/common/overloaded.hpp"
#include "quorvel/dat/utils/quote_path.hpp"
#include "quorvel/tools/output_file.hpp"
#include "quorvel/tools/json_writer.hpp"

namespace quorvel {

namespace {

// The default field list holds all twelve fields in enum order, which the static_assert below also
// requires. So entry i of this array is field i.
constexpr std::array<SpellExportField, 12> base_preset{
    SpellExportField::Name,     SpellExportField::Description,       SpellExportField::School,
    SpellExportField::Category, SpellExportField::Bitfield,          SpellExportField::BaseMana,
    SpellExportField::BaseRangeConstant, SpellExportField::BaseRangeMod, SpellExportField::Power,
    SpellExportField::RawComponents, SpellExportField::ManaMod,      SpellExportField::FormulaVersion,
};

// A shorter preset. It drops base mana, raw components, mana mod and formula version, and keeps
// the order of the rest.
constexpr std::array<SpellExportField, 8> minimal_preset{
    SpellExportField::Name,     SpellExportField::Description,       SpellExportField::School,
    SpellExportField::Category, SpellExportField::Bitfield,          SpellExportField::BaseRangeConstant,
    SpellExportField::BaseRangeMod, SpellExportField::Power,
};

// json_key and resolved_fields index spell_export_fields and the seen array by the enum's value.
// That is right only when entry i of the table describes field i, so this check runs at compile
// time.
constexpr bool table_in_enum_order() {
    for (std::size_t i = 0; i < spell_export_fields.size(); ++i)
        if (static_cast<std::size_t>(spell_export_fields[i].field) != i || static_cast<std::size_t>(base_preset[i]) != i)
            return false;
    return true;
}
static_assert(table_in_enum_order(), "field table, enum and base preset must share one order");

// Looks a field up by its position. table_in_enum_order guarantees that the entry at that position
// is this field's own entry.
std::string_view json_key(SpellExportField field) { return spell_export_fields[static_cast<std::size_t>(field)].json_key; }

// The school filter's values are the schools' positions plus one.
std::uint32_t school_value(SpellSchool school) { return static_cast<std::uint32_t>(school) + 1; }

// NaN and infinities become an empty optional, since JSON numbers cannot hold them. Finite floats
// widen to double without loss.
std::optional<double> widen(float value) {
    if (!std::isfinite(value)) return std::nullopt;
    return static_cast<double>(value);
}

// Copies one member of the spell into the variant, and the member's type picks the alternative.
// The two range floats go through widen first.
SpellExportValue field_value(const SpellBase& spell, SpellExportField field) {
    switch (field) {
        case SpellExportField::Name: return spell.name;
        case SpellExportField::Description: return spell.description;
        case SpellExportField::School: return spell.school;
        case SpellExportField::Category: return spell.category;
        case SpellExportField::Bitfield: return spell.bitfield;
        case SpellExportField::BaseMana: return spell.base_mana;
        case SpellExportField::BaseRangeConstant: return widen(spell.base_range_constant);
        case SpellExportField::BaseRangeMod: return widen(spell.base_range_mod);
        case SpellExportField::Power: return spell.power;
        case SpellExportField::RawComponents: return spell.raw_components;
        case SpellExportField::ManaMod: return spell.mana_mod;
        case SpellExportField::FormulaVersion: return spell.formula_version;
    }
    // Reached only for a value outside the enumerators, because the switch covers all twelve.
    return std::uint32_t{0};
}

// Passes the text to write_output as a byte span and adds the target's displayed path to the
// context of any failure.
Result<> write_file(const OutputTarget& target, std::string_view text, Output& out) {
    if (auto written = write_output(target, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), out);
        !written)
        return std::unexpected(std::move(written.error()).context(fmt::format("could not write {}", display_path(target.path()))));
    return {};
}

}  // namespace

// An empty field list falls back to the preset. Repeats are dropped but the order of first
// appearance is kept, so "--fields name,school,name" resolves to name, school.
std::vector<SpellExportField> SpellExportRequest::resolved_fields() const {
    std::span<const SpellExportField> source = fields;
    if (source.empty()) {
        source = preset == SpellFieldPreset::Minimal ? std::span<const SpellExportField>(minimal_preset)
                                                     : std::span<const SpellExportField>(base_preset);
    }
    std::vector<SpellExportField> resolved;
    // Holds one flag per enum value and is indexed by that value, which is only right because the
    // field table follows enum order.
    std::array<bool, spell_export_fields.size()> seen{};
    for (SpellExportField field : source) {
        auto& was_seen = seen[static_cast<std::size_t>(field)];
        if (was_seen) continue;
        was_seen = true;
        resolved.push_back(field);
    }
    return resolved;
}

// The file id comes from the table, not the request. The fields are resolved once, and every
// spell's values follow that same order.
SpellExportFile export_spell_table(const SpellTable& table, const SpellExportRequest& request) {
    SpellExportFile file;
    file.file_id = table.id;
    file.fields = request.resolved_fields();

    // An empty school filter keeps every spell. Otherwise a spell stays when its stored school
    // equals any requested school's value, so --schools life keeps spells whose school is 2.
    auto school_kept = [&](const SpellBase& spell) {
        return request.schools.empty() ||
               std::any_of(request.schools.begin(), request.schools.end(),
                           [&](SpellSchool school) { return spell.school == school_value(school); });
    };
    // Categories are compared with the stored number as given, with no offset, and an empty list
    // keeps every spell.
    auto category_kept = [&](const SpellBase& spell) {
        return request.categories.empty() ||
               std::find(request.categories.begin(), request.categories.end(), spell.category) != request.categories.end();
    };

    // The pointers point into table.spells. They stay valid because the table outlives this
    // function and the values are copied out below.
    std::vector<std::pair<std::uint32_t, const SpellBase*>> kept;
    for (const auto& [id, spell] : table.spells)
        if (school_kept(spell) && category_kept(spell)) kept.emplace_back(id, &spell);
    // Sorting by id gives ascending id order, whatever order table.spells is walked in.
    std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    file.spells.reserve(kept.size());
    for (const auto& [id, spell] : kept) {
        SpellExportSpell& out = file.spells.emplace_back();
        out.id = id;
        out.values.reserve(file.fields.size());
        for (SpellExportField field : file.fields) out.values.push_back(field_value(*spell, field));
    }
    return file;
}

Result<std::string> SpellExportFile::to_json() const {
    // Sums the string lengths so that the reservation covers the texts, plus rough allowances per
    // field and per spell. For example, 2 spells with 12 fields and no text reserve
    // 64+384+2*(24+480)=1456 bytes. The estimate affects only reallocation, never the result.
    std::size_t text_bytes = 0;
    for (const SpellExportSpell& spell : spells)
        for (const SpellExportValue& value : spell.values)
            if (const auto* text = std::get_if<std::string>(&value)) text_bytes += text->size();
    std::string out;
    out.reserve(64 + 32 * fields.size() + spells.size() * (24 + 40 * fields.size()) + text_bytes);

    // Writes {"fileId": N, "fields": [keys], "spells": {"id": {key: value}}}. The spells object is
    // keyed by the decimal id, so the ids appear as strings.
    JsonWriter w(out, JsonWriter::Layout::Indented);
    w.begin_object();
    w.key("fileId");
    w.number(file_id);
    w.key("fields");
    w.begin_array();
    for (SpellExportField field : fields) w.text(json_key(field));
    w.end_array();
    w.key("spells");
    w.begin_object();
    // Sixteen bytes hold any uint32 in decimal, which has at most ten digits, so to_chars always
    // has room.
    char id_text[16];
    for (const SpellExportSpell& spell : spells) {
        const auto id_end = std::to_chars(id_text, id_text + sizeof id_text, spell.id).ptr;
        w.key(std::string_view(id_text, static_cast<std::size_t>(id_end - id_text)));
        w.begin_object();
        // Stops at the shorter of fields and values, so a spell with fewer values than fields
        // writes only its first values instead of reading past the end.
        for (std::size_t i = 0; i < fields.size() && i < spell.values.size(); ++i) {
            w.key(json_key(fields[i]));
            // Each variant alternative maps to one writer call. The optional<double> overload
            // leaves it to JsonWriter to write an empty value, and the component words become an
            // array of eight numbers.
            std::visit(Overloaded{
                           [&](const std::string& text) { w.text(text); },
                           [&](std::uint32_t number) { w.number(number); },
                           [&](std::optional<double> number) { w.number(number); },
                           [&](const std::array<std::uint32_t, 8>& words) {
                               w.begin_array();
                               for (std::uint32_t word : words) w.number(word);
                               w.end_array();
                           },
                       },
                       spell.values[i]);
        }
        w.end_object();
    }
    // Closes the spells object first, then the document object.
    w.end_object();
    w.end_object();
    // Writer errors are collected here from finish, not from each call above.
    if (auto written = w.finish(); !written) return std::unexpected(std::move(written.error()));
    return out;
}

Result<> write_spell_export(const SpellExportFile& file, const std::optional<OutputTarget>& output, Output& out) {
    auto json = file.to_json();
    if (!json) return std::unexpected(std::move(json.error()).context("could not serialize spell export"));
    *json += '\n';

    // With no target, the text goes to out and no confirmation line is printed.
    if (!output) {
        out.write(*json);
        return {};
    }
    // A target that is standard output, or a bare file name whose parent is empty, needs no
    // directory creation.
    const std::filesystem::path parent = output->path().parent_path();
    if (!output->standard_output() && !parent.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(parent, ec);
        // The error code's value becomes this tool's IO error message, and the parent directory is
        // named in the context.
        if (ec)
            return std::unexpected(
                Error(IoError::from_errno(ec.value()).message()).context(fmt::format("could not create {}", display_path(parent))));
    }
    // The confirmation is printed only after the write succeeded, for example "wrote 3 spells with
    // 12 fields to ...".
    if (auto written = write_file(*output, *json, out); !written) return written;
    output->report(out, "wrote {} spells with {} fields to {}\n", file.spells.size(), file.fields.size(),
                   display_path(output->path()));
    return {};
}

}  // namespace quorvel
