// Tests of the structured forms of decoded records.
#include "quorvel/dat/records/structured.hpp"

#include <gtest/gtest.h>

#include "quorvel/test_support/landblock_builder.hpp"
#include "quorvel/test_support/spell_builder.hpp"

namespace quorvel {
namespace {

// Returns a shared empty Value when the key is missing. The test records the failure and keeps
// going instead of dereferencing null.
const Value& at(const Value& value, std::string_view key) {
    const Value* member = value.find(key);
    EXPECT_NE(member, nullptr) << key;
    static const Value none;
    return member != nullptr ? *member : none;
}

// std::get throws if the value is not an array, which fails the test at that point.
const ValueArray& items(const Value& value) { return std::get<ValueArray>(value.data); }

TEST(StructuredTest, WeenieKeepsEveryFamilyTypedWithRoleNames) {
    Weenie weenie;
    weenie.class_id = 2753;
    weenie.weenie_type = 22;
    auto& p = weenie.properties;
    // Each family is filled through its raw applier with a distinct key. The string family gets
    // two keys, applied out of order.
    p.apply_raw_int(19, -25);
    p.apply_raw_int64(1, std::int64_t{1} << 40);
    p.apply_raw_bool(0, true);
    p.apply_raw_float(39, 0.8);
    p.apply_raw_string(14, "Opens.");
    p.apply_raw_string(1, "Copper Key");
    p.apply_raw_did(8, 0x060012F4);
    p.apply_raw_iid(2, 7);

    const Value v = to_value(weenie);
    // The class id, weenie type, name and icon are raised to the top level. Name and icon come
    // from string key 1 and data id key 8.
    EXPECT_EQ(at(v, "classId"), Value(2753u));
    EXPECT_EQ(at(v, "weenieType"), Value(22u));
    EXPECT_EQ(at(v, "name"), Value("Copper Key"));
    EXPECT_EQ(at(v, "iconId"), Value(0x060012F4u));
    const Value& families = at(v, "properties");
    const auto property = [](std::uint32_t key, Value value) {
        return Value(ValueObject{{"key", key}, {"value", std::move(value)}});
    };
    EXPECT_EQ(at(families, "int"), Value(ValueArray{property(19, -25)}));
    EXPECT_EQ(at(families, "int64"), Value(ValueArray{property(1, std::int64_t{1} << 40)}));
    EXPECT_EQ(at(families, "bool"), Value(ValueArray{property(0, true)}));
    EXPECT_EQ(at(families, "float"), Value(ValueArray{property(39, 0.8)}));
    // Entries are listed by ascending key: 1 comes before 14 although 14 was applied first. Only
    // key 1 carries a role name, and it is "name".
    EXPECT_EQ(at(families, "string"),
              Value(ValueArray{Value(ValueObject{{"key", 1u}, {"name", "name"}, {"value", "Copper Key"}}),
                               property(14, "Opens.")}));
    EXPECT_EQ(at(families, "dataId"),
              Value(ValueArray{Value(ValueObject{{"key", 8u}, {"name", "icon"}, {"value", 0x060012F4u}})}));
    EXPECT_EQ(at(families, "instanceId"), Value(ValueArray{property(2, 7u)}));

    // Without properties, name and iconId come out as null, not as missing keys, and the families
    // are empty arrays.
    const Value empty = to_value(Weenie{});
    EXPECT_EQ(at(empty, "name"), Value(nullptr));
    EXPECT_EQ(at(empty, "iconId"), Value(nullptr));
    EXPECT_EQ(items(at(at(empty, "properties"), "instanceId")).size(), 0u);
}

TEST(StructuredTest, WeenieTableListsItsRecordsByKey) {
    WeenieTable table;
    table.table_id = 0x0E000003;
    // Keys are inserted as 300, 7, 42. The output below must list them in ascending order,
    // whatever the insertion order.
    for (const std::uint32_t key : {300u, 7u, 42u}) table.weenies[key].class_id = key + 1;
    const Value v = to_value(table);
    EXPECT_EQ(at(v, "tableId"), Value(0x0E000003u));
    const auto& weenies = items(at(v, "weenies"));
    ASSERT_EQ(weenies.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const std::uint32_t key = std::array{7u, 42u, 300u}[i];
        EXPECT_EQ(at(weenies[i], "key"), Value(key));
        EXPECT_EQ(at(weenies[i], "weenie"), to_value(table.weenies.at(key)));
    }
}

TEST(StructuredTest, LandblockGridsAreRowsOfColumnsAndTheInfoIsJoined) {
    const CellLandblock terrain = test::sample_cell_landblock(0x1234FFFF);
    // Without landblock info, the info member is null.
    const Value bare = to_value(terrain, std::nullopt);
    EXPECT_EQ(at(bare, "id"), Value(0x1234FFFFu));
    EXPECT_EQ(at(bare, "hex"), Value("1234FFFF"));
    EXPECT_EQ(at(bare, "hasObjects"), Value(true));
    EXPECT_EQ(at(bare, "info"), Value(nullptr));
    const auto& height = items(at(bare, "height"));
    const auto& words = items(at(bare, "terrain"));
    ASSERT_EQ(height.size(), 9u);
    for (std::size_t row = 0; row < 9; ++row)
        for (std::size_t column = 0; column < 9; ++column) {
            // Both grids are stored column-major, so row r, column c reads element c * 9 + r. The
            // output is nested as rows of columns.
            EXPECT_EQ(items(height[row]).at(column), Value(terrain.height[column * 9 + row]));
            EXPECT_EQ(items(words[row]).at(column), Value(terrain.terrain[column * 9 + row]));
        }

    const LandblockInfo info = test::sample_landblock_info(0x1234FFFE);
    // With info supplied, its objects, buildings and restriction tables are nested under info.
    const Value joined = to_value(terrain, info);
    const Value& i = at(joined, "info");
    EXPECT_EQ(at(i, "hex"), Value("1234FFFE"));
    EXPECT_EQ(items(at(i, "objects")).size(), info.objects.size());
    const auto& buildings = items(at(i, "buildings"));
    ASSERT_EQ(buildings.size(), info.buildings.size());
    const Value& first = buildings[0];
    EXPECT_EQ(at(first, "modelId"), Value(info.buildings[0].model_id));
    EXPECT_EQ(at(at(at(first, "frame"), "origin"), "y"), Value(info.buildings[0].frame.origin.y));
    EXPECT_EQ(items(at(first, "portals")).size(), info.buildings[0].portals.size());
    EXPECT_EQ(items(at(i, "restrictionTable")).size(), info.restriction_tables->tables.size());
}

TEST(StructuredTest, SpellTableListsSpellsAndSetsByIdWithEveryField) {
    SpellTable table;
    table.id = SpellTable::file_id;
    table.spells[9] = test::sample_spell(1, 1);  // enchantment extras
    table.spells[2] = test::sample_spell(2, 7);  // portal summon extras
    table.spell_sets[5].tiers[3] = SpellSetTiers{.spell_count = 2, .spells = {9, 2}};
    const Value v = to_value(table);
    const auto& spells = items(at(v, "spells"));
    ASSERT_EQ(spells.size(), 2u);
    // Spells are listed by ascending id: 2 comes before 9.
    EXPECT_EQ(at(spells[0], "id"), Value(2u));
    EXPECT_EQ(at(at(spells[0], "extras"), "kind"), Value("portalSummon"));
    EXPECT_EQ(at(at(spells[1], "extras"), "kind"), Value("enchantment"));
    EXPECT_EQ(at(spells[1], "baseRangeMod"), Value(table.spells[9].base_range_mod));
    EXPECT_EQ(at(spells[1], "recoveryInterval"), Value(table.spells[9].recovery_interval));
    // A flat object of 26 members. The count fails if a field is added to SpellBase without being
    // exported.
    EXPECT_EQ(std::get<ValueObject>(spells[1].data).size(), 26u);  // the id and all 25 fields
    EXPECT_EQ(at(v, "spellSets"),
              Value(ValueArray{Value(ValueObject{
                  {"id", 5u},
                  {"tiers", ValueArray{Value(ValueObject{{"tier", 3u}, {"spellCount", 2}, {"spells", ValueArray{9u, 2u}}})}}})}));
}

}  // namespace
}  // namespace quorvel
