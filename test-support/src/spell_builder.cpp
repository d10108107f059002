// Stored form of spell tables, the inverse of SpellTable::unpack.
#include "quorvel/test_support/spell_builder.hpp"

#include <algorithm>
#include <variant>

#include "quorvel/common/overloaded.hpp"

namespace quorvel::test {

namespace {

// Returns the map's keys in ascending order, so the built bytes follow key order whatever order
// the map iterates in.
template <class Map>
std::vector<typename Map::key_type> sorted_keys(const Map& map) {
    std::vector<typename Map::key_type> keys;
    for (const auto& [key, value] : map) keys.push_back(key);
    std::sort(keys.begin(), keys.end());
    return keys;
}

}  // namespace

std::vector<std::uint8_t> encode_spell_text(std::string_view utf8) {
    // A text made only of bytes below 0x80 is written as it is; any higher byte makes
    // encode_spell_text write the UTF-8 byte-order mark EF BB BF first.
    const bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    ByteBuilder b;
    if (!ascii) b.u8(0xEF).u8(0xBB).u8(0xBF);
    b.text(utf8);
    return b.take();
}

// Writes the length as u16, keeping only the low 16 bits of the size, then each byte with its two
// nibbles swapped, e.g. 0x4E becomes 0xE4.
void write_obfuscated_string(ByteBuilder& b, std::span<const std::uint8_t> raw) {
    b.u16(static_cast<std::uint16_t>(raw.size()));
    for (std::uint8_t byte : raw) b.u8(static_cast<std::uint8_t>((byte << 4) | (byte >> 4)));
}

void write_spell_base(ByteBuilder& b, const SpellBase& s) {
    write_obfuscated_string(b, encode_spell_text(s.name));
    // Padding follows each text, so the fields after it start on a 4-byte boundary.
    b.align(4);
    write_obfuscated_string(b, encode_spell_text(s.description));
    b.align(4);
    b.u32(s.school).u32(s.icon_id).u32(s.category).u32(s.bitfield).u32(s.base_mana);
    b.f32(s.base_range_constant).f32(s.base_range_mod);
    b.u32(s.power).u32(s.spell_economy_mod).u32(s.formula_version).u32(s.component_loss);
    b.u32(s.meta_spell_type).u32(s.meta_spell_id);
    // The record's length depends on the variant: Enchantment adds a u64 and two u32, PortalSummon
    // one u64, and None adds nothing.
    std::visit(Overloaded{
                   [&](const SpellExtras::Enchantment& e) { b.u64(e.duration).u32(e.degrade_modifier).u32(e.degrade_limit); },
                   [&](const SpellExtras::PortalSummon& p) { b.u64(p.portal_lifetime); },
                   [](const SpellExtras::None&) {},
               },
               s.extras.value);
    for (std::uint32_t word : s.raw_components) b.u32(word);
    b.u32(s.caster_effect).u32(s.target_effect).u32(s.fizzle_effect);
    b.u64(s.recovery_interval);
    b.u32(s.recovery_amount).u32(s.display_order).u32(s.non_component_target_type).u32(s.mana_mod);
}

// Entries are kept in call order with no sorting or duplicate check, and build writes them exactly
// as given.
SpellTableBuilder& SpellTableBuilder::spell(std::uint32_t key, SpellBase spell) {
    spells_.emplace_back(key, std::move(spell));
    return *this;
}

SpellTableBuilder& SpellTableBuilder::spell_set(std::uint32_t key, Tiers tiers) {
    sets_.emplace_back(key, std::move(tiers));
    return *this;
}

SpellTableBuilder& SpellTableBuilder::bucket_size(std::uint16_t value) {
    bucket_size_ = value;
    return *this;
}

// The layout is the table id, then a u16 count and the bucket size, then key and record for each
// spell, then the sets in the same count/bucket form.
std::vector<std::uint8_t> SpellTableBuilder::build() const {
    ByteBuilder b;
    b.u32(id_);
    b.u16(static_cast<std::uint16_t>(spells_.size())).u16(bucket_size_);
    for (const auto& [key, spell] : spells_) {
        b.u32(key);
        write_spell_base(b, spell);
    }
    b.u16(static_cast<std::uint16_t>(sets_.size())).u16(bucket_size_);
    for (const auto& [key, tiers] : sets_) {
        b.u32(key);
        // Each tier list repeats the same bucket size that was used for the spells and the sets.
        b.u16(static_cast<std::uint16_t>(tiers.size())).u16(bucket_size_);
        for (const auto& [tier, list] : tiers) {
            // The i32 written is list.spell_count as stored, not the length of list.spells, which
            // is written word by word after it.
            b.u32(tier).i32(list.spell_count);
            for (std::uint32_t id : list.spells) b.u32(id);
        }
    }
    return b.take();
}

// Spells, sets and each set's tiers are added in ascending key order, e.g. keys 28, 1, 27 come out
// as 1, 27, 28, so equal tables give equal bytes.
std::vector<std::uint8_t> build_spell_table(const SpellTable& table) {
    SpellTableBuilder builder(table.id);
    for (std::uint32_t key : sorted_keys(table.spells)) builder.spell(key, table.spells.at(key));
    for (std::uint32_t key : sorted_keys(table.spell_sets)) {
        const auto& set = table.spell_sets.at(key);
        SpellTableBuilder::Tiers tiers;
        for (std::uint32_t tier : sorted_keys(set.tiers)) tiers.emplace_back(tier, set.tiers.at(tier));
        builder.spell_set(key, std::move(tiers));
    }
    return builder.build();
}

// Every field is derived from seed, so different spells can be told apart; seed 7 gives school 3,
// base_mana 17 and icon_id 0x06000007.
SpellBase sample_spell(std::uint32_t seed, std::uint32_t meta_spell_type) {
    SpellBase s;
    s.name = "Spell " + std::to_string(seed);
    s.description = "Description of spell " + std::to_string(seed) + ".";
    s.school = 1 + seed % 5;
    s.icon_id = 0x06000000 + seed;
    s.category = seed % 40;
    s.bitfield = seed * 3;
    s.base_mana = 10 + seed % 300;
    s.base_range_constant = static_cast<float>(seed % 50) + 0.5f;
    s.base_range_mod = 0.1f * static_cast<float>(seed % 7);
    s.power = seed % 400;
    s.spell_economy_mod = seed + 1;
    s.formula_version = 1;
    s.component_loss = seed + 2;
    s.meta_spell_type = meta_spell_type;
    s.meta_spell_id = seed;
    // Types 1 and 12 get Enchantment extras and type 7 gets PortalSummon; any other type leaves
    // extras default-constructed.
    if (meta_spell_type == 1 || meta_spell_type == 12)
        s.extras.value = SpellExtras::Enchantment{3600u + seed, seed + 5, seed + 6};
    else if (meta_spell_type == 7)
        s.extras.value = SpellExtras::PortalSummon{120u + seed};
    for (std::uint32_t i = 0; i < 8; ++i) s.raw_components[i] = seed * 8 + i;
    s.caster_effect = seed + 7;
    s.target_effect = seed + 8;
    s.fizzle_effect = seed + 9;
    // Bit 32 is set so the u64 needs its high word, e.g. seed 5 gives 0x100000005.
    s.recovery_interval = 0x0000000100000000ull + seed;
    s.recovery_amount = seed + 10;
    s.display_order = seed + 11;
    s.non_component_target_type = seed + 12;
    s.mana_mod = seed % 10;
    return s;
}

}  // namespace quorvel::test
