// End-to-end tests of "verify": each kind of damage in a DAT file and in a QVA archive is reported.
#include <functional>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "quorvel/common/byte_cursor.hpp"
#include "quorvel/dat/archive/qva_writer.hpp"
#include "quorvel/test_support/dat_writer.hpp"
#include "e2e_test.hpp"
#include "json_schema.hpp"

namespace quorvel::test {
namespace {

using testing::EndsWith;
using testing::StartsWith;

// Runs of one byte compress well, so entries built from them are the ones stored compressed, as
// the index-order notes for both test inputs show.
std::vector<std::uint8_t> repeated(std::size_t n, std::uint8_t value) { return std::vector<std::uint8_t>(n, value); }

// Bytes that no compressor shortens, so the entry is stored raw.
std::vector<std::uint8_t> noise(std::size_t n) {
    // A 32-bit linear congruential generator with a fixed seed, so every run and every call with
    // the same n gives the same bytes and the expected sizes stay stable.
    std::vector<std::uint8_t> bytes(n);
    std::uint32_t x = 12345;
    for (auto& b : bytes) {
        // Unsigned arithmetic wraps modulo 2^32, which is the generator's modulus; no overflow
        // handling is needed.
        x = x * 1103515245u + 12345u;
        // Only the top byte is kept, since the low bits of such a generator repeat with short
        // periods and would make the bytes compressible.
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return bytes;
}

// Expected report lines print ids as eight upper-case hex digits, so plain_id appears as
// "06000001".
constexpr std::uint32_t plain_id = 0x06000001;
constexpr std::uint32_t packed_id = 0x06000002;  // stored compressed
constexpr std::uint32_t other_id = 0x0A000003;

// Three entries totalling 3000 + 5000 + 10 = 8010 bytes, which is the byte count the undamaged
// verify run must report.
DatImage valid_dat() {
    DatWriter writer;
    writer.add(plain_id, noise(3000));
    writer.add(packed_id, repeated(5000, 'x'), {.compress = true});
    writer.add(other_id, repeated(10, 'y'));
    return std::move(writer).finish();
}

// One parameter of VerifyDatTest: apply corrupts a fresh valid image, and problem builds the
// expected line from the damaged image, since some messages quote its length or offsets.
struct Damage {
    const char* name;
    std::function<void(DatImage&)> apply;
    std::function<std::string(const DatImage&)> problem;  // the one line verify must print

    // Lets gtest print a failing parameter by its name instead of dumping the std::function
    // members.
    friend void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }
};

using VerifyTest = E2eTest;

// Combines the E2eTest fixture, which provides the temp dir and run, with a Damage parameter.
class VerifyDatTest : public E2eTest, public testing::WithParamInterface<Damage> {};

TEST_F(VerifyTest, VerifyPassesAnUndamagedDatFile) {
    ASSERT_TRUE(valid_dat().write(dir / "portal.dat"));
    const ProgramResult r = run({"verify", "portal.dat"});
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out, "Checked 3 entries, 8010 bytes: no problems\n");
    EXPECT_EQ(r.err, "");
}

// Each case damages exactly one thing, so the report must be that single line, then the summary
// counting all three entries and "1 problem", with status 1 and the error on stderr.
TEST_P(VerifyDatTest, ReportsTheDamage) {
    DatImage image = valid_dat();
    GetParam().apply(image);
    ASSERT_TRUE(image.write(dir / "portal.dat"));
    const ProgramResult r = run({"verify", "portal.dat"});
    EXPECT_EQ(r.status, 1) << r;
    // The checked byte count is left open because damaged entries may or may not count their
    // bytes.
    EXPECT_THAT(r.out, StartsWith(GetParam().problem(image) + "\nChecked 3 entries, "));
    EXPECT_THAT(r.out, EndsWith(" bytes: 1 problem\n"));
    EXPECT_EQ(r.err, "Error: Verification found 1 problem\n");
}

// The header's file-size field lies 8 bytes past DatHeader::offset; TruncatedFile and the JSON
// test write the real length plus one there.
constexpr std::size_t header_file_size = DatHeader::offset + 8;

INSTANTIATE_TEST_SUITE_P(
    Damages, VerifyDatTest,
    testing::Values(
        Damage{"TruncatedFile",
               [](DatImage& image) { image.patch_u32(header_file_size, static_cast<std::uint32_t>(image.bytes.size() + 1)); },
               [](const DatImage& image) {
                   // If the image is 9000 bytes long, the field now claims 9001, and the message
                   // quotes both numbers.
                   return fmt::format("header: file size of {} bytes exceeds the file's length of {} bytes",
                                      image.bytes.size() + 1, image.bytes.size());
               }},
        Damage{"SizeBeyondFile", [](DatImage& image) { image.patch_entry(plain_id, EntryField::size, 0x10000000); },
               [](const DatImage& image) {
                   // 0x10000000 is 268435456, far beyond the few kilobytes of the image.
                   return fmt::format("06000001: declared size of 268435456 bytes exceeds the file's length of {} bytes",
                                      image.bytes.size());
               }},
        Damage{"ChainOutsideFile",
               [](DatImage& image) { image.patch_entry(other_id, EntryField::offset, 0x7FFFFF00); },
               [](const DatImage&) {
                   // The offset points far past the end of the file, so reading the first block
                   // fails with a short read rather than a corruption check.
                   return std::string("0A000003: block chain at offset 0x7FFFFF00 cannot be read: IO error: failed to "
                                      "fill whole buffer");
               }},
        Damage{"CompressedWithoutPrefix", [](DatImage& image) { image.patch_entry(packed_id, EntryField::size, 3); },
               [](const DatImage&) {
                   // A size of 3 is too small to hold even the 4-byte prefix of a compressed
                   // entry.
                   return std::string("06000002: compressed entry of 3 bytes lacks its 4-byte size prefix");
               }},
        Damage{"PrefixDisagrees",
               [](DatImage& image) { image.patch_item_u32(image.entry(packed_id).offset, 0, 5001); },
               [](const DatImage&) {
                   // The entry really decompresses to its 5000 'x' bytes, so the prefix raised to
                   // 5001 disagrees with the stream.
                   return std::string("06000002: decompresses to 5000 bytes, its size prefix declares 5001");
               }},
        // A read stops at the declared size and gives 16 bytes without complaint.
        Damage{"StreamGoesOnPastItsPrefix",
               [](DatImage& image) { image.patch_item_u32(image.entry(packed_id).offset, 0, 16); },
               [](const DatImage&) {
                   // 5000 bytes in the stream minus the 16 the prefix now declares leaves 4984
                   // bytes that a plain read never notices.
                   return std::string("06000002: LZ stream holds 4984 more bytes after its declared size of 16");
               }},
        // Three blocks, the first linking to itself: a read would give its payload three times.
        Damage{"ChainRevisitsABlock",
               [](DatImage& image) { image.patch_u32(image.entry(plain_id).offset, image.entry(plain_id).offset); },
               [](const DatImage& image) {
                   // The same offset fills all three positions: where the chain starts, where the
                   // revisit is detected, and which block is revisited.
                   return fmt::format("06000001: block chain at offset 0x{0:08X} cannot be read: Corruption detected: "
                                      "block chain at offset 0x{0:08X} revisits the block at offset 0x{0:08X}",
                                      image.entry(plain_id).offset);
               }}),
    [](const testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

// The index record layout: namespace 0..31, file_id 32, type_id 36, offset 40, size 48,
// comp_size 52, flags 56.
enum class IndexField : std::size_t { namespace_ = 0, file_id = 32, offset = 40, size = 48, comp_size = 52 };

// Raw bytes of a QVA file with helpers that find and patch index records in place; no bounds
// checks, so callers must pass valid record numbers.
struct Archive {
    std::vector<std::uint8_t> bytes;

    // The header stores the index's starting offset as a little-endian u64 at byte 12.
    std::uint64_t index_offset() const { return load_le<std::uint64_t>(bytes.data() + 12); }
    // Records are fixed-size and contiguous, so record n starts at index_offset() + n *
    // QvaEntry::record_size.
    std::uint8_t* record(std::size_t index) { return bytes.data() + index_offset() + index * QvaEntry::record_size; }
    std::uint32_t u32(std::size_t index, IndexField field) {
        return load_le<std::uint32_t>(record(index) + static_cast<std::size_t>(field));
    }
    void set_u32(std::size_t index, IndexField field, std::uint32_t value) {
        store_le<std::uint32_t>(record(index) + static_cast<std::size_t>(field), value);
    }
    void set_u64(std::size_t index, IndexField field, std::uint64_t value) {
        store_le<std::uint64_t>(record(index) + static_cast<std::size_t>(field), value);
    }
};

// Index order: eor/cell 0x10 (compressed), then eor/portal 0x20 (raw), 0x30 (compressed), 0x40 (raw).
Archive valid_archive(const TempDir& dir) {
    QvaWriter writer;
    EXPECT_TRUE(writer.add("eor/cell", 0x10, 0xFE, repeated(4000, 'c')));
    EXPECT_TRUE(writer.add("eor/portal", 0x20, 0x6, noise(100)));
    EXPECT_TRUE(writer.add("eor/portal", 0x30, 0x6, repeated(2000, 'p')));
    EXPECT_TRUE(writer.add("eor/portal", 0x40, 0xA, noise(50)));
    EXPECT_TRUE(std::move(writer).write(dir / "valid.qva"));
    return Archive{dir.read_file("valid.qva")};
}

// Like Damage, but problem takes the archive non-const because record() is non-const.
struct ArchiveDamage {
    const char* name;
    std::function<void(Archive&)> apply;
    std::function<std::string(Archive&)> problem;

    friend void PrintTo(const ArchiveDamage& d, std::ostream* os) { *os << d.name; }
};

class VerifyQvaTest : public E2eTest, public testing::WithParamInterface<ArchiveDamage> {};

TEST_F(VerifyTest, VerifyPassesAnUndamagedArchive) {
    valid_archive(dir);
    const ProgramResult r = run({"verify", "valid.qva"});
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out, "Checked 4 entries, 6150 bytes: no problems\n");
    EXPECT_EQ(r.err, "");
}

TEST_P(VerifyQvaTest, ReportsTheDamage) {
    Archive archive = valid_archive(dir);
    GetParam().apply(archive);
    // The expected line is built after the damage is applied, so anything it reads from the bytes
    // reflects the damaged archive.
    const std::string expected = GetParam().problem(archive);
    dir.write_file("damaged.qva", archive.bytes);
    const ProgramResult r = run({"verify", "damaged.qva"});
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_THAT(r.out, StartsWith(expected + "\nChecked 4 entries, "));
    EXPECT_THAT(r.out, EndsWith(" bytes: 1 problem\n"));
    EXPECT_EQ(r.err, "Error: Verification found 1 problem\n");
}

INSTANTIATE_TEST_SUITE_P(
    Damages, VerifyQvaTest,
    testing::Values(
        ArchiveDamage{"NamespaceBytesInvalid", [](Archive& a) { a.record(1)[31] = 'z'; },
                      [](Archive&) {
                          return std::string("eor/portal:00000020: stored namespace is not valid: Invalid namespace: "
                                             "namespace bytes must be zero-padded without embedded trailing data");
                      }},
        ArchiveDamage{"NamespaceOfAnotherRange",
                      [](Archive& a) { std::copy_n(a.record(0), 32, a.record(3)); },
                      [](Archive&) {
                          return std::string(
                              "eor/portal:00000040: stored namespace \"eor/cell\" differs from its index range's "
                              "\"eor/portal\"");
                      }},
        ArchiveDamage{"DuplicateId", [](Archive& a) { a.set_u32(2, IndexField::file_id, 0x20); },
                      [](Archive&) { return std::string("eor/portal:00000020: id occurs more than once in the namespace"); }},
        ArchiveDamage{"OutOfOrder", [](Archive& a) { a.set_u32(2, IndexField::file_id, 0x05); },
                      [](Archive&) { return std::string("eor/portal:00000005: id is out of order after 00000020"); }},
        ArchiveDamage{"RangeInsideIndex",
                      [](Archive& a) { a.set_u64(1, IndexField::offset, a.index_offset()); },
                      [](Archive& a) {
                          // The payload area ends 4 bytes plus 40 per namespace before the index;
                          // this archive has two namespaces, the later single-namespace test
                          // subtracts 4 + 40.
                          const std::uint64_t metadata = a.index_offset() - (4 + 2 * 40);
                          return fmt::format(
                              "eor/portal:00000020: stored range of 100 bytes at offset {} lies outside the payload "
                              "area 24..{}",
                              a.index_offset(), metadata);
                      }},
        ArchiveDamage{"RangeInsideHeader", [](Archive& a) { a.set_u64(3, IndexField::offset, 20); },
                      [](Archive& a) {
                          return fmt::format(
                              "eor/portal:00000040: stored range of 50 bytes at offset 20 lies outside the payload "
                              "area 24..{}",
                              a.index_offset() - (4 + 2 * 40));
                      }},
        ArchiveDamage{"RawSizeDisagrees", [](Archive& a) { a.set_u32(3, IndexField::size, 51); },
                      [](Archive&) {
                          return std::string("eor/portal:00000040: uncompressed entry stores 50 bytes but records a size of 51");
                      }},
        ArchiveDamage{"CompressedSizeTooSmall", [](Archive& a) { a.set_u32(0, IndexField::size, 3999); },
                      [](Archive&) {
                          return std::string(
                              "eor/cell:00000010: zstd frame does not decompress within its recorded size of 3999 bytes");
                      }},
        ArchiveDamage{"CompressedSizeTooLarge", [](Archive& a) { a.set_u32(2, IndexField::size, 2001); },
                      [](Archive&) {
                          return std::string("eor/portal:00000030: decompresses to 2000 bytes, the index records 2001");
                      }},
        ArchiveDamage{"FrameDamaged",
                      [](Archive& a) {
                          // Reads the offset field (40) of record 2, the compressed 0x30 entry,
                          // directly from the record.
                          const auto offset = load_le<std::uint64_t>(a.record(2) + 40);
                          a.bytes[offset] ^= 0xFF;  // the frame's magic number
                      },
                      [](Archive&) {
                          return std::string(
                              "eor/portal:00000030: zstd frame does not decompress within its recorded size of 2000 bytes");
                      }}),
    [](const testing::TestParamInfo<ArchiveDamage>& info) { return std::string(info.param.name); });

// A file that fails to open as an archive yields no report lines and no summary, only the error on
// stderr.
TEST_F(VerifyTest, VerifyOfAnUnreadableInputIsAnErrorReport) {
    dir.write_file("bad.qva", "not an archive at all, but long enough");
    const ProgramResult r = run({"verify", "bad.qva"});
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error: Invalid magic for format: QVA\n");
}

// JSON mode prints one object per problem and then a summary object; stderr keeps the same plain
// error line.
TEST_F(VerifyTest, JsonLinesHoldTheProblemsAndTheSummary) {
    Archive archive = valid_archive(dir);
    archive.set_u32(2, IndexField::file_id, 0x20);
    dir.write_file("damaged.qva", archive.bytes);
    const ProgramResult r = run({"verify", "damaged.qva", "--json"});
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_EQ(r.out,
              "{\"where\":\"eor/portal:00000020\",\"id\":32,\"hex\":\"00000020\",\"namespace\":\"eor/portal\","
              "\"problem\":\"id occurs more than once in the namespace\"}\n"
              "{\"summary\":true,\"entries\":4,\"bytes\":6150,\"problems\":1}\n");
    EXPECT_EQ(r.err, "Error: Verification found 1 problem\n");
    EXPECT_TRUE(matches_schema("verify.schema.json", r.out));

    // Two independent damages in one DAT image: the header size and an unreadable chain for
    // other_id, giving two problems.
    DatImage image = valid_dat();
    image.patch_u32(header_file_size, static_cast<std::uint32_t>(image.bytes.size() + 1));
    image.patch_entry(other_id, EntryField::offset, 0x7FFFFF00);
    ASSERT_TRUE(image.write(dir / "portal.dat"));
    const ProgramResult dat = run({"verify", "portal.dat", "--json"});
    EXPECT_EQ(dat.status, 1) << dat;
    // 167772163 is 0x0A000003. The summary's 8000 bytes is 8010 minus the 10 bytes of the entry
    // whose chain could not be read.
    EXPECT_EQ(dat.out, fmt::format("{{\"where\":\"header\",\"problem\":\"file size of {} bytes exceeds the file's length of "
                                   "{} bytes\"}}\n"
                                   "{{\"where\":\"0A000003\",\"id\":167772163,\"hex\":\"0A000003\",\"problem\":\"block "
                                   "chain at offset 0x7FFFFF00 cannot be read: IO error: failed to fill whole buffer\"}}\n"
                                   "{{\"summary\":true,\"entries\":3,\"bytes\":8000,\"problems\":2}}\n",
                                   image.bytes.size() + 1, image.bytes.size()));
    EXPECT_TRUE(matches_schema("verify.schema.json", dat.out));
    // valid.qva was written by valid_archive earlier in this test and still passes the schema for
    // a clean report.
    EXPECT_TRUE(matches_schema("verify.schema.json", run({"verify", "valid.qva", "--json"}).out));
}

// Even k gives compressed runs of k * 7 + 10 bytes, odd k gives raw noise of k * 3 bytes.
TEST_F(VerifyTest, EveryNumberOfJobsGivesTheSameOutput) {
    DatWriter writer;
    for (std::uint32_t k = 0; k < 500; ++k)
        writer.add(0x06000000 | k, k % 2 ? noise(k * 3) : repeated(k * 7 + 10, 'z'), {.compress = k % 2 == 0});
    DatImage image = std::move(writer).finish();
    // Four unreadable chains plus the bad size prefix of compressed entry 100 make the DAT's five
    // problems.
    for (std::uint32_t k : {3u, 200u, 201u, 499u}) image.patch_entry(0x06000000 | k, EntryField::offset, 0x7FFFFF00 - k);
    image.patch_item_u32(image.entry(0x06000000 | 100).offset, 0, 100000);
    ASSERT_TRUE(image.write(dir / "portal.dat"));

    QvaWriter archive;
    for (std::uint32_t k = 0; k < 500; ++k) ASSERT_TRUE(archive.add("eor/portal", k, 0x6, noise(k % 90)));
    ASSERT_TRUE(std::move(archive).write(dir / "portal.qva"));
    Archive damaged{dir.read_file("portal.qva")};
    // Record 10's id becomes 9, equal to record 9's. Record 300 holds 30 raw bytes but now records
    // 1000. Record 420's offset 3 lies inside the header. Together these make the archive's three
    // problems.
    damaged.set_u32(10, IndexField::file_id, 9);
    damaged.set_u32(300, IndexField::size, 1000);
    damaged.set_u64(420, IndexField::offset, 3);
    dir.write_file("portal.qva", damaged.bytes);

    for (const char* input : {"portal.dat", "portal.qva"}) {
        for (const bool json : {false, true}) {
            const auto verify = [&](const char* jobs) {
                std::vector<std::string> args{"verify", input, "-j", jobs};
                if (json) args.push_back("--json");
                return run(args);
            };
            const ProgramResult one = verify("1");
            EXPECT_EQ(one.status, 1) << one;
            // "portal.dat"[7] is 'd', picking the DAT's 5 problems over the archive's 3. The
            // single-job run becomes the reference for the others.
            EXPECT_EQ(one.err, std::string("Error: Verification found ") + (input[7] == 'd' ? "5" : "3") + " problems\n");
            for (const char* jobs : {"2", "4", "32"}) {
                const ProgramResult r = verify(jobs);
                // Output must match byte for byte, so results gathered by parallel workers have to
                // be emitted in a fixed order.
                EXPECT_EQ(r.out, one.out) << input << " -j " << jobs;
                EXPECT_EQ(r.err, one.err);
            }
        }
    }
}

// Stored bytes that take several reads: an entry stored far from its neighbours, and damage in the
// middle of the archive, next to it and near its end. The lines come in index order for every number
// of jobs.
TEST_F(VerifyTest, ProblemsAcrossManyReadsComeInIndexOrder) {
    // Ids run 0..2999, so the hex in each expected line is the record number: 5DC is 1500, 5DD is
    // 1501, 800 is 2048, BB5 is 2997.
    QvaWriter writer;
    // Every third entry compresses (900 bytes stored in a few); the others are stored raw (700 bytes).
    for (std::uint32_t k = 0; k < 3000; ++k)
        ASSERT_TRUE(writer.add("eor/portal", k, 0x6, k % 3 == 0 ? repeated(900, 'q') : noise(700)));
    ASSERT_TRUE(std::move(writer).write(dir / "many.qva"));
    Archive archive{dir.read_file("many.qva")};
    // Record 1, stored raw, is pointed at record 2999's raw 700 bytes, which are valid, so this
    // relocation produces no problem line.
    archive.set_u64(1, IndexField::offset, load_le<std::uint64_t>(archive.record(2999) + 40));
    // Record 1500 is compressed (1500 % 3 == 0), so flipping its first stored byte breaks the
    // frame.
    archive.bytes[load_le<std::uint64_t>(archive.record(1500) + 40)] ^= 0xFF;  // the frame's magic number
    // Record 1501 is raw; offset 3 lies before the payload area.
    archive.set_u64(1501, IndexField::offset, 3);
    // Record 2048 is raw (2048 % 3 == 2), so 701 disagrees with its 700 stored bytes.
    archive.set_u32(2048, IndexField::size, 701);
    // Record 2997 is compressed; its 900-byte frame does not fit in 899.
    archive.set_u32(2997, IndexField::size, 899);
    dir.write_file("many.qva", archive.bytes);

    // A single namespace, so the payload area ends 4 + 40 bytes before the index.
    const std::uint64_t area_end = archive.index_offset() - (4 + 40);
    const std::string problems = fmt::format(
        "eor/portal:000005DC: zstd frame does not decompress within its recorded size of 900 bytes\n"
        "eor/portal:000005DD: stored range of 700 bytes at offset 3 lies outside the payload area 24..{}\n"
        "eor/portal:00000800: uncompressed entry stores 700 bytes but records a size of 701\n"
        "eor/portal:00000BB5: zstd frame does not decompress within its recorded size of 899 bytes\n",
        area_end);
    // Every entry but the three that fail their checks counts its bytes.
    const std::uint64_t bytes = 1000 * 900 + 2000 * 700 - 900 - 700 - 900;
    // The expected text is identical for 1, 2 and 5 jobs, which checks the ordering as well as the
    // content.
    for (const char* jobs : {"1", "2", "5"}) {
        const ProgramResult r = run({"verify", "many.qva", "-j", jobs});
        EXPECT_EQ(r.status, 1) << r;
        EXPECT_EQ(r.out, fmt::format("{}Checked 3000 entries, {} bytes: 4 problems\n", problems, bytes)) << jobs;
        EXPECT_EQ(r.err, "Error: Verification found 4 problems\n");
    }
}

}  // namespace
}  // namespace quorvel::test
