// Tests of which entries hold object templates and of how their bytes are decoded.
#include "quorvel/dat/weenie_entries.hpp"

#include <gtest/gtest.h>

#include "quorvel/test_support/weenie_builder.hpp"

namespace quorvel {
namespace {

using test::WeenieBuilder;
using test::WeenieTableBuilder;
using Bytes = std::vector<std::uint8_t>;

WeenieBuilder sword() { return WeenieBuilder(200, 6).string_property(1, "Training Sword"); }

Bytes table_bytes(std::uint32_t table_id) { return WeenieTableBuilder(table_id).add(200, sword()).bytes(); }

TEST(DecodeTemplates, ATableIsOneWhateverItsFirstFieldSays) {
    // The entry of such a table may have any id: only the bytes count.
    for (const std::uint32_t table_id : {0x0E000002u, 0x0E000001u, 0u}) {
        SCOPED_TRACE(table_id);
        const auto decoded = decode_templates(table_bytes(table_id));
        ASSERT_TRUE(decoded) << decoded.error().message();
        ASSERT_TRUE(std::holds_alternative<WeenieTable>(*decoded));
        EXPECT_EQ(std::get<WeenieTable>(*decoded), WeenieTable::unpack(table_bytes(table_id)).value());
    }
}

TEST(DecodeTemplates, BytesThatAreNoTableAreABareRecord) {
    const Bytes bytes = sword().bytes();
    ASSERT_FALSE(WeenieTable::unpack(bytes));
    const auto decoded = decode_templates(bytes);
    ASSERT_TRUE(decoded) << decoded.error().message();
    ASSERT_TRUE(std::holds_alternative<Weenie>(*decoded));
    EXPECT_EQ(std::get<Weenie>(*decoded), Weenie::unpack(bytes).value());
}

TEST(DecodeTemplates, ARecordThatAlsoPassesForAnEmptyTableIsARecord) {
    // Weenie type 0x00010000 reads as a table's count of 0: the table would end after 8 bytes, the
    // record spans them all.
    const Bytes bytes = WeenieBuilder(200, 0x00010000).string_property(1, "Odd Sword").bytes();
    ASSERT_TRUE(WeenieTable::unpack(bytes));
    const auto decoded = decode_templates(bytes);
    ASSERT_TRUE(decoded) << decoded.error().message();
    ASSERT_TRUE(std::holds_alternative<Weenie>(*decoded));
    EXPECT_EQ(std::get<Weenie>(*decoded), Weenie::unpack(bytes).value());
}

TEST(DecodeTemplates, BytesThatAreNeitherFailWithTheTablesError) {
    Bytes cut_table = table_bytes(0x0E000002);
    cut_table.pop_back();
    for (const Bytes& bytes : {Bytes{1, 2, 3}, cut_table}) {
        const auto decoded = decode_templates(bytes);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error().message(), WeenieTable::unpack(bytes).error().message());
        EXPECT_EQ(decoded.error().kind(), DatErrorKind::BinRead);
    }
}

}  // namespace
}  // namespace quorvel
