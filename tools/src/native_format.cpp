// Texture and sound conversions, shared by extract (one entry) and unpack --convert (many).
#include "quorvel/tools/native_format.hpp"

#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "quorvel/common/byte_cursor.hpp"
#include "quorvel/dat/file_type.hpp"

namespace quorvel {

namespace {

// The texture's format word is the little-endian u32 at bytes 16 to 19, so reading it needs 20
// bytes; the JPEG stream starts after the 24-byte header.
constexpr std::size_t texture_format_begin = 16;
constexpr std::size_t texture_header_size = 24;
// The sound's 16-byte format block spans bytes 12 to 27, and its samples begin at byte 30.
constexpr std::size_t sound_format_begin = 12;
constexpr std::size_t sound_format_size = 16;
constexpr std::size_t sound_samples_begin = 30;
// 12 bytes of RIFF header, 8 of fmt chunk header, 16 of format and 8 of data chunk header.
constexpr std::size_t wave_header_size = 44;
constexpr auto texture_type = static_cast<std::uint32_t>(DatFileType::Texture);
constexpr auto sound_type = static_cast<std::uint32_t>(DatFileType::Audio);

ConversionError too_short(std::string message) { return {ConversionError::Kind::TooShort, std::move(message)}; }

}  // namespace

// Fails with TooShort below 20 bytes, for example on a 19-byte texture; the word read is not
// compared with any known format here.
Conversion<std::uint32_t> texture_format(std::uint32_t id, std::span<const std::uint8_t> texture) {
    if (texture.size() < texture_format_begin + 4)
        return std::unexpected(
            too_short(fmt::format("Texture {:08X} is too short to hold its format ({} bytes)", id, texture.size())));
    return load_le<std::uint32_t>(texture.data() + texture_format_begin);
}

// Copies every byte after the header, whatever the format word says; a texture of exactly 24 bytes
// gives an empty stream.
Conversion<std::vector<std::uint8_t>> jpeg_of_texture(std::uint32_t id, std::span<const std::uint8_t> texture) {
    if (texture.size() < texture_header_size)
        return std::unexpected(too_short(
            fmt::format("JPEG texture {:08X} is too short to hold its header ({} bytes)", id, texture.size())));
    const auto stream = texture.subspan(texture_header_size);
    return std::vector<std::uint8_t>(stream.begin(), stream.end());
}

// The sound's 16-byte format block becomes the "fmt " chunk; its samples the "data" chunk.
Conversion<std::vector<std::uint8_t>> wave_of_sound(std::uint32_t id, std::span<const std::uint8_t> sound) {
    if (sound.size() < sound_samples_begin)
        return std::unexpected(too_short(
            fmt::format("Sound {:08X} is too short to hold its format block ({} bytes)", id, sound.size())));
    // The RIFF size field, n + 6, must fit in 32 bits.
    if (sound.size() > std::numeric_limits<std::uint32_t>::max() - 6)
        return std::unexpected(ConversionError{
            ConversionError::Kind::TooLong,
            fmt::format("Sound {:08X} is too long for a WAVE file ({} bytes)", id, sound.size())});
    const auto samples = sound.subspan(sound_samples_begin);
    std::vector<std::uint8_t> wave(wave_header_size + samples.size());
    // Copies only the four letters of each tag, leaving out the literal's terminating null.
    auto put_tag = [&](std::size_t at, const char (&tag)[5]) { std::memcpy(wave.data() + at, tag, 4); };
    put_tag(0, "RIFF");
    // The RIFF size counts everything after its own field: for a 100-byte sound, 70 samples make a
    // 114-byte WAVE, and the field holds 114 - 8 = 106, that is n + 6.
    store_le<std::uint32_t>(wave.data() + 4, static_cast<std::uint32_t>(sound.size() + 6));
    put_tag(8, "WAVE");
    put_tag(12, "fmt ");
    store_le<std::uint32_t>(wave.data() + 16, 16);
    std::memcpy(wave.data() + 20, sound.data() + sound_format_begin, sound_format_size);
    put_tag(36, "data");
    store_le<std::uint32_t>(wave.data() + 40, static_cast<std::uint32_t>(samples.size()));
    std::memcpy(wave.data() + wave_header_size, samples.data(), samples.size());
    return wave;
}

// True for every texture and sound, whatever its content; whether one actually converts is decided
// by native_file.
bool may_convert(std::uint32_t type) { return type == texture_type || type == sound_type; }

// A head of native_name_head bytes is therefore long enough for both checks in native_extension.
static_assert(native_name_head >= texture_header_size && native_name_head >= sound_samples_begin);

// Names the extension from the leading bytes only. A texture needs its format word to equal the
// JPEG format, and a sound needs only 30 bytes; anything else, or a shorter head, gives none.
std::optional<std::string_view> native_extension(std::uint32_t type, std::span<const std::uint8_t> head) {
    if (type == texture_type && head.size() >= texture_header_size &&
        load_le<std::uint32_t>(head.data() + texture_format_begin) == jpeg_texture_format)
        return "jpg";
    if (type == sound_type && head.size() >= sound_samples_begin) return "wav";
    return std::nullopt;
}

// There are three outcomes: an error for data too short or too long, no file for other types and
// non-JPEG textures, or the converted bytes with their extension. The format is read first, so a
// short texture reports its format rather than its header.
Conversion<std::optional<NativeFile>> native_file(std::uint32_t type, std::uint32_t id,
                                                  std::span<const std::uint8_t> data) {
    if (type == texture_type) {
        auto format = texture_format(id, data);
        if (!format) return std::unexpected(std::move(format.error()));
        if (*format != jpeg_texture_format) return std::nullopt;
        auto jpeg = jpeg_of_texture(id, data);
        if (!jpeg) return std::unexpected(std::move(jpeg.error()));
        return NativeFile{"jpg", std::move(*jpeg)};
    }
    if (type == sound_type) {
        auto wave = wave_of_sound(id, data);
        if (!wave) return std::unexpected(std::move(wave.error()));
        return NativeFile{"wav", std::move(*wave)};
    }
    return std::nullopt;
}

}  // namespace quorvel
