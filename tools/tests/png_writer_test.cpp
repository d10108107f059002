// Unit tests of write_png: round trips through libpng's reader, and failures that leave no file.
#include <filesystem>

#include <gtest/gtest.h>

#include "commands/map/png_writer.hpp"
#include "quorvel/test_support/png_reader.hpp"
#include "quorvel/test_support/temp_dir.hpp"

namespace quorvel {
namespace {

// Pixel (x, row) holds the bytes x, row, x + row, 255 - x.
void pattern(std::uint32_t row, std::span<std::uint8_t> bytes) {
    // Each pixel takes four bytes, so the pixel count is the span's size divided by 4.
    for (std::size_t x = 0; x < bytes.size() / 4; ++x) {
        bytes[4 * x] = static_cast<std::uint8_t>(x);
        bytes[4 * x + 1] = static_cast<std::uint8_t>(row);
        bytes[4 * x + 2] = static_cast<std::uint8_t>(x + row);
        bytes[4 * x + 3] = static_cast<std::uint8_t>(255 - x);
    }
}

// Writes to a file the test names, as a command given "-o PATH" does.
Result<> write_png_file(const std::filesystem::path& path, const PngShape& shape) {
    Output out;
    // The path is resolved with no further options, and value() assumes resolution succeeds.
    return write_png(OutputTarget::resolve(path, {}).value(), out, shape, pattern);
}

// The same row callback feeds both formats. In GrayAlpha16 its four bytes become two big-endian
// 16-bit samples, gray then alpha, so pixel (2, 1) has gray 2 << 8 | 1 = 513 and alpha 3 << 8 |
// 253 = 1021.
TEST(PngWriterTest, RowsRoundTripInBothPixelFormats) {
    test::TempDir dir;
    for (const auto pixels : {PngPixels::Rgba8, PngPixels::GrayAlpha16}) {
        // Both passes write the same path, and the read checks the second format's values, so the
        // second write replaces the first file.
        ASSERT_TRUE(write_png_file(dir / "a.png", PngShape{5, 3, pixels}));
        const auto image = test::read_png(dir / "a.png");
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 5u);
        EXPECT_EQ(image->height, 3u);
        for (std::uint32_t row = 0; row < 3; ++row)
            for (std::uint32_t x = 0; x < 5; ++x) {
                if (pixels == PngPixels::Rgba8) {
                    EXPECT_EQ(image->at(x, row, 1), row);
                    EXPECT_EQ(image->at(x, row, 3), 255 - x);
                } else {
                    EXPECT_EQ(image->at(x, row, 0), x << 8 | row);
                    EXPECT_EQ(image->at(x, row, 1), (x + row) << 8 | (255 - x));
                }
            }
    }
}

TEST(PngWriterTest, FailuresLeaveNoFile) {
    test::TempDir dir;
    // A zero width fails with two messages, the first naming the path. The directory is still
    // empty afterwards, so no partial file is left behind.
    const auto empty = write_png_file(dir / "empty.png", PngShape{0, 3, PngPixels::Rgba8});
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().messages().size(), 2u);
    EXPECT_EQ(empty.error().messages().front(), "Failed to write \"" + (dir / "empty.png").string() + "\"");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

    // A missing parent directory fails, and the last message is the system's error text.
    const auto missing = write_png_file(dir / "no" / "a.png", PngShape{1, 1, PngPixels::Rgba8});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().messages().back(), "No such file or directory");
}

}  // namespace
}  // namespace quorvel
