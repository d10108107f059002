// Tests of opening DAT files: block chains, the directory walk, file lookup and damaged files.
#include "quorvel/dat/dat_database.hpp"

#include <functional>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quorvel/test_support/dat_writer.hpp"
#include "quorvel/test_support/lrs_encoder.hpp"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using test::DatImage;
using test::DatNode;
using test::DatWriter;
using test::EntryField;

// Distinct, mildly compressible bytes for each seed.
Bytes payload(std::size_t n, std::uint32_t seed) {
    // Byte k is (k / 5) * 7 + seed * 13 + k % 3, cut to 8 bits; for seed 0, bytes 0 to 5 are 0, 1,
    // 2, 0, 1, 9.
    Bytes b(n);
    for (std::size_t k = 0; k < n; ++k) b[k] = static_cast<std::uint8_t>((k / 5) * 7 + seed * 13 + (k % 3));
    return b;
}

// Gives each test a directory named by process id and test name, so concurrent runs and tests
// share no files; TearDown removes it with everything written.
class DatDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               fmt::format("quorvel-dat-{}-{}", ::getpid(), ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Writes each image to a new file, image0.dat, image1.dat and so on, so one test can open
    // several images side by side; only_id passes through to DatDatabase::open.
    DatResult<DatDatabase> open(const DatImage& image, std::optional<std::uint32_t> only_id = std::nullopt) {
        const auto path = dir_ / fmt::format("image{}.dat", files_++);
        // A failed write is reported, but the open still runs.
        EXPECT_TRUE(image.write(path));
        return DatDatabase::open(path, only_id);
    }

    // Success reads as "opened", so a comparison against an expected error message fails visibly
    // when a damaged image opens.
    static std::string message(const DatResult<DatDatabase>& db) { return db ? "opened" : db.error().message(); }

    fs::path dir_;
    int files_ = 0;
};

// Each shape writes the same 150 entries and checks the header, the length, every entry and every
// file, then opens for single entries.
TEST_F(DatDatabaseTest, RoundTripsEveryBlockSizeAndTreeShape) {
    const struct {
        std::uint32_t block_size;
        std::size_t per_node;
    } shapes[] = {{1024, 61}, {256, 61}, {1024, 3}, {256, 1}, {64, 2}, {5, 4}, {4, 5}, {3, 61}, {0, 7}};
    for (const auto& shape : shapes) {
        SCOPED_TRACE(fmt::format("block size {}, {} per node", shape.block_size, shape.per_node));
        test::DatWriterOptions options;
        options.header.block_size = shape.block_size;
        options.header.version_minor = 9;
        options.max_entries_per_node = shape.per_node;
        DatWriter writer(options);
        std::vector<std::pair<std::uint32_t, Bytes>> contents;
        for (std::uint32_t k = 0; k < 150; ++k) {
            // Ids step by 7919 from 0x06000000, so all 150 are distinct.
            const std::uint32_t id = 0x06000000 + k * 7919;
            // Tiny blocks cost two reads per few bytes; keep their items short.
            contents.emplace_back(id, payload((k * 37) % (shape.block_size < 64 ? 300 : 3000), k));
            // Every third item is compressed, and flags, timestamp and version differ per k, so a
            // mix-up between entries shows in the entry comparison; item 0 is empty, since (0 *
            // 37) % n is 0.
            writer.add(id, contents.back().second, {.compress = k % 3 == 0, .bit_flags = k << 8, .timestamp = k, .version = k + 1});
        }
        const DatImage image = std::move(writer).finish();
        // At under 61 entries per node the 150 entries cannot share one node, so the last node the
        // writer stored, taken here as the root, must have a child.
        if (shape.per_node < 61) {
            EXPECT_NE(image.nodes.back().second.branches[0], 0u) << "root should be internal";
        }

        auto db = open(image);
        ASSERT_TRUE(db) << db.error().message();
        EXPECT_EQ(db->header(), image.header);
        EXPECT_EQ(db->file_length(), image.bytes.size());
        ASSERT_EQ(db->entries().size(), contents.size());
        for (const auto& [id, data] : contents) {
            ASSERT_EQ(db->entries().count(id), 1u);
            EXPECT_EQ(db->entries().at(id), image.entry(id));
            const auto file = db->get_file(id);
            ASSERT_TRUE(file) << file.error().message();
            EXPECT_EQ(*file, data) << fmt::format("{:08X}", id);
        }
        // Opened for one entry: that entry alone, or none for an id the file lacks.
        for (const std::size_t k : {std::size_t{0}, std::size_t{75}, contents.size() - 1}) {
            const auto& [id, data] = contents[k];
            auto one = open(image, id);
            ASSERT_TRUE(one) << one.error().message();
            ASSERT_EQ(one->entries().size(), 1u);
            EXPECT_EQ(one->entries().at(id), image.entry(id));
            EXPECT_EQ(one->get_file(id).value(), data);
        }
        // 0x06000001 is not 0x06000000 + k * 7919 for any k here, so the directory comes back
        // empty.
        EXPECT_TRUE(open(image, 0x06000001).value().entries().empty());
    }
}

