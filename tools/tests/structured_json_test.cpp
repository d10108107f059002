// The streamed JSON of a record and the JSON of its Value form are the same text.
#include <gtest/gtest.h>

#include "quorvel/dat/records/structured.hpp"
#include "quorvel/test_support/landblock_builder.hpp"
#include "quorvel/test_support/spell_builder.hpp"
#include "quorvel/tools/json_writer.hpp"

namespace quorvel {
namespace {

// Writes the same record once through the streaming write_structured and once through its to_value
// form, then expects identical text. The size check rules out both sides being trivially empty.
template <class... Record>
void expect_same_json(const Record&... record) {
    std::string streamed;
    JsonWriter stream(streamed);
    write_structured(stream, record...);
    std::string from_value;
    JsonWriter value(from_value);
    value.value(to_value(record...));
    ASSERT_TRUE(stream.finish());
    EXPECT_EQ(streamed, from_value);
    EXPECT_GT(streamed.size(), 2u);
}

TEST(StructuredJsonTest, StreamAndValueAgree) {
    Weenie weenie;
    weenie.class_id = 1;
    weenie.weenie_type = 2;
    weenie.properties.apply_raw_string(1, "Axe");
    weenie.properties.apply_raw_float(3, 0.1);
    weenie.properties.apply_raw_bool(4, true);
    expect_same_json(weenie);
    WeenieTable table;
    table.table_id = 5;
    table.weenies[3] = weenie;
    expect_same_json(table);
    // Several arguments form one record: a cell landblock paired with its optional landblock info.
    expect_same_json(test::sample_cell_landblock(0x1234FFFF), std::optional(test::sample_landblock_info(0x1234FFFE)));
    SpellTable spells;
    spells.id = SpellTable::file_id;
    spells.spells[4] = test::sample_spell(4, 1);
    expect_same_json(spells);
}

}  // namespace
}  // namespace quorvel
