// Tests of the provider called directly: queries on both readers and inputs that shrink after opening.
#include "quorvel/tools/provider.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "quorvel/dat/archive/qva_writer.hpp"
#include "quorvel/test_support/byte_builder.hpp"
#include "quorvel/test_support/dat_writer.hpp"
#include "quorvel/test_support/temp_dir.hpp"

namespace quorvel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Byte i is seed + 13 * i modulo 256, so the content depends only on the length and the seed.
Bytes bytes_of(std::size_t n, std::uint8_t seed) {
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(seed + i * 13);
    return out;
}

class ProviderTest : public testing::Test {
protected:

    // Writes an uncompressed archive of 64-byte entries, all of type 6, each seeded with its id's
    // low byte. The same id may appear under several namespaces.
    std::filesystem::path write_archive(const std::string& name, std::vector<std::pair<std::string, std::uint32_t>> keys) {
        QvaWriter writer;
        writer.compress = false;
        for (const auto& [label, id] : keys) EXPECT_TRUE(writer.add(label, id, 6, bytes_of(64, static_cast<std::uint8_t>(id))));
        EXPECT_TRUE(std::move(writer).write(dir_ / name));
        return dir_ / name;
    }

    test::TempDir dir_;
};

// The DAT holds one compressed and one stored entry, so both read paths are exercised.
TEST_F(ProviderTest, DatQueries) {
    test::DatWriter w({.header = test::cell_header()});
    w.add(0x5C3AFFFF, bytes_of(100, 1), {.compress = true});
    w.add(0x5C3AFFFE, bytes_of(10, 2));
    ASSERT_TRUE(std::move(w).finish().write(dir_ / "cell.dat"));

    auto provider = Provider::open(dir_ / "cell.dat");
    ASSERT_TRUE(provider);
    EXPECT_EQ(provider->file_count(), 2u);
    EXPECT_EQ(provider->source().kind(), SourceKind::Dat);

    EXPECT_EQ(provider->get_file_in_namespace(std::nullopt, 0x5C3AFFFF), bytes_of(100, 1));
    // A DAT lookup ignores the namespace, even text that is not valid UTF-8.
    EXPECT_EQ(provider->get_file_in_namespace(std::string("\xff not a namespace"), 0x5C3AFFFE), bytes_of(10, 2));

    const auto missing = provider->get_file_in_namespace(std::nullopt, 0x5C3A0001);
    ASSERT_FALSE(missing);
    // The message prints the id as eight upper-case hex digits.
    EXPECT_EQ(missing.error().message(), "File ID 5C3A0001 not found in provider");
    // A failed lookup leaves the provider usable.
    EXPECT_EQ(provider->get_file_in_namespace(std::nullopt, 0x5C3AFFFE), bytes_of(10, 2));
}

// Id 7 appears under both namespaces, which makes a lookup without a namespace ambiguous.
TEST_F(ProviderTest, QvaQueries) {
    auto provider = Provider::open(write_archive("a.qva", {{"eor/portal", 7}, {"eor/cell", 7}, {"eor/cell", 9}}));
    ASSERT_TRUE(provider);
    EXPECT_EQ(provider->file_count(), 3u);

    EXPECT_EQ(provider->source().kind(), SourceKind::Qva);
    const auto entry = provider->source().find(std::string("eor/cell"), 9);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->id, 9u);
    EXPECT_EQ(provider->get_file_in_namespace(std::string("eor/portal"), 7), bytes_of(64, 7));

    // With several namespaces, a lookup without one fails instead of choosing among them.
    const auto ambiguous = provider->source().find(std::nullopt, 7);
    ASSERT_FALSE(ambiguous);
    EXPECT_EQ(ambiguous.error().message(),
              "Other error: QVA v2 archive contains multiple namespaces; explicit namespace lookup is required");
    // Namespace fields are 32 bytes, as the hand-built index below shows with 10 characters plus
    // 22 fill. A 33-character name cannot fit, so it is reported as InvalidNamespace rather than
    // NotFound.
    const auto invalid = provider->get_file_in_namespace(std::string(33, 'x'), 7);
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error().kind(), DatErrorKind::InvalidNamespace);
    // Id 9 exists only under "eor/cell", so looking it up under "eor/portal" gives NotFound.
    const auto absent = provider->get_file_in_namespace(std::string("eor/portal"), 9);
    ASSERT_FALSE(absent);
    EXPECT_EQ(absent.error().kind(), DatErrorKind::NotFound);
}