// A writer with nothing added leaves root offset 0, and the default header gives the Portal kind.
TEST_F(DatDatabaseTest, EmptyDirectory) {
    auto db = open(DatWriter().finish());
    ASSERT_TRUE(db);
    EXPECT_EQ(db->header().root_offset, 0u);
    EXPECT_TRUE(db->entries().empty());
    EXPECT_EQ(db->kind(), DatKind::Portal);
}

// A cell header yields the Cell kind; the three ids go into one leaf out of ascending order and
// must all come back as stored.
TEST_F(DatDatabaseTest, RootLeafWithThreeEntries) {
    DatWriter w({.header = test::cell_header()});
    DatNode root;
    for (const std::uint32_t id : {0x5C3AFFFFu, 0x5C3AFFFEu, 0x5C3A0100u}) root.entries.push_back(w.store_entry(id, payload(40, id)));
    const auto root_offset = w.store_node(root);
    auto db = open(std::move(w).finish_with_root(root_offset));
    ASSERT_TRUE(db);
    EXPECT_EQ(db->kind(), DatKind::Cell);
    ASSERT_EQ(db->entries().size(), 3u);
    for (const auto& e : root.entries) EXPECT_EQ(db->entries().at(e.id), e);
}

TEST_F(DatDatabaseTest, EntryMetLaterInPreOrderWins) {
    constexpr std::uint32_t x = 0x0E000001, y = 0x0E000002, z = 0x0E000003;
    DatWriter w;
    // Each version seeds a different payload, so the winning copy can also be told apart by its
    // bytes.
    const auto entry = [&](std::uint32_t id, std::uint32_t version) {
        return w.store_entry(id, payload(100, id + version), {.version = version});
    };
    // Children fill branch slots from 0 in the given order.
    const auto node = [&](std::vector<DatFileEntry> entries, std::vector<std::uint32_t> children) {
        DatNode n;
        n.entries = std::move(entries);
        std::copy(children.begin(), children.end(), n.branches.begin());
        return w.store_node(n);
    };
    // root [x1] -> child0 [y1] -> grandchild [x2, y2]
    //                         -> leaf [z1]
    //           -> child1 [x3]
    const auto grandchild = node({entry(x, 2), entry(y, 2)}, {});
    const auto leaf = node({entry(z, 1)}, {});
    const auto child0 = node({entry(y, 1)}, {grandchild, leaf});
    const auto child1 = node({entry(x, 3)}, {});
    const auto root = node({entry(x, 1)}, {child0, child1});

    const DatImage image = std::move(w).finish_with_root(root);
    auto db = open(image);
    ASSERT_TRUE(db) << db.error().message();
    ASSERT_EQ(db->entries().size(), 3u);
    // Pre-order meets x1, y1, x2, y2, z1, x3, so the last sightings win: x at version 3, y at 2, z
    // at 1.
    EXPECT_EQ(db->entries().at(x).version, 3u);
    EXPECT_EQ(db->entries().at(y).version, 2u);
    EXPECT_EQ(db->entries().at(z).version, 1u);
    EXPECT_EQ(db->get_file(x).value(), payload(100, x + 3));
    EXPECT_EQ(db->get_file(y).value(), payload(100, y + 2));
    // The same winners when the directory keeps one id.
    for (const auto& [id, version] : {std::pair{x, 3u}, {y, 2u}, {z, 1u}}) {
        auto one = open(image, id);
        ASSERT_TRUE(one) << one.error().message();
        ASSERT_EQ(one->entries().size(), 1u);
        EXPECT_EQ(one->entries().at(id).version, version);
    }
}

