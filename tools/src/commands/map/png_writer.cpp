// A thin layer over libpng's row writer; its errors leave by longjmp, so each call into it stands
// behind its own setjmp in a frame that holds no C++ object.
#include "commands/map/png_writer.hpp"

#include <csetjmp>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <png.h>

#include "quorvel/dat/utils/quote_path.hpp"

namespace quorvel {

namespace {

// Speed over size: the fastest zlib level and the Up filter, which suits smooth terrain rows
// (the adaptive choice of filters costs several times the time for a few percent).
constexpr int compression_level = 1;
constexpr int row_filter = PNG_FILTER_UP;
constexpr std::size_t compressed_chunk = 1 << 18;

struct Sink {
    OutputFile* file = nullptr;
    std::optional<Error> failure;
    std::string library_message;
};

void write_bytes(png_structp png, png_bytep data, png_size_t length) {
    auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
    // After a failed write the rest is dropped; the caller sees the failure after the row.
    if (sink->failure) return;
    if (auto written = sink->file->write({data, length}); !written) sink->failure = std::move(written.error());
}

void flush_nothing(png_structp) {}

[[noreturn]] void on_error(png_structp png, png_const_charp message) {
    static_cast<Sink*>(png_get_error_ptr(png))->library_message = message;
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

template <class Call>
bool guarded(png_structp png, Call call) {
    if (setjmp(png_jmpbuf(png))) return false;
    call();
    return true;
}

// Owns libpng's two structures.
class PngHandle {
public:
    explicit PngHandle(Sink& sink)
        : png_(png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, on_error, on_warning)),
          info_(png_ ? png_create_info_struct(png_) : nullptr) {}
    ~PngHandle() { png_destroy_write_struct(&png_, &info_); }
    PngHandle(const PngHandle&) = delete;
    PngHandle& operator=(const PngHandle&) = delete;

    bool valid() const { return png_ != nullptr && info_ != nullptr; }
    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

private:
    png_structp png_;
    png_infop info_;
};

Result<> write_rows(OutputFile& file, const PngShape& shape, const PngRowSource& draw_row) {
    Sink sink{&file, std::nullopt, {}};
    PngHandle handle(sink);
    if (!handle.valid()) return std::unexpected(Error("the PNG library could not start"));
    png_structp png = handle.png();
    png_infop info = handle.info();
    const auto failed = [&]() -> Error {
        if (sink.failure) return *sink.failure;
        return Error(sink.library_message);
    };

    const bool wide = shape.pixels == PngPixels::GrayAlpha16;
    if (!guarded(png, [&] {
            png_set_write_fn(png, &sink, write_bytes, flush_nothing);
            png_set_IHDR(png, info, shape.width, shape.height, wide ? 16 : 8,
                         wide ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                         PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            png_set_compression_level(png, compression_level);
            png_set_filter(png, PNG_FILTER_TYPE_BASE, row_filter);
            png_set_compression_buffer_size(png, compressed_chunk);
            png_write_info(png, info);
        }) || sink.failure)
        return std::unexpected(failed());

    std::vector<std::uint8_t> row(std::size_t{shape.width} * 4);
    for (std::uint32_t y = 0; y < shape.height; ++y) {
        draw_row(y, row);
        if (!guarded(png, [&] { png_write_row(png, row.data()); }) || sink.failure) return std::unexpected(failed());
    }
    if (!guarded(png, [&] { png_write_end(png, nullptr); }) || sink.failure) return std::unexpected(failed());
    return {};
}

}  // namespace

Result<> write_png(const OutputTarget& target, Output& out, const PngShape& shape, const PngRowSource& draw_row) {
    const auto context = [&] { return fmt::format("Failed to write {}", quote_path(target.path())); };
    auto file = OutputFile::create(target, out);
    if (!file) return std::unexpected(std::move(file.error()).context(context()));
    if (auto written = write_rows(*file, shape, draw_row); !written)
        return std::unexpected(std::move(written.error()).context(context()));
    if (auto committed = std::move(*file).commit(); !committed)
        return std::unexpected(std::move(committed.error()).context(context()));
    return {};
}

}  // namespace quorvel
