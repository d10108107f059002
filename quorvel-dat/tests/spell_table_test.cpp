// Tests of the spell table decoder: layout, alignment, extras by type, keyed tables and every failure path.
#include "quorvel/dat/records/spell_table.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorvel/test_support/byte_builder.hpp"
#include "quorvel/test_support/spell_builder.hpp"

namespace quorvel {
namespace {

using test::ByteBuilder;
using test::SpellTableBuilder;
using Bytes = std::vector<std::uint8_t>;

// Message carried by every end-of-data failure; the tests append the field frames to it to build
// the full expected text.
constexpr std::string_view eod = "failed to fill whole buffer";

RecordResult<SpellTable> decode(const Bytes& bytes) { return SpellTable::unpack(bytes); }

// Builds one line of the error context. Each enclosing decoder appends its own frame, so a full
// message lists frames innermost first.
std::string frame(std::string_view field, std::string_view record) {
    return fmt::format("\nWhile parsing field '{}' in {}", field, record);
}

const std::string in_spells = frame("spells", "SpellTable");
// A tier failure is reported inside the tiers of a SpellSet, which is itself inside spell_sets of
// the SpellTable; the two frames are joined in that order.
const std::string in_tiers = frame("tiers", "SpellSet") + frame("spell_sets", "SpellTable");

// Builds the message for an extras block that no variant accepts. It reports the extras start
// position, then each variant's own failure in the order Enchantment, PortalSummon, None.
std::string extras_failure(std::size_t position, std::string_view enchantment, std::string_view portal,
                           std::string_view none) {
    return fmt::format("no variant of SpellExtras matched at position {}:\n  Enchantment: {}\n  PortalSummon: {}\n  None: {}",
                       position, enchantment, portal, none);
}

// The three guards are disjoint. Types 1 and 12 may only be Enchantment, 7 only PortalSummon, and
// every other value only None.
constexpr std::string_view not_enchantment = "assertion failed: `meta_spell_type == 1 || meta_spell_type == 12`";
constexpr std::string_view not_portal = "assertion failed: `meta_spell_type == 7`";
constexpr std::string_view not_none =
    "assertion failed: `meta_spell_type != 1 && meta_spell_type != 7 && meta_spell_type != 12`";

// 4 + 2 + 2 + 2 + 2 = 12 bytes: the id and two empty maps, each written as a count and a bucket
// size.
TEST(SpellTable, TwelveByteRecordHasTwoEmptyMapsAndElevenBytesFailInSpellSets) {
    Bytes bytes = ByteBuilder()
                      .u32(0x0E00000E)  // id
                      .u16(0).u16(0)    // spells: count, bucket size
                      .u16(0).u16(0)    // spell_sets: count, bucket size
                      .take();
    auto table = decode(bytes);
    ASSERT_TRUE(table) << table.error().text();
    EXPECT_EQ(*table, (SpellTable{0x0E00000E, {}, {}}));

    // Dropping the last byte cuts the spell_sets bucket size. The failure then carries only the
    // spell_sets frame, because no entry has begun.
    bytes.pop_back();
    auto short_table = SpellTable::unpack(bytes);
    ASSERT_FALSE(short_table);
    EXPECT_EQ(short_table.error().kind(), RecordError::Kind::EndOfData);
    EXPECT_EQ(short_table.error().text(), std::string(eod) + frame("spell_sets", "SpellTable"));
}

TEST(SpellTable, RoundTripsEverySpellTypeAndSpellSets) {
    SpellTable table{0x0E00000E, {}, {}};
    // Keys 100 to 114 cover types 0 to 14, so every extras variant and several None types are
    // encoded and decoded.
    for (std::uint32_t type = 0; type <= 14; ++type) table.spells[100 + type] = test::sample_spell(type, type);
    // Type 0xFFFFFFFF falls outside 1, 7 and 12, so it checks that the None guard also holds for
    // the largest value.
    table.spells[7777] = test::sample_spell(7, 0xFFFFFFFF);
    // Entry 8888 is otherwise default-constructed. Only its name is set, to a non-ASCII string.
    table.spells[8888].name = "Flamme \xC3\xA9t\xC3\xA9 \xE2\x82\xAC";  // non-ASCII, stored behind a UTF-8 mark
    table.spell_sets[1].tiers[0] = {3, {101, 102, 103}};
    // An empty tier with count 0, and below it an entirely empty set 3, check that empty
    // collections survive the round trip.
    table.spell_sets[1].tiers[5] = {0, {}};
    table.spell_sets[2].tiers[1] = {1, {7777}};
    table.spell_sets[3] = {};

    const Bytes bytes = test::build_spell_table(table);
    auto decoded = SpellTable::unpack(bytes);
    ASSERT_TRUE(decoded) << decoded.error().text();
    EXPECT_EQ(*decoded, table);
}

TEST(SpellTable, ExtrasFollowTheSpellType) {
    struct Case {
        std::uint32_t type;
        std::size_t variant;  // 0 None, 1 Enchantment, 2 PortalSummon
    };
    // Only 1 and 12 map to Enchantment and only 7 to PortalSummon. 0xFFFFFFFF is included to test
    // the top of the range.
    const Case cases[] = {{0, 0},  {1, 1},  {2, 0},  {3, 0},  {4, 0},  {5, 0},  {6, 0},          {7, 2},
                          {8, 0},  {9, 0},  {10, 0}, {11, 0}, {12, 1}, {13, 0}, {0xFFFFFFFF, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const SpellBase spell = test::sample_spell(40, c.type);
        // Guards the test data itself: the second argument of sample_spell picks the type, so the
        // builder must produce the expected variant.
        ASSERT_EQ(spell.extras.value.index(), c.variant);
        // A spell set after the spell shows that exactly the extras' width was consumed.
        const Bytes bytes = SpellTableBuilder().spell(5, spell).spell_set(9, {{2, {1, {5}}}}).build();
        // If the extras read too many or too few bytes, the spell set that follows would be
        // misread, and the lookups below would fail.
        auto table = decode(bytes);
        ASSERT_TRUE(table) << table.error().text();
        EXPECT_EQ(table->spells.at(5), spell);
        EXPECT_EQ(table->spell_sets.at(9).tiers.at(2).spells, std::vector<std::uint32_t>{5});
    }
}

TEST(SpellTable, NameAndDescriptionAlignOnAbsolutePositions) {
    // The spell starts at 12: id, counts and key. A name of n bytes ends at 14 + n; the description
    // then starts on a multiple of 4.
    struct Case {
        std::size_t name_length, name_padding, description_length, description_padding;
    };
    // Example for {5, 1, 4, 2}: the name ends at 14 + 5 = 19, and one byte pads it to 20. The
    // description ends at 20 + 2 + 4 = 26, and two bytes pad it to 28.
    const Case cases[] = {{6, 0, 2, 0}, {5, 1, 4, 2}, {4, 2, 5, 1}, {3, 3, 3, 3}, {0, 2, 0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name_length);
        SpellBase expected = test::sample_spell(1, 0);
        expected.name = std::string(c.name_length, 'n');
        expected.description = std::string(c.description_length, 'd');
        ByteBuilder b;
        // The bucket size written here is 1 and the spell key is 3. The 12 bytes so far place the
        // name's length prefix at position 12.
        b.u32(0x0E00000E).u16(1).u16(1).u32(3);  // id, spells count and bucket size, key
        test::write_obfuscated_string(b, test::encode_spell_text(expected.name));
        b.fill(c.name_padding, 0xAA);  // skipped bytes are not checked
        test::write_obfuscated_string(b, test::encode_spell_text(expected.description));
        b.fill(c.description_padding, 0xAA);
        // Checks the test's own padding arithmetic before the fixed-width tail is appended.
        ASSERT_EQ(b.size() % 4, 0u);
        ByteBuilder rest;
        test::write_spell_base(rest, expected);
        // Takes the last 120 bytes of the reference encoding. These are the thirteen 4-byte fields
        // (52) and the 68-byte tail: 32 raw components, three 4-byte effects, the 8-byte recovery
        // interval and four 4-byte fields. Type 0 has no extras bytes.
        b.bytes(std::span(rest.data()).subspan(rest.size() - 52 - 68));  // the fields after the strings
        b.u16(0).u16(0);                                                  // spell_sets

        auto table = decode(b.data());
        ASSERT_TRUE(table) << table.error().text();
        EXPECT_EQ(table->spells.at(3), expected);
    }
}

TEST(SpellTable, ObfuscatedNameIsRestoredAndDecodedAsWindows1252) {
    ByteBuilder b;
    // Writes id 1, one spell with bucket size 0, and key 2. The name therefore starts at 12, ends
    // at 17 and is aligned to 20. The description ends at 23 and is aligned to 24.
    b.u32(1).u16(1).u16(0).u32(2);
    b.u16(3).u8(0x84).u8(0x56).u8(0xC6);  // "Hel", halves exchanged
    b.align(4);
    b.u16(1).u8(0x08);  // 0x80: the euro sign
    b.align(4);
    ByteBuilder rest;
    SpellBase expected = test::sample_spell(2, 12);
    test::write_spell_base(rest, expected);
    // Type 12 carries Enchantment extras of 8 + 4 + 4 = 16 bytes, so the tail is 52 + 16 + 68
    // bytes.
    b.bytes(std::span(rest.data()).subspan(rest.data().size() - (52 + 16 + 68)));
    b.u16(0).u16(0);
    auto table = decode(b.data());
    ASSERT_TRUE(table) << table.error().text();
    expected.name = "Hel";
    expected.description = "\xE2\x82\xAC";
    EXPECT_EQ(table->spells.at(2), expected);
}

// Both maps keep the last value for a repeated key. Set 4 is replaced as a whole, so the duplicate
// tier 1 of its first copy disappears as well.
TEST(SpellTable, LaterDuplicateKeyReplacesEarlierEntry) {
    const SpellBase first = test::sample_spell(1, 1);
    const SpellBase second = test::sample_spell(2, 7);
    const Bytes bytes = SpellTableBuilder()
                            .spell(10, first)
                            .spell(10, second)
                            .spell_set(4, {{1, {1, {10}}}, {1, {2, {11, 12}}}})
                            .spell_set(4, {{3, {0, {}}}})
                            .build();
    auto table = decode(bytes);
    ASSERT_TRUE(table) << table.error().text();
    ASSERT_EQ(table->spells.size(), 1u);
    EXPECT_EQ(table->spells.at(10), second);
    ASSERT_EQ(table->spell_sets.size(), 1u);
    EXPECT_EQ(table->spell_sets.at(4), (SpellSet{{{3, SpellSetTiers{0, {}}}}}));
}

TEST(SpellTable, BucketSizeIsReadButIgnored) {
    // 0, 1 and the largest value all decode the same, so the decoder reads the bucket size but
    // does not act on it.
    for (std::uint16_t bucket : {0, 1, 0xFFFF}) {
        SCOPED_TRACE(bucket);
        const Bytes bytes =
            SpellTableBuilder().bucket_size(bucket).spell(1, test::sample_spell(1, 1)).spell_set(2, {{0, {1, {1}}}}).build();
        auto table = decode(bytes);
        ASSERT_TRUE(table) << table.error().text();
        EXPECT_EQ(table->spells.size(), 1u);
        EXPECT_EQ(table->spell_sets.at(2).tiers.at(0).spells, std::vector<std::uint32_t>{1});
    }
}

TEST(SpellTable, TrailingBytesAreIgnored) {
    Bytes bytes = SpellTableBuilder().spell(1, test::sample_spell(1, 0)).build();
    const std::size_t size = bytes.size();
    // Three stray bytes after the record do not cause an error, and the result must equal the
    // decode of the exact record.
    bytes.insert(bytes.end(), {1, 2, 3});
    const auto with_tail = SpellTable::unpack(bytes);
    ASSERT_TRUE(with_tail);
    bytes.resize(size);
    EXPECT_EQ(*with_tail, *SpellTable::unpack(bytes));
}

TEST(SpellTable, NegativeTierCountFailsAtTheCount) {
    const Bytes bytes = SpellTableBuilder().spell_set(1, {{0, {-1, {}}}}).build();
    // id, spells count and bucket, spell_sets count and bucket, set key, tiers count and bucket, tier key.
    const std::size_t count_position = 4 + 4 + 4 + 4 + 4 + 4;
    auto table = SpellTable::unpack(bytes);
    ASSERT_FALSE(table);
    EXPECT_EQ(table.error().kind(), RecordError::Kind::Assertion);
    // The error points at the start of the 4-byte signed count, not past it.
    EXPECT_EQ(table.error().position(), count_position);
    EXPECT_EQ(table.error().text(), "count -1 out of range of usize" + frame("spell_count", "SpellSetTiers") + in_tiers);

    // The most negative value must also be reported by its exact signed value.
    auto most_negative = decode(SpellTableBuilder().spell_set(1, {{0, {INT32_MIN, {}}}}).build());
    ASSERT_FALSE(most_negative);
    EXPECT_EQ(most_negative.error().cause(), "count -2147483648 out of range of usize");
}

TEST(SpellTable, HugeTierCountWithLittleDataEndsOnEndOfData) {
    // INT32_MAX passes the range check, so decoding continues until the three stored spell ids run
    // out. The failure is reported in the spells field.
    const Bytes bytes = SpellTableBuilder().spell_set(1, {{0, {INT32_MAX, {1, 2, 3}}}}).build();
    auto table = decode(bytes);
    ASSERT_FALSE(table);
    EXPECT_EQ(table.error().text(), std::string(eod) + frame("spells", "SpellSetTiers") + in_tiers);
}

// A cut extras block fails every variant. The expected error kind is Assertion, while each
// variant's own reason is listed inside the message.
TEST(SpellTable, ExtrasCutShortFailWithEveryVariantsFailure) {
    struct Case {
        std::uint32_t type;
        // Per the cases below, PortalSummon fails on its lifetime with 0 or 4 bytes. Enchantment
        // needs 8 for duration, then 4 each for degrade_modifier and degrade_limit. So 8 fails at
        // the modifier and 15 fails at the limit.
        std::size_t extras_bytes;  // stored, fewer than the type needs
        std::string enchantment, portal;
    };
    const Case cases[] = {
        {7, 4, std::string(not_enchantment), std::string(eod) + "\n    While parsing field 'portal_lifetime' in SpellExtras::PortalSummon"},
        {7, 0, std::string(not_enchantment), std::string(eod) + "\n    While parsing field 'portal_lifetime' in SpellExtras::PortalSummon"},
        {1, 8, std::string(eod) + "\n    While parsing field 'degrade_modifier' in SpellExtras::Enchantment", std::string(not_portal)},
        {12, 15, std::string(eod) + "\n    While parsing field 'degrade_limit' in SpellExtras::Enchantment", std::string(not_portal)},
        {12, 7, std::string(eod) + "\n    While parsing field 'duration' in SpellExtras::Enchantment", std::string(not_portal)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        SpellBase spell = test::sample_spell(3, c.type);
        spell.name = "abcdef";       // ends on 20
        spell.description = "ghij";  // ends on 26, aligned to 28
        Bytes bytes = SpellTableBuilder().spell(1, spell).build();
        // 28 is the aligned end of the description, and 52 covers the thirteen 4-byte fields
        // before extras.
        const std::size_t extras_position = 28 + 52;
        // Truncates the record inside the extras, keeping only the number of extras bytes listed
        // for the case.
        bytes.resize(extras_position + c.extras_bytes);
        auto table = SpellTable::unpack(bytes);
        ASSERT_FALSE(table);
        EXPECT_EQ(table.error().kind(), RecordError::Kind::Assertion);
        EXPECT_EQ(table.error().text(), extras_failure(extras_position, c.enchantment, c.portal, not_none) +
                                            frame("extras", "SpellBase") + in_spells);
    }
}

// Every prefix of a valid record fails cleanly, inside the field that the cut falls in.
TEST(SpellTable, TruncationSweepNamesTheFieldCut) {
    // Seed 9 with type 1 gives Enchantment extras, so the sweep crosses the duration, modifier and
    // limit fields.
    SpellBase spell = test::sample_spell(9, 1);
    spell.name = "Bolt";          // 12 + 2 + 4 = 18, two skipped bytes
    spell.description = "Zap!!";  // 20 + 2 + 5 = 27, one skipped byte
    const Bytes bytes = SpellTableBuilder().spell(77, spell).spell_set(5, {{3, {2, {77, 78}}}}).build();

    struct Field {
        std::size_t end;
        std::string text;  // expected error text for a cut before `end`
    };
    // Each entry records the end offset of a field and the message expected for a cut inside it.
    // The sweep relies on the entries being in ascending order.
    std::vector<Field> fields;
    std::size_t at = 0;
    // Advances the running offset by a field's width and records where the field ends.
    auto add = [&](std::size_t size, std::string text) {
        at += size;
        fields.push_back({at, std::move(text)});
    };
    auto base = [&](std::size_t size, std::string_view name) {
        add(size, std::string(eod) + frame(name, "SpellBase") + in_spells);
    };
    add(4, std::string(eod) + frame("id", "SpellTable"));
    // Bytes 4 to 12 hold the spells count, the bucket size and the first key. A cut there carries
    // only the spells frame, because no SpellBase field has started.
    add(4 + 4, std::string(eod) + in_spells);  // count, bucket size, key
    base(6, "name");
    // Padding bytes get no entry of their own. A cut inside them is reported against the next
    // field, because the decoder skips to the aligned position before reading it.
    at += 2;
    base(7, "description");
    at += 1;
    for (std::string_view name : {"school", "icon_id", "category", "bitfield", "base_mana", "base_range_constant",
                                  "base_range_mod", "power", "spell_economy_mod", "formula_version", "component_loss",
                                  "meta_spell_type", "meta_spell_id"})
        base(4, name);
    // Extras start at 28 + 52 = 80. Every extras failure names this position, while the inner
    // field name changes.
    const std::size_t extras_position = at;
    for (auto [size, name] : {std::pair<std::size_t, std::string_view>{8, "duration"}, {4, "degrade_modifier"}, {4, "degrade_limit"}})
        add(size, extras_failure(extras_position,
                                 fmt::format("{}\n    While parsing field '{}' in SpellExtras::Enchantment", eod, name),
                                 not_portal, not_none) +
                      frame("extras", "SpellBase") + in_spells);
    base(32, "raw_components");
    for (std::string_view name : {"caster_effect", "target_effect", "fizzle_effect"}) base(4, name);
    base(8, "recovery_interval");
    for (std::string_view name : {"recovery_amount", "display_order", "non_component_target_type", "mana_mod"}) base(4, name);
    add(4 + 4, std::string(eod) + frame("spell_sets", "SpellTable"));  // count, bucket size, key
    add(4 + 4, std::string(eod) + in_tiers);                             // tiers count, bucket size, tier key
    add(4, std::string(eod) + frame("spell_count", "SpellSetTiers") + in_tiers);
    add(8, std::string(eod) + frame("spells", "SpellSetTiers") + in_tiers);
    // The field widths must add up to the whole record, 192 bytes. Otherwise the table does not
    // describe the encoding.
    ASSERT_EQ(at, bytes.size());
    ASSERT_TRUE(decode(bytes));

    std::size_t field = 0;
    // For every proper prefix, the first field whose end is past the cut is the one the error must
    // name.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        SCOPED_TRACE(length);
        while (fields[field].end <= length) ++field;
        const Bytes prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        auto table = SpellTable::unpack(prefix);
        ASSERT_FALSE(table);
        EXPECT_EQ(table.error().text(), fields[field].text);
    }
}

}  // namespace
}  // namespace quorvel