// The root holds two entries and four leaf branches, while branch 4 points far past the file end;
// the open succeeds only if that branch is never read.
TEST_F(DatDatabaseTest, WhichBranchesAreVisited) {
    constexpr std::uint32_t beyond_file = 0x7FFFFF00;
    const struct {
        const char* name;
        bool first_branch;  // branch 0 leads to a leaf (otherwise 0: the node is a leaf itself)
        std::vector<std::uint32_t> expected;
    } cases[] = {
        {"count 2 visits branches 0 to 2 only", true, {0x10, 0x11, 0x20, 0x21, 0x22}},
        {"no branch 0 makes a leaf", false, {0x10, 0x11}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DatWriter w;
        DatNode root;
        for (const std::uint32_t id : {0x10u, 0x11u}) root.entries.push_back(w.store_entry(id, payload(8, id)));
        // Leaf j holds id 0x20 + j; with two entries only leaves 0 to 2 are expected, so 0x23 must
        // not appear.
        for (std::uint32_t j = 0; j < 4; ++j) {
            DatNode leaf;
            leaf.entries.push_back(w.store_entry(0x20 + j, payload(8, j)));
            root.branches[j] = w.store_node(leaf);
        }
        // Zeroing branch 0 makes the root a leaf, so none of its branches is read.
        if (!c.first_branch) root.branches[0] = 0;
        root.branches[4] = beyond_file;
        auto db = open(std::move(w).finish_with_root(w.store_node(root)));
        ASSERT_TRUE(db) << db.error().message();
        std::vector<std::uint32_t> ids;
        for (const auto& e : db->entries()) ids.push_back(e.id);
        EXPECT_EQ(ids, c.expected);
    }
}

// Stores a 1500-byte item across two blocks and a 10-byte one, then reads them raw, outside any
// directory entry.
TEST_F(DatDatabaseTest, ReadFileDataFollowsBlockChains) {
    DatWriter w;
    const Bytes item = payload(1500, 1);
    const std::uint32_t at = w.store_item(item);
    const Bytes small = payload(10, 2);
    const std::uint32_t small_at = w.store_item(small);
    DatImage image = std::move(w).finish();
    // The first 4 bytes of a block link to the next block: the first block links on, and the
    // second ends the chain with 0.
    const auto second = load_le<std::uint32_t>(image.bytes.data() + at);
    ASSERT_NE(second, 0u);
    ASSERT_EQ(load_le<std::uint32_t>(image.bytes.data() + second), 0u);

    {
        auto db = open(image);
        ASSERT_TRUE(db);
        EXPECT_EQ(db->read_file_data(at, 1500).value(), item) << "1020 bytes from the first block, 480 from the second";
        EXPECT_EQ(db->read_file_data(small_at, 10).value(), small);
        EXPECT_EQ(db->read_file_data(0xFFFFFFF0, 0).value(), Bytes{}) << "size 0 reads nothing";
        // Two bytes before the end cannot hold a 4-byte link, so the read fails as an IO error.
        const auto past_end = db->read_file_data(static_cast<std::uint32_t>(image.bytes.size() - 2), 1);
        ASSERT_FALSE(past_end);
        EXPECT_EQ(past_end.error().message(), "IO error: failed to fill whole buffer");
    }
    {
        // A zero link ends the chain in its first block, which then supplies the whole item.
        DatImage ended = image;
        ended.patch_u32(at, 0);
        auto db = open(ended);
        ASSERT_TRUE(db);
        // With the chain ended, 1500 bytes are taken straight on from the first block, from at + 4
        // to at + 1504.
        EXPECT_EQ(db->read_file_data(at, 1500).value(), Bytes(ended.bytes.begin() + at + 4, ended.bytes.begin() + at + 1504));
    }
    {
        // Once the size is reached the link is not followed.
        DatImage dangling = image;
        dangling.patch_u32(at, static_cast<std::uint32_t>(image.bytes.size() + 4096));
        auto db = open(dangling);
        ASSERT_TRUE(db);
        // 1020 bytes fit in the first block, so the dangling link is never read; one byte more
        // needs it and fails.
        EXPECT_EQ(db->read_file_data(at, 1020).value(), Bytes(item.begin(), item.begin() + 1020));
        const auto failed = db->read_file_data(at, 1021);
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().kind(), DatErrorKind::Io);
        EXPECT_EQ(failed.error().message(), "IO error: failed to fill whole buffer");
    }
}

