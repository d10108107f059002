// End-to-end tests of "diff --records": the changed fields of weenie tables and records, the spell
// table and a landblock, the same whether the versions are DAT files or archives.
#include <gtest/gtest.h>

#include "e2e_test.hpp"
#include "json_schema.hpp"
#include "quorvel/test_support/dat_writer.hpp"
#include "quorvel/test_support/landblock_builder.hpp"
#include "quorvel/test_support/spell_builder.hpp"
#include "quorvel/test_support/weenie_builder.hpp"

namespace quorvel::test {
namespace {

constexpr std::uint32_t weenie_table_id = 0x0E000007;
constexpr std::uint32_t bare_weenie_id = 0x0E100005;
constexpr std::uint32_t broken_table_id = 0x0E100009;
// The landblock pair of ids is used for the cell landblock, whose heights change between versions.
constexpr std::uint32_t terrain_id = 0x1234FFFF;
// This id is used for the landblock info, whose cell count changes between versions.
constexpr std::uint32_t info_id = 0x1234FFFE;

// Each field drives exactly one difference that dat_of writes, so the old and new values in SetUp
// map one-to-one onto the expected diff lines.
struct Version {
    std::int32_t sword_int_25;
    bool sword_int_26;
    // The loop in dat_of skips a key of 0, so 0 in either weenie field adds nothing to the table.
    std::uint32_t added_weenie;  // 0: none
    std::uint32_t removed_weenie;
    double bare_float;
    std::uint32_t spell_27_power;
    std::uint32_t other_spell;
    std::uint8_t height_3_5;
    std::uint32_t num_cells;
    std::uint8_t broken_byte;
};

std::vector<std::uint8_t> dat_of(const Version& v) {
    WeenieBuilder sword(0xAC1, 1);
    sword.string_property(1, "Sword").int_property(25, v.sword_int_25);
    // Old has no int 26 and new has it, so the diff reports it as an added field with the value 7
    // rather than as a change.
    if (v.sword_int_26) sword.int_property(26, 7);
    WeenieTableBuilder table(weenie_table_id);
    table.add(0xAC1, sword);
    // The old table holds 0xAC3 and the new one 0xAC2, giving the "+ weenie 00000AC2" and "-
    // weenie 00000AC3" lines.
    for (const std::uint32_t key : {v.added_weenie, v.removed_weenie})
        if (key != 0) table.add(key, WeenieBuilder(key, 2).int_property(1, 4));

    WeenieBuilder bare(0xB01, 3);
    bare.float_property(3, v.bare_float);

    SpellBase spell_27 = sample_spell(27, 0);
    spell_27.power = v.spell_27_power;
    SpellTableBuilder spells;
    // Spell 27 stays and only its power changes. The second spell is 30 in old and 31 in new, so
    // it shows as one removed and one added spell.
    spells.spell(27, spell_27).spell(v.other_spell, sample_spell(v.other_spell, 0));

    CellLandblock terrain = sample_cell_landblock(terrain_id);
    // The element at index 5 * grid_side + 3 is the one the diff reports as height[3][5].
    terrain.height[5 * CellLandblock::grid_side + 3] = v.height_3_5;
    LandblockInfo info = sample_landblock_info(info_id);
    info.num_cells = v.num_cells;

    DatWriter dat;
    dat.add(weenie_table_id, table.bytes());
    // The spell table is stored compressed, so record decoding is exercised after decompression.
    dat.add(0x0E00000E, spells.build(), {.compress = true});
    dat.add(bare_weenie_id, bare.bytes());
    // Sixteen copies of one byte cannot be decoded as a table. The entry still counts as changed,
    // but its field list is replaced by "(the records could not be decoded)".
    dat.add(broken_table_id, std::vector<std::uint8_t>(16, v.broken_byte));
    dat.add(info_id, landblock_info_bytes(info));
    dat.add(terrain_id, cell_landblock_bytes(terrain));
    return std::move(dat).finish().bytes;
}

class DiffRecordsTest : public E2eTest {
protected:
    void SetUp() override {
        dir.write_file("old.dat", dat_of({3, false, 0, 0xAC3, 1.5, 1, 30, 144, 3, 1}));
        dir.write_file("new.dat", dat_of({5, true, 0xAC2, 0, 2.5, 50, 31, 150, 4, 2}));
        // new.dat is unpacked into a directory and repacked compressed as new.qva. This lets each
        // test compare a DAT against an archive holding the same data.
        for (const auto& args : std::vector<std::vector<std::string>>{{"unpack", "new.dat", "new"},
                                                                      {"qva-pack", "-c", "new", "new.qva"}}) {
            const ProgramResult r = run(args);
            ASSERT_EQ(r.status, 0) << r;
        }
    }
};

TEST_F(DiffRecordsTest, ShowsTheChangedFieldsUnderEachChangedRecord) {
    const ProgramResult dat = run({"diff", "old.dat", "new.dat", "--records"});
    ASSERT_EQ(dat.status, 0) << dat;
    EXPECT_EQ(dat.out,
              "M 0E000007 Table (0x0000000E) 98 -> 106\n"
              "  weenie 00000AC1 int 25: 3 -> 5\n"
              "  + weenie 00000AC1 int 26: 7\n"
              "  + weenie 00000AC2\n"
              "  - weenie 00000AC3\n"
              "M 0E00000E Table (0x0000000E) 340 -> 340\n"
              "  spell 27 power: 1 -> 50\n"
              "  + spell 31\n"
              "  - spell 30\n"
              "M 0E100005 Table (0x0000000E) 38 -> 38\n"
              "  float 3: 1.5 -> 2.5\n"
              "M 0E100009 Table (0x0000000E) 16 -> 16\n"
              "  (the records could not be decoded)\n"
              "M 1234FFFE Scene (SCN) (0x00000012) 216 -> 216\n"
              "  numCells: 3 -> 4\n"
              "M 1234FFFF Scene (SCN) (0x00000012) 251 -> 251\n"
              "  height[3][5]: 144 -> 150\n"
              "0 added, 0 removed, 6 changed, 0 unchanged\n");
    EXPECT_EQ(dat.err, "");
    const ProgramResult qva = run({"diff", "old.dat", "new.qva", "--records"});
    ASSERT_EQ(qva.status, 0) << qva;
    // Reading the new side from the compressed archive must give exactly the same lines as reading
    // it from the DAT.
    EXPECT_EQ(qva.out, dat.out);
    EXPECT_EQ(qva.err, "");
    // Without --records, only the entry lines.
    const ProgramResult plain = run({"diff", "old.dat", "new.qva"});
    ASSERT_EQ(plain.status, 0) << plain;
    // Field lines are indented by two spaces, so a plain diff must contain no double space
    // anywhere.
    EXPECT_EQ(plain.out.find("  "), std::string::npos) << plain.out;
}

TEST_F(DiffRecordsTest, JsonCarriesTheFieldChanges) {
    const ProgramResult r = run({"diff", "old.dat", "new.qva", "--records", "--json"});
    ASSERT_EQ(r.status, 0) << r;
    // The output is checked against the schema first, and then specific lines are checked in full.
    EXPECT_TRUE(matches_schema("diff.schema.json", r.out));
    // An entry whose records cannot be decoded carries "fields":null rather than an empty array.
    for (const char* line : {
             R"j({"change":"changed","id":235929605,"hex":"0E100005","old":{"type":14,"typeLabel":"Table","size":38},"new":{"type":14,"typeLabel":"Table","size":38},"fields":[{"path":"float 3","old":1.5,"new":2.5}]})j",
             R"j({"change":"changed","id":235929609,"hex":"0E100009","old":{"type":14,"typeLabel":"Table","size":16},"new":{"type":14,"typeLabel":"Table","size":16},"fields":null})j",
             R"j({"change":"changed","id":305463295,"hex":"1234FFFF","old":{"type":18,"typeLabel":"Scene (SCN)","size":251},"new":{"type":18,"typeLabel":"Scene (SCN)","size":251},"fields":[{"path":"height[3][5]","old":144,"new":150}]})j",
         })
        EXPECT_NE(r.out.find(std::string(line) + "\n"), std::string::npos) << line;
    // A removed spell is reported with its whole record as the old value.
    EXPECT_NE(r.out.find(R"j({"path":"spell 30","old":{"id":30,"name":"Spell 30",)j"), std::string::npos);
}

}  // namespace
}  // namespace quorvel::test
