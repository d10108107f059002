// Tests of the walks over templates and landblocks: the entries of each namespace or of one, each
// entry's records, the lines made of them, and the failures that name the entry.
#include "quorvel/dat/record_walks.hpp"

#include <gtest/gtest.h>

#include "quorvel/dat/archive/qva_writer.hpp"
#include "quorvel/test_support/landblock_builder.hpp"
#include "quorvel/test_support/temp_dir.hpp"
#include "quorvel/test_support/weenie_builder.hpp"

namespace quorvel {
namespace {

using test::WeenieBuilder;
// Every portal entry is added with this type, whether it decodes as a table, a bare template or
// neither.
constexpr std::uint32_t table_type = 0x0E;

// eor/cell: a landblock's terrain and info records; eor/portal: a table of two templates, a bare
// template, the spell table and an entry of the table type that decodes as neither.
class RecordWalksTest : public testing::Test {
protected:
    void SetUp() override {
        QvaWriter writer;
        writer.compress = false;
        // The info record takes the id one below the terrain's, and read_landblock finds it from
        // the terrain entry alone.
        ASSERT_TRUE(writer.add("eor/cell", 0x1234FFFF, 0x12, test::cell_landblock_bytes(test::sample_cell_landblock(0x1234FFFF))));
        ASSERT_TRUE(writer.add("eor/cell", 0x1234FFFE, 0xFF, test::landblock_info_bytes(test::sample_landblock_info(0x1234FFFE))));
        ASSERT_TRUE(writer.add("eor/portal", 0x0E000001, table_type,
                               test::WeenieTableBuilder(0x0E000001).add(9, WeenieBuilder(9, 1)).add(3, WeenieBuilder(3, 1)).bytes()));
        ASSERT_TRUE(writer.add("eor/portal", 0x0E000002, table_type, WeenieBuilder(7, 2).bytes()));
        // Same bytes as 0E000009, yet the template walk leaves this id out, so which entries it
        // covers does not depend on their bytes or type.
        ASSERT_TRUE(writer.add("eor/portal", 0x0E00000E, table_type, {1, 2, 3}));
        ASSERT_TRUE(writer.add("eor/portal", 0x0E000009, table_type, {1, 2, 3}));
        ASSERT_TRUE(std::move(writer).write(dir_ / "a.qva"));
        // Source is opened only after the archive exists, so the fixture keeps it in an optional
        // filled here.
        auto opened = Source::open_qva(dir_ / "a.qva");
        ASSERT_TRUE(opened);
        source_.emplace(std::move(*opened));
    }

    // Turns a walk's result into labels of the form namespace:ID with eight uppercase hex digits;
    // a failed walk records a test failure and gives an empty list.
    std::vector<std::string> labels(const Result<std::vector<SourceEntry>>& entries) {
        EXPECT_TRUE(entries);
        std::vector<std::string> seen;
        if (entries)
            for (const auto& entry : *entries) seen.push_back(entry_label(entry));
        return seen;
    }

    // .value() assumes the fixture holds the entry.
    SourceEntry entry(std::string label, std::uint32_t id) { return source_->find(label, id).value(); }

    test::TempDir dir_;
    std::optional<Source> source_;
};

TEST_F(RecordWalksTest, AWalkCoversEveryNamespaceOrTheNamedOne) {
    const std::optional<std::string> none;
    EXPECT_EQ(labels(template_entries(*source_, none)),
              (std::vector<std::string>{"eor/portal:0E000001", "eor/portal:0E000002", "eor/portal:0E000009"}));
    // Only the terrain id is a landblock entry; its info record at 1234FFFE is not walked on its
    // own.
    EXPECT_EQ(labels(landblock_entries(*source_, none)), std::vector<std::string>{"eor/cell:1234FFFF"});
    EXPECT_EQ(labels(landblock_entries(*source_, "eor/portal")), std::vector<std::string>{});
    // A namespace absent from the archive fails the walk, unlike a present namespace with no
    // matching entries, which gives an empty list.
    const auto missing = template_entries(*source_, "eor/other");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().messages(), std::vector<std::string>{"Namespace \"eor/other\" not found in the archive"});
}

TEST_F(RecordWalksTest, AnEntrysTemplatesComeByKeyAsLines) {
    const SourceEntry table = entry("eor/portal", 0x0E000001);
    const auto templates = read_templates(*source_, table);
    ASSERT_TRUE(templates);
    const auto keyed = templates_by_key(*templates);
    ASSERT_EQ(keyed.size(), 2u);
    // The table lists key 9 before key 3, so the keys come out sorted, not in table order.
    EXPECT_EQ(keyed[0].key, 3u);
    EXPECT_EQ(keyed[1].key, 9u);
    const Value line = template_line(table, keyed[0]);
    EXPECT_EQ(*line.find("hex"), Value("0E000001"));
    EXPECT_EQ(*line.find("namespace"), Value("eor/portal"));
    EXPECT_EQ(*line.find("key"), Value(3u));
    EXPECT_EQ(*line.find("weenie"), to_value(*keyed[0].weenie));

    const SourceEntry bare = entry("eor/portal", 0x0E000002);
    const auto record = read_templates(*source_, bare);
    ASSERT_TRUE(record);
    const auto single = templates_by_key(*record);
    ASSERT_EQ(single.size(), 1u);
    // A bare template has no key, so its line carries null there.
    EXPECT_EQ(*template_line(bare, single[0]).find("key"), Value(nullptr));
}

TEST_F(RecordWalksTest, AFailureNamesTheEntryWhenItStopsAWalk) {
    auto failed = read_templates(*source_, entry("eor/portal", 0x0E000009));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().what, "weenie table or record");
    // stop turns the failure into messages led by one naming the entry by label, with the decoding
    // details after it.
    const Error stopped = std::move(failed.error()).stop();
    EXPECT_EQ(stopped.messages().front(), "Failed to decode weenie table or record eor/portal:0E000009");
    EXPECT_GT(stopped.messages().size(), 1u);
}

TEST_F(RecordWalksTest, ALandblockIsItsTerrainJoinedWithItsInfo) {
    const auto landblock = read_landblock(*source_, entry("eor/cell", 0x1234FFFF));
    ASSERT_TRUE(landblock);
    EXPECT_EQ(landblock->terrain, test::sample_cell_landblock(0x1234FFFF));
    EXPECT_EQ(landblock->info, test::sample_landblock_info(0x1234FFFE));
}

}  // namespace
}  // namespace quorvel