TEST_F(DatDatabaseTest, ReadFileDataFollowsBlocksInAnyOrder) {
    // Chains are read ahead in the direction they run; every layout must still give the item.
    constexpr std::uint32_t block = 1024;
    constexpr std::size_t blocks = 90;  // more than one read-ahead of 64 KiB
    // 90 * 1020 - 100 = 91700 bytes, so the last block carries 920.
    const Bytes item = payload(blocks * (block - 4) - 100, 3);
    std::vector<std::size_t> ascending(blocks);
    for (std::size_t c = 0; c < blocks; ++c) ascending[c] = c;
    std::vector<std::size_t> descending(ascending.rbegin(), ascending.rend());
    std::vector<std::size_t> scattered;  // runs up and down, with jumps back into blocks read before
    // 37 and 90 share no factor, so (c * 37 + 11) mod 90 visits every slot once: 11, 48, 85, 32
    // and on.
    for (std::size_t c = 0; c < blocks; ++c) scattered.push_back((c * 37 + 11) % blocks);

    for (const auto& [name, slot_of] : std::vector<std::pair<const char*, std::vector<std::size_t>>>{
             {"ascending", ascending}, {"descending", descending}, {"scattered", scattered}}) {
        DatWriter w;
        // Reserves room with an item 10 bytes longer than the real one; the slots used below are
        // base + s * 1024 for s from 0 to 89.
        const std::uint32_t base = w.store_item(Bytes(item.size() + 10, 0)) - (blocks - 1) * block;
        DatImage image = std::move(w).finish();
        for (std::size_t c = 0; c < blocks; ++c) {
            const std::size_t at = base + slot_of[c] * block;
            // Block c links to the slot of block c + 1, and the last block links to 0.
            image.patch_u32(at, c + 1 < blocks ? static_cast<std::uint32_t>(base + slot_of[c + 1] * block) : 0);
            // Block c carries item bytes from c * 1020 onwards, fewer in the last block.
            const std::size_t from = c * (block - 4);
            const std::size_t n = std::min<std::size_t>(block - 4, item.size() - from);
            std::copy_n(item.begin() + from, n, image.bytes.begin() + at + 4);
        }
        auto db = open(image);
        ASSERT_TRUE(db) << name;
        // The chain starts at the slot of block 0.
        EXPECT_EQ(db->read_file_data(base + slot_of[0] * block, item.size()).value(), item) << name;
    }
}

// An unmatched magic still opens as Unrecognized, and magic 0x5442 with dataset 2 opens as
// OtherRetail; the data reads back either way.
TEST_F(DatDatabaseTest, UnusualHeadersStillOpen) {
    const struct {
        std::uint32_t magic, block_size, dataset;
        DatKind kind;
    } cases[] = {{0x12345678, 512, 9, DatKind::Unrecognized}, {0x5442, 1024, 2, DatKind::OtherRetail}};
    for (const auto& c : cases) {
        DatWriter w({.header = {.magic = c.magic, .block_size = c.block_size, .dataset = c.dataset}});
        w.add(0x0E000003, payload(700, 3));
        auto db = open(std::move(w).finish());
        ASSERT_TRUE(db) << db.error().message();
        EXPECT_EQ(db->kind(), c.kind);
        EXPECT_EQ(db->get_file(0x0E000003).value(), payload(700, 3));
    }
}

// Compressed storage keeps the compressed length as the entry size and sets bit 0 of bit_flags;
// the uncompressed copy of the same data reads back equal.
TEST_F(DatDatabaseTest, CompressedEntries) {
    const Bytes data = payload(5000, 4);
    DatWriter w;
    w.add(0x0A000001, data, {.compress = true});
    w.add(0x0A000002, data);
    DatImage image = std::move(w).finish();
    const Bytes stored = test::compress_lrs(data);
    ASSERT_LT(stored.size(), data.size());
    EXPECT_EQ(image.entry(0x0A000001).size, stored.size());
    EXPECT_EQ(image.entry(0x0A000001).bit_flags, 1u);

    auto db = open(image);
    ASSERT_TRUE(db);
    EXPECT_EQ(db->get_file(0x0A000001).value(), data);
    EXPECT_EQ(db->get_file(0x0A000002).value(), data);

    image.patch_entry(0x0A000001, EntryField::bit_flags, 0);
    auto raw = open(image);
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->get_file(0x0A000001).value(), stored) << "bit 0 clear: the bytes as stored";
}

