// Reading a PNG with libpng's whole-image reader; its errors leave by longjmp into a frame that
// holds no C++ object.
#include "quorvel/test_support/png_reader.hpp"

#include <csetjmp>
#include <cstdio>

#include <png.h>

namespace quorvel::test {

namespace {

// Does nothing, so libpng warnings are dropped silently while errors still stop the read.
void ignore_warning(png_structp, png_const_charp) {}

bool read_all(png_structp png, png_infop info, std::FILE* file) {
    // A failed read jumps back to this setjmp, which then returns nonzero, so read_all returns
    // false; png_read_png decodes every row into info, and read_png reads them later with
    // png_get_rows.
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    return true;
}

}  // namespace

std::optional<DecodedPng> read_png(const std::filesystem::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return std::nullopt;
    // Only the warning handler is replaced; errors still go through libpng's default handler,
    // which longjmps to the jmpbuf set in read_all.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, ignore_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::optional<DecodedPng> image;
    if (info != nullptr && read_all(png, info, file)) {
        image.emplace();
        image->width = png_get_image_width(png, info);
        image->height = png_get_image_height(png, info);
        image->bit_depth = png_get_bit_depth(png, info);
        image->channels = png_get_channels(png, info);
        // per_row counts samples, not bytes: a 16-bit RGBA image 4 wide has 16 samples per row
        // stored in 32 bytes, which is why the 16-bit branch reads bytes 2*i and 2*i+1.
        const std::size_t per_row = std::size_t{image->width} * static_cast<std::size_t>(image->channels);
        png_bytepp rows = png_get_rows(png, info);
        // Samples are appended row by row, each widened to uint16: 8-bit bytes are copied and
        // 16-bit pairs are joined high byte first.
        for (std::uint32_t y = 0; y < image->height; ++y)
            for (std::size_t i = 0; i < per_row; ++i)
                image->samples.push_back(image->bit_depth == 16
                                             ? static_cast<std::uint16_t>(rows[y][2 * i] << 8 | rows[y][2 * i + 1])
                                             : rows[y][i]);
    }
    // Cleanup runs whether or not the read succeeded; on failure image was never emplaced, so
    // nullopt is returned.
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return image;
}

}  // namespace quorvel::test