TEST_F(ProviderTest, ArchiveThatShrinksAfterOpeningGivesAnIoError) {
    const auto path = write_archive("a.qva", {{"eor/portal", 1}, {"eor/portal", 2}});
    auto provider = Provider::open(path);
    ASSERT_TRUE(provider);
    // Once the file is cut to 100 bytes, both the payload read and find fail as Io errors, never
    // as NotFound.
    std::filesystem::resize_file(path, 100);  // the index is gone, the first payload partly

    const auto data = provider->get_file_in_namespace(std::nullopt, 1);
    ASSERT_FALSE(data);
    EXPECT_EQ(data.error().kind(), DatErrorKind::Io);
    EXPECT_EQ(data.error().message(), "IO error: failed to fill whole buffer");
    const auto entry = provider->source().find(std::nullopt, 2);
    ASSERT_FALSE(entry);
    EXPECT_EQ(entry.error().kind(), DatErrorKind::Io);
}

TEST_F(ProviderTest, PayloadThatShrinksAfterTheIndexWasReadGivesAnIoError) {
    // The payload lies after the index, so cutting the file's tail leaves the index whole.
    test::ByteBuilder b;
    // The header takes 3 + 1 + 4 + 4 + 8 + 4 = 24 bytes. The namespace record takes 4 + 32 + 4 + 4
    // = 44 bytes, so the index starts at 68.
    b.text("QVA").u8(0).u32(2).u32(1).u64(24 + 44).u32(44);  // header: one entry, index at 68
    b.u32(1).text("eor/portal").fill(22).u32(0).u32(1);      // one namespace record
    // The index record takes 32 + 4 + 4 + 8 + 4 + 4 + 1 + 1 + 2 = 60 bytes, so it ends at 68 + 60
    // = 128, where the payload begins.
    b.text("eor/portal").fill(22)                            // index record: namespace
        .u32(5)                                              // file_id
        .u32(6)                                              // type_id
        .u64(128)                                            // offset: just after the index
        .u32(32)                                             // size
        .u32(32)                                             // comp_size
        .u8(0).u8(0).u16(0);                                 // flags, storage_id, reserved
    b.bytes(bytes_of(32, 5));
    // 24 + 44 + 60 + 32 = 160 bytes in total.
    ASSERT_EQ(b.size(), 160u);
    {
        std::ofstream out(dir_ / "tail.qva", std::ios::binary);
        out.write(reinterpret_cast<const char*>(b.data().data()), static_cast<std::streamsize>(b.size()));
    }
    auto provider = Provider::open(dir_ / "tail.qva");
    ASSERT_TRUE(provider);
    // Reading once before the cut shows that the payload was readable at first.
    EXPECT_EQ(provider->get_file_in_namespace(std::nullopt, 5), bytes_of(32, 5));

    // Cutting to 140 bytes keeps everything up to 128, which includes the whole index, but only 12
    // of the 32 payload bytes.
    std::filesystem::resize_file(dir_ / "tail.qva", 140);
    // The lookup still succeeds because the index is intact; only the payload read fails.
    ASSERT_TRUE(provider->source().find(std::nullopt, 5));
    const auto data = provider->get_file_in_namespace(std::nullopt, 5);
    ASSERT_FALSE(data);
    EXPECT_EQ(data.error().message(), "IO error: failed to fill whole buffer");
}

TEST_F(ProviderTest, DatThatShrinksAfterOpeningGivesAnIoError) {
    test::DatWriter w;
    w.add(0x06000001, bytes_of(3000, 1));
    w.add(0x06000002, bytes_of(3000, 2), {.compress = true});
    test::DatImage image = std::move(w).finish();
    ASSERT_TRUE(image.write(dir_ / "p.dat"));
    auto provider = Provider::open(dir_ / "p.dat");
    ASSERT_TRUE(provider);
    // At 0x400 (1024) bytes, neither the stored nor the compressed 3000-byte entry can be read.
    std::filesystem::resize_file(dir_ / "p.dat", 0x400);
    for (const std::uint32_t id : {0x06000001u, 0x06000002u}) {
        const auto data = provider->get_file_in_namespace(std::nullopt, id);
        ASSERT_FALSE(data);
        // On failure, the message shows which error came instead of Io.
        EXPECT_EQ(data.error().kind(), DatErrorKind::Io) << data.error().message();
    }
}

}  // namespace
}  // namespace quorvel