// The error joins the path with the OS text and is of kind PathError.
TEST_F(DatDatabaseTest, MissingFile) {
    const auto path = dir_ / "missing.dat";
    const auto db = DatDatabase::open(path);
    ASSERT_FALSE(db);
    EXPECT_EQ(db.error().kind(), DatErrorKind::PathError);
    EXPECT_EQ(db.error().message(), "Failed to open file at " + path.string() + ": No such file or directory");
}

// Damage applied to one valid image; returns the message the open must fail with.
struct Damage {
    const char* name;
    // The error kind expected when the open fails.
    DatErrorKind kind;
    std::function<std::string(DatImage&)> apply;
};

// Forty entries of k * 50 bytes, 0 to 1950, at three per node, so the directory has several
// levels; the block size varies per caller.
DatImage tree_image(std::uint32_t block_size) {
    test::DatWriterOptions options;
    options.header.block_size = block_size;
    options.max_entries_per_node = 3;
    DatWriter w(options);
    for (std::uint32_t k = 0; k < 40; ++k) w.add(0x01000000 + k, payload(k * 50, k));
    return std::move(w).finish();
}

// The first node in image.nodes with entries and no branch 0, or 0 when there is none.
std::uint32_t first_leaf(const DatImage& image) {
    for (const auto& [offset, node] : image.nodes)
        if (node.branches[0] == 0 && !node.entries.empty()) return offset;
    return 0;
}

TEST_F(DatDatabaseTest, DamagedFilesFailToOpen) {
    const std::string eof = "IO error: failed to fill whole buffer";
    const std::string count_overflow = "Binary read error: failed to fill whole buffer\n"
                                       "While parsing field 'bit_flags' in DatFileEntry";
    const Damage damages[] = {
        {"file of 320 bytes", DatErrorKind::BinRead,
         [](DatImage& i) {
             // 320 bytes end before the header's magic field is read.
             i.bytes.resize(320);
             return std::string("Binary read error: failed to fill whole buffer\nWhile parsing field 'magic' in DatHeader");
         }},
        {"file ends inside version_string", DatErrorKind::BinRead,
         [](DatImage& i) {
             // The truncation lands inside version_string, as the expected message names.
             i.bytes.resize(DatHeader::offset + 60 + 7);
             return std::string(
                 "Binary read error: failed to fill whole buffer\nWhile parsing field 'version_string' in DatHeader");
         }},
        {"root with 62 entries", DatErrorKind::BinRead,
         [&](DatImage& i) {
             // Counts 62 and 4294967295 both expect the same message, which names bit_flags.
             i.patch_item_u32(i.header.root_offset, dat_node::count_offset, 62);
             return count_overflow;
         }},
        {"leaf with 4294967295 entries", DatErrorKind::BinRead,
         [&](DatImage& i) {
             i.patch_item_u32(first_leaf(i), dat_node::count_offset, 0xFFFFFFFF);
             return count_overflow;
         }},
        {"branch beyond the end of the file", DatErrorKind::Io,
         [&](DatImage& i) {
             // Item byte 4 is taken here as a branch slot; pointing it past the file makes the
             // walk's read fail as IO.
             i.patch_item_u32(i.header.root_offset, 4, 0x7FFFFF00);
             return eof;
         }},
        {"node chain runs past the end of the file", DatErrorKind::Io,
         [&](DatImage& i) {
             // patch_u32 writes raw file bytes, here the root's first block link, sending its
             // chain to two bytes before the end.
             i.patch_u32(i.header.root_offset, static_cast<std::uint32_t>(i.bytes.size() - 2));
             return eof;
         }},
        {"root that is its own child", DatErrorKind::Corruption,
         [](DatImage& i) {
             // Item byte 0, branch 0, pointed back at the root makes a cycle, reported with the
             // root's offset.
             i.patch_item_u32(i.header.root_offset, 0, i.header.root_offset);
             return fmt::format("Corruption detected: directory node at offset 0x{:08X} is reached more than once",
                                i.header.root_offset);
         }},
        {"leaf leading back to the root", DatErrorKind::Corruption,
         [](DatImage& i) {
             i.patch_item_u32(first_leaf(i), 0, i.header.root_offset);
             return fmt::format("Corruption detected: directory node at offset 0x{:08X} is reached more than once",
                                i.header.root_offset);
         }},
        {"two branches to one node", DatErrorKind::Corruption,
         [](DatImage& i) {
             // The root's branch 0 child is written into branch 1 as well, so one node is reached
             // twice though no cycle exists.
             const std::uint32_t child = i.nodes.back().second.branches[0];
             i.patch_item_u32(i.header.root_offset, 4, child);
             return fmt::format("Corruption detected: directory node at offset 0x{:08X} is reached more than once",
                                child);
         }},
    };
    const DatImage valid = tree_image(1024);
    ASSERT_TRUE(open(valid));
    // Opened for one entry, the walk still reads and checks every node.
    for (const std::optional<std::uint32_t> only_id : {std::optional<std::uint32_t>(), std::optional(0x01000000u)}) {
        for (const auto& d : damages) {
            DatImage image = valid;
            // apply edits the copy and returns the message the open must fail with.
            const std::string expected = d.apply(image);
            const auto db = open(image, only_id);
            EXPECT_EQ(message(db), expected) << d.name << (only_id ? ", one entry" : "");
            // The kind is checked only when the open failed; a success has already failed the
            // message check.
            if (!db) {
                EXPECT_EQ(db.error().kind(), d.kind) << d.name;
            }
        }
    }
}

