// Tests of DAT directory entries: decoding, and the content type of an id in each kind of file.
#include "quorvel/dat/dat_file_entry.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quorvel/test_support/byte_builder.hpp"

namespace quorvel {
namespace {

using enum DatFileType;

TEST(DatFileEntry, DecodesSixFieldsAndFramesTheFieldThatIsCut) {
    const auto bytes = test::ByteBuilder()
                           .u32(0x00000001)  // bit_flags: compressed
                           .u32(0x06000123)  // id
                           .u32(0x00000400)  // offset
                           .u32(1500)        // size
                           .u32(0x5F000000)  // timestamp
                           .u32(7)           // version
                           .take();
    // The six little 32-bit words are decoded in the order bit_flags, id, offset, size, timestamp,
    // version.
    ByteCursor cur(bytes);
    const auto e = DatFileEntry::read(cur);
    ASSERT_TRUE(e);
    EXPECT_EQ(*e, (DatFileEntry{1, 0x06000123, 0x400, 1500, 0x5F000000, 7}));
    // A bit_flags value of 1 is what marks the entry as compressed.
    EXPECT_TRUE(e->is_compressed());

    // Each field is four bytes, so `n / 4` picks the field that a cut at `n` bytes falls inside.
    static constexpr const char* fields[] = {"bit_flags", "id", "offset", "size", "timestamp", "version"};
    // Every truncation from 0 up to one byte short of a full entry must fail. For example, n = 9
    // ends inside bytes 8..11, so the error names 'offset'.
    for (std::size_t n = 0; n < DatFileEntry::size_on_disk; ++n) {
        ByteCursor cut(std::span<const std::uint8_t>(bytes).first(n));
        const auto failed = DatFileEntry::read(cut);
        ASSERT_FALSE(failed);
        // The error joins the low-level read message with a context line naming the field and the
        // type.
        EXPECT_EQ(failed.error().text(),
                  std::string("failed to fill whole buffer\nWhile parsing field '") + fields[n / 4] + "' in DatFileEntry");
    }
}

// Expected behaviour per kind. Portal and OtherRetail go by the top byte, with 0x07 mapped to
// Texture. Cell goes by the low half even for a Table-looking id. Unrecognized lets the low-half
// landblock ids win over a Table prefix. An id with top half 0xFFFF is Iteration in every kind.
TEST(DatFileEntry, FileTypeInDatById) {
    const struct {
        std::uint32_t id;
        DatKind kind;
        DatFileType type;
    } cases[] = {
        {0x07000123, DatKind::Portal, Texture},
        {0x06000123, DatKind::Portal, Texture},
        {0x0E000003, DatKind::Portal, Table},
        {0x5C3AFFFF, DatKind::Portal, Unknown},
        {0xFD000001, DatKind::Portal, Unknown},
        {0x0E000003, DatKind::OtherRetail, Table},
        {0x5C3AFFFF, DatKind::OtherRetail, Unknown},
        {0x5C3AFFFF, DatKind::Cell, Landblock},
        {0x5C3AFFFE, DatKind::Cell, LandblockInfo},
        {0x5C3A0100, DatKind::Cell, IndoorCell},
        {0x5C3AFFFD, DatKind::Cell, IndoorCell},
        {0x5C3A0001, DatKind::Cell, IndoorCell},
        {0x5C3A0000, DatKind::Cell, Unknown},
        {0x0E000003, DatKind::Cell, IndoorCell},
        {0x0E000003, DatKind::Unrecognized, Table},
        {0x7F120100, DatKind::Unrecognized, IndoorCell},
        {0x7F120000, DatKind::Unrecognized, Unknown},
        {0x0E00FFFF, DatKind::Unrecognized, Landblock},
        {0x0600FFFE, DatKind::Unrecognized, LandblockInfo},
        {0xFFFF0001, DatKind::Portal, Iteration},
        {0xFFFF0001, DatKind::Cell, Iteration},
        {0xFFFF0001, DatKind::OtherRetail, Iteration},
        {0xFFFF0001, DatKind::Unrecognized, Iteration},
    };
    for (const auto& c : cases) {
        DatFileEntry e;
        e.id = c.id;
        // Labels are compared so that a failure prints readable names. The message shows the id in
        // eight hex digits and the kind as its number.
        EXPECT_EQ(label(e.file_type_in_dat(c.kind)), label(c.type))
            << fmt::format("{:08X} kind {}", c.id, static_cast<int>(c.kind));
    }
}

}  // namespace
}  // namespace quorvel
