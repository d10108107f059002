// Tests of entry file names.
#include "quorvel/dat/entry_file_name.hpp"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// The id is printed as eight uppercase hex digits. The type follows in uppercase hex without
// padding (0xFE01 becomes "FE01"), unless a native format is given, in which case its extension
// replaces the code (jpeg_file gives ".jpg").
TEST(EntryFileName, IdInEightDigitsThenTheTypeCodeOrTheNativeExtension) {
    const struct {
        std::uint32_t id;
        std::uint32_t type;
        std::optional<NativeFormat> native;
        std::string_view name;
    } cases[] = {
        {0x0600012A, 0x6, {}, "0600012A.6"},
        {0x1, 0xFE01, {}, "00000001.FE01"},
        {0xFFFFFFFF, 0xFFFFFF00, {}, "FFFFFFFF.FFFFFF00"},
        {0x0600012A, 0x6, jpeg_file, "0600012A.jpg"},
        {0x0A000001, 0xA, wave_file, "0A000001.wav"},
    };
    // Only id and type are set on the entry; the name depends on nothing else.
    for (const auto& c : cases)
        EXPECT_EQ(entry_file_name(SourceEntry{.id = c.id, .type = c.type}, c.native), c.name);
}

}  // namespace
}  // namespace quorvel