TEST_F(DatDatabaseTest, ChainThatRevisitsABlockIsRefused) {
    // Which link of an entry's chain is turned back to which earlier block, counted from 0. Without
    // the check the first case reads 1900 bytes, the first block's payload and then its start again.
    const struct {
        const char* name;
        std::uint32_t block_size;
        std::uint32_t id;
        std::size_t from, to;
    } cases[] = {
        {"two blocks, the first linking to itself", 1024, 0x01000026, 0, 0},
        {"eight blocks, the seventh back to the third", 256, 0x01000026, 6, 2},
        {"32 blocks, the 21st back to the fourth", 64, 0x01000026, 20, 3},
        {"four-byte blocks, the second back to the first", 4, 0x01000005, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DatImage image = tree_image(c.block_size);
        const DatFileEntry& entry = image.entry(c.id);
        // A 4-byte block carries no payload, so its chain is laid here: offset, then offset + 4.
        const bool bare = c.block_size == 4;
        if (bare) image.patch_u32(entry.offset, entry.offset + 4);
        // Start of the j-th block: the position of payload byte j * (block_size - 4), less the
        // 4-byte link; at block size 256, block 6 holds byte 1512.
        const auto block = [&](std::size_t j) {
            if (bare) return static_cast<std::uint32_t>(entry.offset + 4 * j);
            return static_cast<std::uint32_t>(image.item_position(entry.offset, j * (c.block_size - 4)) - 4);
        };
        ASSERT_NE(load_le<std::uint32_t>(image.bytes.data() + block(c.from)), 0u) << "the link is followed";
        // Points the chosen link at the earlier block, closing a loop.
        image.patch_u32(block(c.from), block(c.to));
        auto db = open(image);
        ASSERT_TRUE(db) << db.error().message();
        // The database opens; only reading this entry finds the loop.
        const auto failed = db->get_file(c.id);
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().kind(), DatErrorKind::Corruption);
        EXPECT_EQ(failed.error().message(),
                  fmt::format("Corruption detected: entry {:08X}: block chain at offset 0x{:08X} revisits the block "
                              "at offset 0x{:08X}",
                              c.id, entry.offset, block(c.to)));
        // Another entry still reads after the refusal.
        EXPECT_EQ(db->get_file(0x01000007).value(), payload(7 * 50, 7));
    }

    // A directory node's chain: the file does not open.
    const DatImage valid = tree_image(4);
    DatImage looping_node = valid;
    // The root's first link points at its own block.
    looping_node.patch_u32(valid.header.root_offset, valid.header.root_offset);
    EXPECT_EQ(message(open(looping_node)),
              fmt::format("Corruption detected: block chain at offset 0x{0:08X} revisits the block at offset 0x{0:08X}",
                          valid.header.root_offset));
}

