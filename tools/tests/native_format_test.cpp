// Tests of the native formats: the name an entry's first bytes decide is the one its conversion gives.
#include "quorvel/tools/native_format.hpp"

#include <gtest/gtest.h>

#include "quorvel/test_support/byte_builder.hpp"

namespace quorvel {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t texture_type = 6;
constexpr std::uint32_t sound_type = 0xA;

// A texture of `size` bytes (at least 20) with format word `format`.
Bytes texture(std::uint32_t format, std::size_t size) {
    Bytes bytes = test::ByteBuilder().fill(16).u32(format).take();
    bytes.resize(size, 0x5A);
    return bytes;
}

TEST(NativeExtension, TheFirstBytesNameWhatTheConversionWrites) {
    const struct {
        std::uint32_t type;
        Bytes bytes;
        std::optional<std::string_view> extension;
    } cases[] = {
        {texture_type, texture(500, 1000), "jpg"},
        {texture_type, texture(500, 24), "jpg"},
        {texture_type, texture(500, 23), std::nullopt},  // too short for its header: written raw
        {texture_type, texture(500, 20), std::nullopt},
        {texture_type, Bytes(19, 0), std::nullopt},      // too short for its format
        {texture_type, texture(21, 1000), std::nullopt},  // another format
        {sound_type, Bytes(1000, 1), "wav"},
        {sound_type, Bytes(30, 1), "wav"},
        {sound_type, Bytes(29, 1), std::nullopt},        // too short for its format block
        {1, texture(500, 1000), std::nullopt},            // a model
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.bytes.size());
        EXPECT_EQ(may_convert(c.type), c.type == texture_type || c.type == sound_type);
        const std::span head = std::span(c.bytes).first(std::min(c.bytes.size(), native_name_head));
        EXPECT_EQ(native_extension(c.type, head), c.extension);
        // The conversion itself: a file of that extension, or none (a short entry is written raw).
        const auto converted = native_file(c.type, 0x06000001, c.bytes);
        const auto made = converted && *converted ? std::optional((*converted)->extension) : std::nullopt;
        EXPECT_EQ(made, c.extension);
    }
}

}  // namespace
}  // namespace quorvel
