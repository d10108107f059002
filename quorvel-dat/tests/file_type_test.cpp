// Tests of content types, their labels and codes, DAT kinds and the classification of ids.
#include "quorvel/dat/file_type.hpp"

#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quorvel/dat/dat_header.hpp"

namespace quorvel {

// Lets failures show labels instead of raw bytes.
void PrintTo(DatFileType type, std::ostream* os) { *os << label(type); }

namespace {

using enum DatFileType;

// The table must hold 48 types. Each type's code maps back to it and its label matches `label()`.
// The set shows that all 48 labels differ.
TEST(DatFileType, TableHoldsFortyEightTypesWithTheirCodes) {
    const auto types = dat_file_types();
    ASSERT_EQ(types.size(), 48u);
    std::set<std::string_view> labels;
    for (const auto& t : types) {
        // Each enum's underlying value is its code, so the cast round-trips through the lookup.
        EXPECT_EQ(dat_file_type_from_code(static_cast<std::uint32_t>(t.type)), t.type);
        EXPECT_EQ(label(t.type), t.label);
        labels.insert(t.label);
    }
    EXPECT_EQ(labels.size(), 48u);

    const struct {
        DatFileType type;
        std::uint32_t code;
        std::string_view label;
    } samples[] = {
        {Unknown, 0x00, "Unknown"},
        {Texture, 0x06, "Texture (DDS/JPG)"},
        {Table, 0x0E, "Table"},
        {DatabaseProperties, 0x78, "DatabaseProperties"},
        {Landblock, 0xFE, "Landblock (Terrain)"},
        {LandblockInfo, 0xFF, "LandblockInfo (Static)"},
        {Iteration, 0xFE01, "Iteration (Metadata)"},
        {Custom, 0xFFFFFF00, "Custom"},
        {MotionKinematics, 0xFFFFFF01, "MotionKinematics"},
    };
    for (const auto& s : samples) {
        // Spot checks tie named types to exact codes and labels, for example Iteration to 0xFE01.
        EXPECT_EQ(static_cast<std::uint32_t>(s.type), s.code);
        EXPECT_EQ(label(s.type), s.label);
    }
}

TEST(DatFileType, CodesOutsideTheTableAreNoType) {
    // None of these codes is in the table. This includes 0x07, which `classify_portal_prefix`
    // still maps to Texture, 0xFE00 just below Iteration, and 0xFFFFFFFF past MotionKinematics.
    for (const std::uint32_t code : {0x07u, 0x0Bu, 0x0Cu, 0x1Au, 0x1Fu, 0x28u, 0x2Fu, 0x35u, 0x37u, 0x3Au, 0x3Fu, 0x43u,
                                     0x77u, 0x79u, 0xFCu, 0x100u, 0xFE00u, 0xFFFFFFFFu})
        EXPECT_EQ(dat_file_type_from_code(code), std::nullopt) << code;
}

TEST(DatFileType, FormatsAsItsLabel) {
    // A type formats as its label. A width of 12 pads "Table" with spaces, while a width shorter
    // than the label leaves it uncut.
    EXPECT_EQ(fmt::format("{}", Custom), "Custom");
    EXPECT_EQ(fmt::format("[{:<12}]", Table), "[Table       ]");
    EXPECT_EQ(fmt::format("[{:<3}]", SurfaceTexture), "[SurfaceTexture (TEX)]");
}

TEST(ClassifyPortalPrefix, EveryPrefix) {
    // These are the prefixes that are themselves type codes.
    const auto typed = [](unsigned p) {
        return (p >= 0x01 && p <= 0x06) || (p >= 0x08 && p <= 0x0A) || (p >= 0x0D && p <= 0x19) ||
               (p >= 0x20 && p <= 0x27) || (p >= 0x30 && p <= 0x34) || p == 0x38 || p == 0x39 ||
               (p >= 0x40 && p <= 0x42) || p == 0x78;
    };
    for (unsigned p = 0; p < 256; ++p) {
        // Expected results: 0x07 gives Texture, a typed prefix gives the type with that code, and
        // any other prefix gives Unknown. For example, 0x2F gives Unknown.
        const DatFileType expected = p == 0x07 ? Texture : typed(p) ? static_cast<DatFileType>(p) : Unknown;
        EXPECT_EQ(classify_portal_prefix(static_cast<std::uint8_t>(p)), expected) << p;
    }
}

// With magic 0x5442, block size 1024 and dataset 1 give Portal, and block size 256 and dataset 2
// give Cell. Every other pairing gives OtherRetail. Any other magic gives Unrecognized whatever
// the other two fields.
TEST(DatKind, FromMagicBlockSizeAndDataset) {
    const struct {
        std::uint32_t magic, block_size, dataset;
        DatKind kind;
    } cases[] = {
        {0x5442, 1024, 1, DatKind::Portal},      {0x5442, 256, 2, DatKind::Cell},
        {0x5442, 1024, 2, DatKind::OtherRetail}, {0x5442, 256, 1, DatKind::OtherRetail},
        {0x5442, 512, 1, DatKind::OtherRetail},  {0x5442, 512, 2, DatKind::OtherRetail},
        {0x5443, 1024, 1, DatKind::Unrecognized}, {0, 256, 2, DatKind::Unrecognized},
    };
    for (const auto& c : cases) {
        // Only these three header fields are set; the rest keep their defaults.
        DatHeader h;
        h.magic = c.magic;
        h.block_size = c.block_size;
        h.dataset = c.dataset;
        EXPECT_EQ(dat_kind(h), c.kind) << c.magic << " " << c.block_size << " " << c.dataset;
    }
}

// The checks look only at the low half: 0xFFFF is terrain and 0xFFFE is info, whatever the high
// half is. 0xFFFF0001 is neither, so a high half of 0xFFFF does not count.
TEST(FileType, LandblockRecordIdsByTheirLowHalf) {
    const struct {
        std::uint32_t id;
        bool terrain;
        bool info;
    } cases[] = {
        {0x5C3AFFFF, true, false}, {0x0000FFFF, true, false}, {0x5C3AFFFE, false, true},
        {0x5C3AFFFD, false, false}, {0x5C3A0000, false, false}, {0xFFFF0001, false, false},
        {0x0600FFFE, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_landblock_terrain_id(c.id), c.terrain) << fmt::format("{:08X}", c.id);
        EXPECT_EQ(is_landblock_info_id(c.id), c.info) << fmt::format("{:08X}", c.id);
    }
}

}  // namespace
}  // namespace quorvel