TEST_F(DatDatabaseTest, ChainOfMoreBlocksThanTheFileHoldsIsRefused) {
    // Blocks of 8 bytes laid 4 bytes apart, each link the next block's: no block comes twice, yet the
    // chain passes twice as many blocks as fit in its span of the file.
    constexpr std::uint32_t id = 0x01000001;
    constexpr std::size_t blocks = 1000;
    test::DatWriterOptions options;
    options.header.block_size = 8;
    DatWriter w(options);
    w.add(id, payload(4 * blocks, 1));
    DatImage image = std::move(w).finish();
    // base lies 999 blocks of 8 bytes below the entry's offset, at the start of the run the
    // patched links walk.
    const std::uint32_t base = image.entry(id).offset - (blocks - 1) * 8;
    // Each 4-byte step holds a link to the next step, so 8-byte blocks overlap and a block's
    // payload is the next block's link.
    for (std::uint32_t at = base; at < base + blocks * 8; at += 4) image.patch_u32(at, at + 4);
    const auto length = static_cast<std::uint32_t>(image.bytes.size());
    // The size is set to the file length, so the chain can end only through the block bound.
    image.patch_entry(id, EntryField::offset, base);
    image.patch_entry(id, EntryField::size, length);
    auto db = open(image);
    ASSERT_TRUE(db) << db.error().message();
    const auto failed = db->get_file(id);
    ASSERT_FALSE(failed);
    // The bound is length / 8 + 1 blocks, while the chain has 2000 links.
    ASSERT_GT(2 * blocks, length / 8 + 1) << "the chain's blocks outnumber the bound";
    EXPECT_EQ(failed.error().message(),
              fmt::format("Corruption detected: entry {:08X}: block chain at offset 0x{:08X} does not end within the "
                          "{} blocks the file can hold",
                          id, base, length / 8 + 1));
}

// Each case breaks one entry, or asks for an absent id, on an image that opens; the failure must
// leave another entry readable.
TEST_F(DatDatabaseTest, DamagedEntriesFailAndLeaveTheDatabaseUsable) {
    constexpr std::uint32_t id = 0x01000026;  // 1900 bytes: two blocks
    const DatImage valid = tree_image(1024);
    const DatFileEntry entry = valid.entry(id);
    const std::string length = std::to_string(valid.bytes.size());
    const std::string eof = "IO error: failed to fill whole buffer";
    const struct {
        const char* name;
        std::function<void(DatImage&)> damage;
        std::uint32_t lookup;
        DatErrorKind kind;
        std::string expected;
    } cases[] = {
        {"unknown id", [](DatImage&) {}, 0xABCD, DatErrorKind::NotFound, "File ID 0000ABCD not found in provider"},
        {"size beyond the file", [&](DatImage& i) { i.patch_entry(id, EntryField::size, 0xFFFFFFF0); }, id,
         DatErrorKind::Corruption,
         fmt::format("Corruption detected: entry {:08X}: item at offset 0x{:08X} declares 4294967280 bytes, more "
                     "than the file length of {} bytes",
                     id, entry.offset, length)},
        {"size one above the file length",
         [&](DatImage& i) { i.patch_entry(id, EntryField::size, static_cast<std::uint32_t>(i.bytes.size() + 1)); }, id,
         DatErrorKind::Corruption,
         fmt::format("Corruption detected: entry {:08X}: item at offset 0x{:08X} declares {} bytes, more than the "
                     "file length of {} bytes",
                     id, entry.offset, valid.bytes.size() + 1, length)},
        {"offset beyond the file", [&](DatImage& i) { i.patch_entry(id, EntryField::offset, 0xFFFFFF00); }, id,
         DatErrorKind::Io, eof},
        {"chain leaves the file", [&](DatImage& i) { i.patch_u32(entry.offset, 0xFFFFFF00); }, id, DatErrorKind::Io, eof},
    };
    // Each case starts from a fresh copy of the valid image.
    for (const auto& c : cases) {
        DatImage image = valid;
        c.damage(image);
        auto db = open(image);
        ASSERT_TRUE(db) << c.name;
        const auto failed = db->get_file(c.lookup);
        ASSERT_FALSE(failed) << c.name;
        EXPECT_EQ(failed.error().kind(), c.kind) << c.name;
        EXPECT_EQ(failed.error().message(), c.expected) << c.name;
        // Entry 0x01000007 holds 350 bytes and is left untouched by every damage.
        EXPECT_EQ(db->get_file(0x01000007).value(), payload(7 * 50, 7)) << c.name;
    }
}

}  // namespace
}  // namespace quorvel
