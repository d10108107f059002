// Tests of entry pages: each page equals the same slice of the plain id-ordered walk.
#include "quorvel/dat/entry_page.hpp"

#include <gtest/gtest.h>

#include "quorvel/dat/archive/qva_writer.hpp"
#include "quorvel/test_support/dat_writer.hpp"
#include "quorvel/test_support/temp_dir.hpp"

namespace quorvel {
namespace {

// The slice [first, first + count) of the walk for_each_entry makes.
std::vector<SourceEntry> walked_slice(const Source& source, const std::optional<ResourceNamespace>& ns,
                                      std::uint64_t first, std::size_t count) {
    // Builds the reference slice from the full walk. A `first` at or past the end gives an empty
    // slice.
    std::vector<SourceEntry> all;
    EXPECT_TRUE(source.for_each_entry([&](const SourceEntry& e) -> DatResult<void> { all.push_back(e); return {}; },
                                      {.namespace_ = ns}));
    if (first >= all.size()) return {};
    // The end is clamped to the walk. For example, with 300 entries, first 299 and count 100 give
    // end 300, a single entry.
    const auto end = std::min<std::uint64_t>(all.size(), first + count);
    return {all.begin() + static_cast<std::ptrdiff_t>(first), all.begin() + static_cast<std::ptrdiff_t>(end)};
}

// The starting points include the exact end and 7 past it, and the counts include 0 and 5000, more
// than either walk holds.
void expect_pages_are_slices(const Source& source, const std::optional<ResourceNamespace>& ns, std::uint64_t length) {
    // The reported walk length must match the number of entries the walk visits.
    EXPECT_EQ(entry_walk_length(source, ns), length);
    for (const std::uint64_t first : {std::uint64_t{0}, std::uint64_t{1}, length / 2, length - 1, length, length + 7})
        for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{100}, std::size_t{5000}})
            EXPECT_EQ(entry_page(source, ns, first, count), walked_slice(source, ns, first, count))
                << "first " << first << " count " << count;
}

TEST(EntryPageTest, ArchivePagesAcrossIndexChunksAndNamespaces) {
    test::TempDir dir;
    QvaWriter writer;
    // Compression is turned off.
    writer.compress = false;
    // More records than one chunk of the index walk, in two namespaces.
    for (std::uint32_t id = 1; id <= 4200; ++id)
        ASSERT_TRUE(writer.add(id % 3 == 0 ? "eor/cell" : "eor/portal", id, id % 7, std::vector<std::uint8_t>(id % 5 + 1, 1)));
    ASSERT_TRUE(std::move(writer).write(dir / "a.qva"));
    const Source source = Source::open_qva(dir / "a.qva").value();
    expect_pages_are_slices(source, std::nullopt, 4200);
    expect_pages_are_slices(source, ResourceNamespace::create("eor/cell").value(), 1400);
    expect_pages_are_slices(source, ResourceNamespace::create("eor/portal").value(), 2800);
    // A namespace with no records has a walk length of 0.
    EXPECT_EQ(entry_walk_length(source, ResourceNamespace::create("eor/other").value()), 0u);
}

TEST(EntryPageTest, DatPagesIgnoreTheNamespace) {
    test::TempDir dir;
    test::DatWriter writer;
    for (std::uint32_t n = 1; n <= 300; ++n) writer.add(0x06000000 + n, std::vector<std::uint8_t>(n % 9 + 1, 2));
    ASSERT_TRUE(std::move(writer).finish().write(dir / "portal.dat"));
    const Source source = Source::open_dat(dir / "portal.dat").value();
    expect_pages_are_slices(source, std::nullopt, 300);
    // Asking for eor/cell on a DAT file returns the same page as no namespace at all.
    EXPECT_EQ(entry_page(source, ResourceNamespace::create("eor/cell").value(), 10, 5),
              walked_slice(source, std::nullopt, 10, 5));
}

}  // namespace
}  // namespace quorvel
