// Tests of the spell export: field resolution, filters, the exact JSON text and writing the document.
#include "commands/spell_export/spell_document.hpp"

#include <bit>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "quorvel/test_support/spell_builder.hpp"

namespace quorvel {
namespace {

using F = SpellExportField;

// Lists the fields in the order of spell_export_fields, which is the order the Base preset is
// expected to give.
std::vector<F> all_fields() {
    std::vector<F> fields;
    for (const auto& info : spell_export_fields) fields.push_back(info.field);
    return fields;
}

// An empty field list falls back to the preset: Base gives every field in table order and Minimal
// gives the eight listed. Any explicit field list replaces the preset completely, even with fields
// outside it. Repeats are dropped, and the first occurrence keeps its place.
TEST(SpellExportRequest, ResolvedFields) {
    struct Case {
        const char* name;
        std::vector<F> fields;
        SpellFieldPreset preset;
        std::vector<F> expected;
    };
    const Case cases[] = {
        {"BaseByDefault", {}, SpellFieldPreset::Base, all_fields()},
        {"Minimal",
         {},
         SpellFieldPreset::Minimal,
         {F::Name, F::Description, F::School, F::Category, F::Bitfield, F::BaseRangeConstant, F::BaseRangeMod, F::Power}},
        {"RepeatsDroppedOrderKept", {F::Power, F::Name, F::Power}, SpellFieldPreset::Base, {F::Power, F::Name}},
        {"ExplicitFieldsWinOverPreset", {F::Name}, SpellFieldPreset::Minimal, {F::Name}},
        {"FieldOutsidePreset", {F::ManaMod, F::ManaMod, F::FormulaVersion}, SpellFieldPreset::Minimal, {F::ManaMod, F::FormulaVersion}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The members are schools, categories, fields and preset, in that order, as the filter
        // tests below use them.
        const SpellExportRequest request{{}, {}, c.fields, c.preset};
        EXPECT_EQ(request.resolved_fields(), c.expected);
    }
    std::vector<F> reversed = all_fields();
    std::reverse(reversed.begin(), reversed.end());
    std::vector<F> twice = reversed;
    twice.insert(twice.end(), reversed.begin(), reversed.end());
    // The list is reversed and given twice. Getting the reversed list back shows that the first
    // occurrences decide the order and that nothing is sorted.
    EXPECT_EQ((SpellExportRequest{{}, {}, twice, SpellFieldPreset::Base}.resolved_fields()), reversed);
}

// Encodes school and category in the id as school * 100 + category, so a test can recover both
// from the id alone.
SpellBase spell_of(std::uint32_t school, std::uint32_t category) {
    SpellBase spell = test::sample_spell(school * 100 + category, 0);
    spell.school = school;
    spell.category = category;
    return spell;
}

std::vector<std::uint32_t> ids_of(const SpellExportFile& file) {
    std::vector<std::uint32_t> ids;
    for (const auto& spell : file.spells) ids.push_back(spell.id);
    return ids;
}

TEST(ExportSpellTable, Filters) {
    // Seven schools (0 to 6) times categories 7 and 9 give 14 spells.
    SpellTable table{0x0E00000E, {}, {}};
    // Id = school * 100 + category.
    for (std::uint32_t school = 0; school <= 6; ++school)
        for (std::uint32_t category : {7u, 9u}) table.spells[school * 100 + category] = spell_of(school, category);

    using S = SpellSchool;
    struct Case {
        const char* name;
        std::vector<SpellSchool> schools;
        std::vector<std::uint32_t> categories;
        std::vector<std::uint32_t> expected;
    };
    // The expected ids show that War is school 1, Item 2, Creature 3, Life 4 and Void 5. Repeated
    // or reordered filter values change nothing, and results always come out in ascending id.
    const Case cases[] = {
        {"NoFilter", {}, {}, {7, 9, 107, 109, 207, 209, 307, 309, 407, 409, 507, 509, 607, 609}},
        {"WarAndVoid", {S::War, S::Void}, {}, {107, 109, 507, 509}},
        {"EachSchoolItsNumber", {S::Item, S::Creature, S::Life}, {}, {207, 209, 307, 309, 407, 409}},
        {"Category", {}, {9}, {9, 109, 209, 309, 409, 509, 609}},
        {"BothFiltersMustPass", {S::Life}, {7}, {207}},
        {"SeveralCategories", {S::War}, {9, 7, 9}, {107, 109}},
        {"NothingMatches", {S::War}, {8}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SpellExportFile file = export_spell_table(table, {c.schools, c.categories, {F::School}, SpellFieldPreset::Base});
        EXPECT_EQ(ids_of(file), c.expected);
        // With only School requested, each spell carries one value, its school number, which is id
        // / 100 by construction.
        for (const auto& spell : file.spells) EXPECT_EQ(spell.values, std::vector<SpellExportValue>{spell.id / 100});
    }
}

TEST(ExportSpellTable, TakesEachResolvedFieldFromItsSpellField) {
    SpellBase spell = test::sample_spell(3, 0);
    spell.base_range_constant = std::numeric_limits<float>::quiet_NaN();
    spell.base_range_mod = 0.25f;
    const SpellTable table{0x0E00000E, {{42, spell}}, {}};
    // An empty request resolves to the Base preset, so all twelve fields appear in table order.
    const SpellExportFile file = export_spell_table(table, {});
    EXPECT_EQ(file.file_id, 0x0E00000Eu);
    EXPECT_EQ(file.fields, all_fields());
    ASSERT_EQ(file.spells.size(), 1u);
    EXPECT_EQ(file.spells[0].id, 42u);
    // The NaN range constant becomes an empty optional<double>, while 0.25f widens to exactly
    // 0.25.
    const std::vector<SpellExportValue> expected{
        spell.name,      spell.description,       spell.school, spell.category, spell.bitfield,
        spell.base_mana, std::optional<double>{}, 0.25,         spell.power,    spell.raw_components,
        spell.mana_mod,  spell.formula_version,
    };
    EXPECT_EQ(file.spells[0].values, expected);
}

// The ids are inserted out of order (10, 2, 300) to show that output is sorted. With school = id %
// 5 and base_range_mod = id / 4, this gives schools 0, 2, 0 and mods 2.5, 0.5, 75.0. Each
// raw_components list starts with the id and ends with the largest 32-bit unsigned value.
SpellTable small_table() {
    SpellTable table{0x0E00000E, {}, {}};
    for (std::uint32_t id : {10u, 2u, 300u}) {
        SpellBase spell;
        spell.name = fmt::format("Spell {}", id);
        spell.description = "";
        spell.school = id % 5;
        spell.base_range_mod = static_cast<float>(id) / 4;
        spell.raw_components = {id, 2, 3, 4, 5, 6, 7, 4294967295u};
        table.spells[id] = spell;
    }
    return table;
}

// The writer uses two-space indentation and writes the file id in decimal (0x0E00000E is
// 234881038). Field keys follow the request order, and spell keys are decimal id strings in
// ascending numeric order, so "10" comes after "2". Whole floats keep ".0", as in 75.0.
TEST(SpellExportFile, JsonDocumentIsExact) {
    const SpellExportRequest request{{}, {}, {F::Name, F::Description, F::BaseRangeMod, F::RawComponents, F::School}, {}};
    auto json = export_spell_table(small_table(), request).to_json();
    ASSERT_TRUE(json) << json.error().messages().front();
    EXPECT_EQ(*json, R"({
  "fileId": 234881038,
  "fields": [
    "name",
    "description",
    "base_range_mod",
    "raw_components",
    "school"
  ],
  "spells": {
    "2": {
      "name": "Spell 2",
      "description": "",
      "base_range_mod": 0.5,
      "raw_components": [
        2,
        2,
        3,
        4,
        5,
        6,
        7,
        4294967295
      ],
      "school": 2
    },
    "10": {
      "name": "Spell 10",
      "description": "",
      "base_range_mod": 2.5,
      "raw_components": [
        10,
        2,
        3,
        4,
        5,
        6,
        7,
        4294967295
      ],
      "school": 0
    },
    "300": {
      "name": "Spell 300",
      "description": "",
      "base_range_mod": 75.0,
      "raw_components": [
        300,
        2,
        3,
        4,
        5,
        6,
        7,
        4294967295
      ],
      "school": 0
    }
  }
})");
}

TEST(SpellExportFile, EmptyContainersAreWrittenOnOneLine) {
    // Schools are 0 and 2 and Void is 5, so no spell passes. The empty spells object is then
    // written as "{}" on one line.
    auto json = export_spell_table(small_table(), {{SpellSchool::Void}, {}, {F::Power}, {}}).to_json();
    ASSERT_TRUE(json);
    EXPECT_EQ(*json, "{\n  \"fileId\": 234881038,\n  \"fields\": [\n    \"power\"\n  ],\n  \"spells\": {}\n}");

    // A file built directly with no fields still writes "[]", and a spell with no values writes
    // "{}".
    const SpellExportFile no_fields{7, {}, {{5, {}}}};
    EXPECT_EQ(no_fields.to_json().value(), "{\n  \"fileId\": 7,\n  \"fields\": [],\n  \"spells\": {\n    \"5\": {}\n  }\n}");
}

// The document of one spell with id 1 and one field, so a test can look at one value's text.
std::string one_value_json(F field, const SpellBase& spell) {
    const SpellTable table{1, {{1, spell}}, {}};
    auto json = export_spell_table(table, {{}, {}, {field}, {}}).to_json();
    // Returning the error text instead of failing lets the comparison show the message in its
    // diff.
    if (!json) return "error: " + json.error().messages().front();
    return *json;
}

std::string expected_one_value(std::string_view key, std::string_view value) {
    // Doubled braces are fmt escapes for literal braces, and {0} puts the key both in the field
    // list and in the spell.
    return fmt::format("{{\n  \"fileId\": 1,\n  \"fields\": [\n    \"{0}\"\n  ],\n  \"spells\": {{\n    \"1\": {{\n"
                       "      \"{0}\": {1}\n    }}\n  }}\n}}",
                       key, value);
}

// The float is widened to double and written as that double's shortest round-trip digits, which is
// why 0.1f shows as 0.10000000149011612. Integral values get ".0", 1e15f stays in fixed notation
// while 1e16f and 1e-5f switch to an exponent, -0.0 keeps its sign, and NaN or an infinity becomes
// null.
TEST(SpellExportFile, FloatsAreShortestRoundTripWithAFractionalPart) {
    struct Case {
        float value;
        const char* text;
    };
    const Case cases[] = {
        {5.0f, "5.0"},
        {0.0f, "0.0"},
        {-0.0f, "-0.0"},
        {-1.5f, "-1.5"},
        {0.1f, "0.10000000149011612"},
        {0.3f, "0.30000001192092896"},
        {100000.0f, "100000.0"},
        {16777216.0f, "16777216.0"},
        {1e15f, "999999986991104.0"},
        // Values where a writer that is not exactly shortest goes wrong: a longer form, or the wrong
        // one of two equally short forms.
        {std::bit_cast<float>(0x3C239BF2u), "0.0099859107285738"},
        {std::bit_cast<float>(0x3D140C0Eu), "0.03614430874586105"},
        {std::bit_cast<float>(0x3E4BB40Eu), "0.1989290416240692"},
        {std::bit_cast<float>(0x3F89BD40u), "1.0760879516601562"},
        // Far outside spell ranges: exponent notation.
        {1e16f, "1.0000000272564224e+16"},
        {std::numeric_limits<float>::max(), "3.4028234663852886e+38"},
        {1e-5f, "9.999999747378752e-06"},
        {std::numeric_limits<float>::denorm_min(), "1.401298464324817e-45"},
        {std::numeric_limits<float>::quiet_NaN(), "null"},
        {-std::numeric_limits<float>::quiet_NaN(), "null"},
        {std::numeric_limits<float>::infinity(), "null"},
        {-std::numeric_limits<float>::infinity(), "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SpellBase spell;
        spell.base_range_constant = c.value;
        EXPECT_EQ(one_value_json(F::BaseRangeConstant, spell), expected_one_value("base_range_constant", c.text));
        // Only finite values round-trip, because "null" is not a number for stod.
        if (std::isfinite(c.value)) {
            EXPECT_EQ(std::stod(c.text), static_cast<double>(c.value));
        }
    }
}

TEST(SpellExportFile, StringEscapes) {
    struct Case {
        std::string name;
        const char* text;
    };
    const Case cases[] = {
        {"plain", R"("plain")"},
        {"quote \" backslash \\ slash /", R"("quote \" backslash \\ slash /")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {std::string("\x00\x01\x0B\x1B\x1F", 5), R"("\u0000\u0001\u000b\u001b\u001f")"},
        {"\x7F \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\"\x7F \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
        {"not a number 1.5", R"("not a number 1.5")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SpellBase spell;
        spell.name = c.name;
        EXPECT_EQ(one_value_json(F::Name, spell), expected_one_value("name", c.text));
    }
}

// The message gives the index and value of the byte where the bad sequence starts, as in index 3
// for the surrogate after "ok ". write_spell_export puts its own message in front of the encoder's
// message and buffers nothing.
TEST(SpellExportFile, TextThatIsNotUtf8CannotBeWritten) {
    struct Case {
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"bad \xFF", "invalid UTF-8 byte at index 4: 0xFF"},
        {"\xC0\xAF", "invalid UTF-8 byte at index 0: 0xC0"},          // overlong
        {"ok \xED\xA0\x80", "invalid UTF-8 byte at index 3: 0xED"},  // surrogate
        {"\xF4\x90\x80\x80", "invalid UTF-8 byte at index 0: 0xF4"},  // above U+10FFFF
        {"\xE2\x82", "invalid UTF-8 byte at index 0: 0xE2"},          // cut short
        {"\x80", "invalid UTF-8 byte at index 0: 0x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const SpellExportFile file{1, {F::Name}, {{1, {c.text}}}};
        auto json = file.to_json();
        ASSERT_FALSE(json);
        EXPECT_EQ(json.error().messages(), std::vector<std::string>{c.message});

        Output out;
        auto written = write_spell_export(file, std::nullopt, out);
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().messages(), (std::vector<std::string>{"could not serialize spell export", c.message}));
        EXPECT_EQ(out.buffered(), "");
    }
}

class WriteSpellExport : public ::testing::Test {
protected:
    // The second argument of OutputTarget::resolve is left empty for every path in these tests.
    static std::optional<OutputTarget> target(const std::filesystem::path& path) {
        return OutputTarget::resolve(path, {}).value();
    }

    // The directory name includes the process id and the test name, and it is cleared before use
    // so leftovers from an earlier run cannot change a result.
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               fmt::format("spell_export_test_{}_{}", ::getpid(), ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    static std::string read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Power appears twice and is dropped once, so small_table's three spells give "3 spells with 2
    // fields" in the summary messages.
    SpellExportFile file_ = export_spell_table(small_table(), {{}, {}, {F::Power, F::Name, F::Power}, {}});
    std::filesystem::path dir_;
};

// Standard output gets the document and exactly one line feed, with no summary line.
TEST_F(WriteSpellExport, ToStandardOutputWithOneLineFeed) {
    Output out;
    ASSERT_TRUE(write_spell_export(file_, std::nullopt, out));
    EXPECT_EQ(out.buffered(), file_.to_json().value() + "\n");
}

// Parent directories are created as needed. A 5000-byte old file must be fully replaced, not
// partly overwritten, for the content check to pass. The summary names the path, and a path with
// an invalid 0xFF byte is shown with the replacement character U+FFFD.
TEST_F(WriteSpellExport, ToFileCreatingParentsAndReplacingOldContent) {
    struct Case {
        std::filesystem::path relative;
        bool existing_file;
    };
    const Case cases[] = {{"out/dir/spells.json", false}, {"spells.json", true}, {"out/dir/spells.json", true},
                          {"\xFF.json", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.relative);
        const auto path = dir_ / c.relative;
        if (c.existing_file) {
            std::filesystem::create_directories(path.parent_path());
            std::ofstream(path) << std::string(5000, 'x');
        }
        Output out;
        ASSERT_TRUE(write_spell_export(file_, target(path), out));
        EXPECT_EQ(read(path), file_.to_json().value() + "\n");
        std::string shown = path.string();
        if (auto bad = shown.find('\xFF'); bad != std::string::npos) shown.replace(bad, 1, "\xEF\xBF\xBD");
        EXPECT_EQ(out.buffered(), fmt::format("wrote 3 spells with 2 fields to {}\n", shown));
    }
}

TEST_F(WriteSpellExport, RelativePathWithoutParentNeedsNoDirectory) {
    const auto previous = std::filesystem::current_path();
    // The working directory is restored before any ASSERT, so a failing check cannot leave later
    // tests in dir_.
    std::filesystem::current_path(dir_);
    Output out;
    // "spells.json" has an empty parent path, so writing must succeed without creating any
    // directory.
    auto written = write_spell_export(file_, target("spells.json"), out);
    std::filesystem::current_path(previous);
    ASSERT_TRUE(written);
    EXPECT_EQ(read(dir_ / "spells.json"), file_.to_json().value() + "\n");
    EXPECT_EQ(out.buffered(), "wrote 3 spells with 2 fields to spells.json\n");
}

// The first message names the step that failed and its path: the parent directory for creation, or
// the target itself for writing. The second message is the system's error text, and nothing is
// printed to the output.
TEST_F(WriteSpellExport, FailuresNameThePathAndPrintNothing) {
    std::ofstream(dir_ / "file") << "x";
    std::filesystem::create_directories(dir_ / "dir");
    struct Case {
        std::filesystem::path output;
        std::string message;
        std::string cause;
    };
    const Case cases[] = {
        {dir_ / "file" / "sub" / "spells.json", fmt::format("could not create {}", (dir_ / "file" / "sub").string()),
         "Not a directory"},
        {dir_ / "dir", fmt::format("could not write {}", (dir_ / "dir").string()), "Is a directory"},
        {dir_ / "file" / "spells.json", fmt::format("could not create {}", (dir_ / "file").string()), "Not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Output out;
        auto written = write_spell_export(file_, target(c.output), out);
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().messages(), (std::vector<std::string>{c.message, c.cause}));
        EXPECT_EQ(out.buffered(), "");
    }
}

TEST(SpellExportFile, LargeTableKeepsAscendingNumericOrder) {
    SpellTable table{0x0E00000E, {}, {}};
    // Multiplying by 7919 modulo 6007 scatters the insertion order. The count check below shows
    // that the 6000 keys are distinct.
    for (std::uint32_t id = 1; id <= 6000; ++id) table.spells[id * 7919 % 6007] = test::sample_spell(id, id % 13);
    const SpellExportFile file = export_spell_table(table, {});
    auto json = file.to_json();
    ASSERT_TRUE(json);
    std::size_t at = 0;
    for (std::uint32_t id : ids_of(file)) {
        // Each search starts at the previous match, so the ids have to appear in the text in the
        // same order as the spells vector. The four-space indent and the brace tie each match to a
        // spell key and not to a number inside a value.
        const auto found = json->find(fmt::format("\n    \"{}\": {{", id), at);
        ASSERT_NE(found, std::string::npos) << id;
        at = found;
    }
    EXPECT_TRUE(std::is_sorted(file.spells.begin(), file.spells.end(), [](auto& a, auto& b) { return a.id < b.id; }));
    EXPECT_EQ(file.spells.size(), 6000u);
}

}  // namespace
}  // namespace quorvel
