// The structured forms of decoded records: what a weenie, a weenie table, a landblock and the spell
// table look like to JSON, to the Python module and to diff. One walk over each record feeds either a
// Value builder (`to_value`) or a streaming writer, so the two can never disagree.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvel/common/overloaded.hpp"
#include "quorvel/dat/records/landblock.hpp"
#include "quorvel/dat/records/spell_table.hpp"
#include "quorvel/dat/records/weenie.hpp"
#include "quorvel/dat/value.hpp"

namespace quorvel {

/// {"classId", "weenieType", "name" (text or null), "iconId" (number or null), "properties": {"int",
/// "int64", "bool", "float", "string", "dataId", "instanceId"}}, each family an array of
/// {"key", "name" (only for keys with a fixed role), "value"} in ascending key order. Never fails.
Value to_value(const Weenie& weenie);
/// {"tableId", "weenies": [{"key", "weenie"}]} in ascending key order. Never fails.
Value to_value(const WeenieTable& table);
/// {"id", "hex", "hasObjects", "height", "terrain", "info"}: the grids as 9 rows (row 0 first) of 9
/// columns; "info" null without an info record, else {"id", "hex", "numCells", "objects", "packMask",
/// "buildings", "restrictionTable" (null or [{"key", "value"}])}. Never fails.
Value to_value(const CellLandblock& terrain, const std::optional<LandblockInfo>& info);
/// The "info" member of a landblock's form alone: a landblock's info record on its own. Never fails.
Value to_value(const LandblockInfo& info);
/// {"id", "spells": [{"id", every field}], "spellSets": [{"id", "tiers": [{"tier", "spellCount",
/// "spells"}]}]}, all in ascending id order. Never fails.
Value to_value(const SpellTable& table);

/// The 8-digit upper-case hexadecimal text of an entry id. Never fails.
std::string hex_id(std::uint32_t id);

// The walks. A sink has begin_object, end_object, begin_array, end_array, key(string_view), null(),
// boolean(bool), number(any integer, float or double) and text(string_view); JsonWriter is one.

namespace structured {

/// The role name of a property key with a fixed role in this program, or nothing.
template <class Key>
constexpr std::optional<std::string_view> key_name(Key key) {
    if constexpr (std::same_as<Key, PropertyString>) {
        if (key == property_string_name) return "name";
    } else if constexpr (std::same_as<Key, PropertyDataId>) {
        if (key == property_data_id_icon) return "icon";
    }
    return std::nullopt;
}

template <class Sink, class Map>
void write_family(Sink& sink, std::string_view family, const Map& properties) {
    sink.key(family);
    sink.begin_array();
    for (const auto& [key, value] : properties) {
        sink.begin_object();
        sink.key("key");
        sink.number(key.repr());
        if (const auto name = key_name(key)) {
            sink.key("name");
            sink.text(*name);
        }
        sink.key("value");
        if constexpr (std::same_as<std::decay_t<decltype(value)>, bool>) sink.boolean(value);
        else if constexpr (std::same_as<std::decay_t<decltype(value)>, std::string>) sink.text(value);
        else sink.number(value);
        sink.end_object();
    }
    sink.end_array();
}

template <class Sink>
void write_frame(Sink& sink, const Frame& frame) {
    sink.begin_object();
    sink.key("origin");
    sink.begin_object();
    for (const auto& [name, component] :
         {std::pair{"x", frame.origin.x}, std::pair{"y", frame.origin.y}, std::pair{"z", frame.origin.z}}) {
        sink.key(name);
        sink.number(component);
    }
    sink.end_object();
    sink.key("orientation");
    sink.begin_object();
    for (const auto& [name, component] : {std::pair{"w", frame.orientation.w}, std::pair{"x", frame.orientation.x},
                                          std::pair{"y", frame.orientation.y}, std::pair{"z", frame.orientation.z}}) {
        sink.key(name);
        sink.number(component);
    }
    sink.end_object();
    sink.end_object();
}

template <class Sink, class Element>
void write_grid(Sink& sink, std::string_view name, const std::vector<Element>& vertices) {
    constexpr std::size_t side = CellLandblock::grid_side;
    sink.key(name);
    sink.begin_array();
    for (std::size_t row = 0; row < side; ++row) {
        sink.begin_array();
        // A decoded record always holds the whole grid; the bound only guards a hand-made one.
        for (std::size_t column = 0; column < side; ++column)
            if (column * side + row < vertices.size()) sink.number(vertices[column * side + row]);
        sink.end_array();
    }
    sink.end_array();
}

template <class Sink>
void write_entry_id(Sink& sink, std::uint32_t id) {
    sink.key("id");
    sink.number(id);
    sink.key("hex");
    sink.text(hex_id(id));
}

template <class Map>
std::vector<typename Map::const_pointer> sorted_by_key(const Map& map) {
    std::vector<typename Map::const_pointer> items;
    items.reserve(map.size());
    for (const auto& item : map) items.push_back(&item);
    std::ranges::sort(items, {}, [](const auto* item) { return item->first; });
    return items;
}

template <class Sink, class Field>
void member(Sink& sink, std::string_view name, Field value) {
    sink.key(name);
    sink.number(value);
}

}  // namespace structured

/// Writes the form `to_value(weenie)` gives.
template <class Sink>
void write_structured(Sink& sink, const Weenie& weenie) {
    using namespace structured;
    sink.begin_object();
    member(sink, "classId", weenie.class_id);
    member(sink, "weenieType", weenie.weenie_type);
    sink.key("name");
    if (const auto name = weenie.name()) sink.text(*name);
    else sink.null();
    sink.key("iconId");
    if (const auto icon = weenie.icon_id()) sink.number(*icon);
    else sink.null();
    const auto& p = weenie.properties;
    sink.key("properties");
    sink.begin_object();
    write_family(sink, "int", p.ints());
    write_family(sink, "int64", p.int64s());
    write_family(sink, "bool", p.bools());
    write_family(sink, "float", p.floats());
    write_family(sink, "string", p.strings());
    write_family(sink, "dataId", p.data_ids());
    write_family(sink, "instanceId", p.instance_ids());
    sink.end_object();
    sink.end_object();
}

/// Writes the form `to_value(table)` gives.
template <class Sink>
void write_structured(Sink& sink, const WeenieTable& table) {
    using namespace structured;
    sink.begin_object();
    member(sink, "tableId", table.table_id);
    sink.key("weenies");
    sink.begin_array();
    for (const auto* item : sorted_by_key(table.weenies)) {
        sink.begin_object();
        member(sink, "key", item->first);
        sink.key("weenie");
        write_structured(sink, item->second);
        sink.end_object();
    }
    sink.end_array();
    sink.end_object();
}

/// Writes the form `to_value(info)` gives for the "info" member of a landblock.
template <class Sink>
void write_structured(Sink& sink, const LandblockInfo& info) {
    using namespace structured;
    sink.begin_object();
    write_entry_id(sink, info.id);
    member(sink, "numCells", info.num_cells);
    sink.key("objects");
    sink.begin_array();
    for (const Stab& object : info.objects) {
        sink.begin_object();
        member(sink, "id", object.id);
        sink.key("frame");
        write_frame(sink, object.frame);
        sink.end_object();
    }
    sink.end_array();
    member(sink, "packMask", info.pack_mask);
    sink.key("buildings");
    sink.begin_array();
    for (const BuildInfo& building : info.buildings) {
        sink.begin_object();
        member(sink, "modelId", building.model_id);
        sink.key("frame");
        write_frame(sink, building.frame);
        member(sink, "numLeaves", building.num_leaves);
        sink.key("portals");
        sink.begin_array();
        for (const PortalInternal& portal : building.portals) {
            sink.begin_object();
            member(sink, "flags", portal.flags);
            member(sink, "otherCellId", portal.other_cell_id);
            member(sink, "otherPortalId", portal.other_portal_id);
            sink.key("stabList");
            sink.begin_array();
            for (const std::uint16_t stab : portal.stab_list) sink.number(stab);
            sink.end_array();
            sink.end_object();
        }
        sink.end_array();
        sink.end_object();
    }
    sink.end_array();
    sink.key("restrictionTable");
    if (info.restriction_tables) {
        sink.begin_array();
        for (const auto& [key, value] : info.restriction_tables->tables) {
            sink.begin_object();
            member(sink, "key", key);
            member(sink, "value", value);
            sink.end_object();
        }
        sink.end_array();
    } else {
        sink.null();
    }
    sink.end_object();
}

/// Writes the form `to_value(terrain, info)` gives.
template <class Sink>
void write_structured(Sink& sink, const CellLandblock& terrain, const std::optional<LandblockInfo>& info) {
    using namespace structured;
    sink.begin_object();
    write_entry_id(sink, terrain.id);
    sink.key("hasObjects");
    sink.boolean(terrain.has_objects != 0);
    write_grid(sink, "height", terrain.height);
    write_grid(sink, "terrain", terrain.terrain);
    sink.key("info");
    if (info) write_structured(sink, *info);
    else sink.null();
    sink.end_object();
}

/// Writes one spell of the spell table's form, its id first.
template <class Sink>
void write_structured(Sink& sink, std::uint32_t id, const SpellBase& spell) {
    using namespace structured;
    sink.begin_object();
    member(sink, "id", id);
    sink.key("name");
    sink.text(spell.name);
    sink.key("description");
    sink.text(spell.description);
    member(sink, "school", spell.school);
    member(sink, "iconId", spell.icon_id);
    member(sink, "category", spell.category);
    member(sink, "bitfield", spell.bitfield);
    member(sink, "baseMana", spell.base_mana);
    member(sink, "baseRangeConstant", spell.base_range_constant);
    member(sink, "baseRangeMod", spell.base_range_mod);
    member(sink, "power", spell.power);
    member(sink, "spellEconomyMod", spell.spell_economy_mod);
    member(sink, "formulaVersion", spell.formula_version);
    member(sink, "componentLoss", spell.component_loss);
    member(sink, "metaSpellType", spell.meta_spell_type);
    member(sink, "metaSpellId", spell.meta_spell_id);
    sink.key("extras");
    std::visit(Overloaded{
                   [&](const SpellExtras::None&) { sink.null(); },
                   [&](const SpellExtras::Enchantment& e) {
                       sink.begin_object();
                       sink.key("kind");
                       sink.text("enchantment");
                       member(sink, "duration", e.duration);
                       member(sink, "degradeModifier", e.degrade_modifier);
                       member(sink, "degradeLimit", e.degrade_limit);
                       sink.end_object();
                   },
                   [&](const SpellExtras::PortalSummon& p) {
                       sink.begin_object();
                       sink.key("kind");
                       sink.text("portalSummon");
                       member(sink, "portalLifetime", p.portal_lifetime);
                       sink.end_object();
                   },
               },
               spell.extras.value);
    sink.key("rawComponents");
    sink.begin_array();
    for (const std::uint32_t component : spell.raw_components) sink.number(component);
    sink.end_array();
    member(sink, "casterEffect", spell.caster_effect);
    member(sink, "targetEffect", spell.target_effect);
    member(sink, "fizzleEffect", spell.fizzle_effect);
    member(sink, "recoveryInterval", spell.recovery_interval);
    member(sink, "recoveryAmount", spell.recovery_amount);
    member(sink, "displayOrder", spell.display_order);
    member(sink, "nonComponentTargetType", spell.non_component_target_type);
    member(sink, "manaMod", spell.mana_mod);
    sink.end_object();
}

/// Writes the form `to_value(table)` gives.
template <class Sink>
void write_structured(Sink& sink, const SpellTable& table) {
    using namespace structured;
    sink.begin_object();
    member(sink, "id", table.id);
    sink.key("spells");
    sink.begin_array();
    for (const auto* item : sorted_by_key(table.spells)) write_structured(sink, item->first, item->second);
    sink.end_array();
    sink.key("spellSets");
    sink.begin_array();
    for (const auto* set : sorted_by_key(table.spell_sets)) {
        sink.begin_object();
        member(sink, "id", set->first);
        sink.key("tiers");
        sink.begin_array();
        for (const auto* tier : sorted_by_key(set->second.tiers)) {
            sink.begin_object();
            member(sink, "tier", tier->first);
            member(sink, "spellCount", tier->second.spell_count);
            sink.key("spells");
            sink.begin_array();
            for (const std::uint32_t spell : tier->second.spells) sink.number(spell);
            sink.end_array();
            sink.end_object();
        }
        sink.end_array();
        sink.end_object();
    }
    sink.end_array();
    sink.end_object();
}

}  // namespace quorvel
