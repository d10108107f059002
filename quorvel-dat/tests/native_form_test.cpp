// Tests of the native forms: the format an entry's first bytes decide and the size its decoded length
// gives are those of the file its conversion makes.
#include "quorvel/dat/native_form.hpp"

#include <gtest/gtest.h>

#include "quorvel/test_support/byte_builder.hpp"

namespace quorvel {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Kind = ConversionError::Kind;

constexpr std::uint32_t texture_type = 6;
constexpr std::uint32_t sound_type = 0xA;

// A texture of `size` bytes (at least 20) with format word `format`.
Bytes texture(std::uint32_t format, std::size_t size) {
    Bytes bytes = test::ByteBuilder().fill(16).u32(format).take();
    bytes.resize(size, 0x5A);
    return bytes;
}

TEST(NativeForm, TheFirstBytesAndTheLengthDescribeWhatTheConversionWrites) {
    const struct {
        std::uint32_t type;
        Bytes bytes;
        std::optional<NativeFormat> format;
        std::optional<Kind> failure;  // of the conversion
    } cases[] = {
        {texture_type, texture(500, 1000), jpeg_file, {}},
        {texture_type, texture(500, 24), jpeg_file, {}},
        {texture_type, texture(500, 23), {}, Kind::TooShort},  // too short for its header: written raw
        {texture_type, texture(500, 20), {}, Kind::TooShort},
        {texture_type, Bytes(19, 0), {}, Kind::TooShort},  // too short for its format
        {texture_type, texture(21, 1000), {}, {}},          // another format
        {sound_type, Bytes(1000, 1), wave_file, {}},
        {sound_type, Bytes(30, 1), wave_file, {}},
        {sound_type, Bytes(29, 1), {}, Kind::TooShort},  // too short for its format block
        {1, texture(500, 1000), {}, {}},                  // a model
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.bytes.size());
        EXPECT_EQ(may_convert(c.type), c.type == texture_type || c.type == sound_type);
        const std::span head = std::span(c.bytes).first(std::min(c.bytes.size(), native_name_head));
        EXPECT_EQ(native_format(c.type, head), c.format);
        const auto converted = native_file(c.type, 0x06000001, c.bytes);
        ASSERT_EQ(converted.has_value(), !c.failure);
        if (c.failure) {
            EXPECT_EQ(converted.error().kind, *c.failure);
            continue;
        }
        ASSERT_EQ(converted->has_value(), c.format.has_value());
        if (!c.format) continue;
        EXPECT_EQ((*converted)->format, *c.format);
        EXPECT_EQ(native_size(*c.format, 0x06000001, c.bytes.size()), (*converted)->bytes.size());
    }
}

TEST(NativeForm, SizesOutsideWhatAFileCanHoldFailAsTheConversionWould) {
    const struct {
        NativeFormat format;
        std::uint64_t size;
        Kind kind;
        std::string_view message;
    } cases[] = {
        {jpeg_file, 23, Kind::TooShort, "JPEG texture 0A000001 is too short to hold its header (23 bytes)"},
        {wave_file, 29, Kind::TooShort, "Sound 0A000001 is too short to hold its format block (29 bytes)"},
        {wave_file, 0xFFFFFFFA, Kind::TooLong, "Sound 0A000001 is too long for a WAVE file (4294967290 bytes)"},
    };
    for (const auto& c : cases) {
        const auto size = native_size(c.format, 0x0A000001, c.size);
        ASSERT_FALSE(size) << c.message;
        EXPECT_EQ(size.error().kind, c.kind);
        EXPECT_EQ(size.error().message, c.message);
    }
    EXPECT_EQ(native_size(wave_file, 0x0A000001, 0xFFFFFFF9), std::uint64_t{0xFFFFFFF9} + 14);
    EXPECT_EQ(native_size(jpeg_file, 0x06000001, 0xFFFFFFFF), 0xFFFFFFFF - 24);
}

}  // namespace
}  // namespace quorvel
