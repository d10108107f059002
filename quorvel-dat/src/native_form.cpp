// Texture and sound conversions, shared by extract (one entry), unpack --convert (many) and mount.
#include "quorvel/dat/native_form.hpp"

#include <cstring>

#include <fmt/format.h>

#include "quorvel/common/byte_cursor.hpp"
#include "quorvel/dat/file_type.hpp"

namespace quorvel {

namespace {

// The texture's format code is a 32-bit value at byte 16, so it needs at least 20 bytes. The
// sound's format block is the 16 bytes starting at byte 12.
constexpr std::size_t texture_format_begin = 16;
constexpr std::size_t sound_format_begin = 12;
constexpr std::size_t sound_format_size = 16;
constexpr auto texture_type = static_cast<std::uint32_t>(DatFileType::Texture);
constexpr auto sound_type = static_cast<std::uint32_t>(DatFileType::Audio);

// Ensures the head read for naming covers the entry header of both formats, so native_format
// decides with the same length check as conversion.
static_assert(native_name_head >= jpeg_file.entry_header && native_name_head >= wave_file.entry_header);

}  // namespace

// Reads the code little-endian. A 19-byte texture fails as TooShort instead of being read past its
// end.
Conversion<std::uint32_t> texture_format(std::uint32_t id, std::span<const std::uint8_t> texture) {
    if (texture.size() < texture_format_begin + 4)
        return std::unexpected(ConversionError{
            ConversionError::Kind::TooShort,
            fmt::format("Texture {:08X} is too short to hold its format ({} bytes)", id, texture.size())});
    return load_le<std::uint32_t>(texture.data() + texture_format_begin);
}

// The short check comes before the long one, and max_entry_size itself is allowed. The native size
// swaps the entry header for the file header: a size of n gives n - entry_header + file_header.
Conversion<std::uint64_t> native_size(const NativeFormat& format, std::uint32_t id, std::uint64_t size) {
    if (size < format.entry_header)
        return std::unexpected(ConversionError{ConversionError::Kind::TooShort,
                                               fmt::format("{} {:08X} is too short to hold its {} ({} bytes)",
                                                           format.entry_label, id, format.header_label, size)});
    if (size > format.max_entry_size)
        return std::unexpected(ConversionError{
            ConversionError::Kind::TooLong,
            fmt::format("{} {:08X} is too long for a {} ({} bytes)", format.entry_label, id, format.file_label, size)});
    return size - format.entry_header + format.file_header;
}

// native_size is called only to validate the size. The JPEG is simply the bytes after the entry
// header.
Conversion<std::vector<std::uint8_t>> jpeg_of_texture(std::uint32_t id, std::span<const std::uint8_t> texture) {
    if (auto size = native_size(jpeg_file, id, texture.size()); !size) return std::unexpected(std::move(size.error()));
    const auto stream = texture.subspan(jpeg_file.entry_header);
    return std::vector<std::uint8_t>(stream.begin(), stream.end());
}

// The sound's 16-byte format block becomes the "fmt " chunk; its samples the "data" chunk.
Conversion<std::vector<std::uint8_t>> wave_of_sound(std::uint32_t id, std::span<const std::uint8_t> sound) {
    // Validates the size first, so the header writes and both copies below stay within the sound
    // and the new buffer.
    if (auto size = native_size(wave_file, id, sound.size()); !size) return std::unexpected(std::move(size.error()));
    const auto samples = sound.subspan(wave_file.entry_header);
    std::vector<std::uint8_t> wave(wave_file.file_header + samples.size());
    auto put_tag = [&](std::size_t at, const char (&tag)[5]) { std::memcpy(wave.data() + at, tag, 4); };
    put_tag(0, "RIFF");
    store_le<std::uint32_t>(wave.data() + 4, static_cast<std::uint32_t>(sound.size() + 6));
    put_tag(8, "WAVE");
    put_tag(12, "fmt ");
    // The fmt chunk length is fixed at 16, matching the 16 format bytes copied at offset 20. The
    // chunk therefore ends at 36, where the data tag goes.
    store_le<std::uint32_t>(wave.data() + 16, 16);
    std::memcpy(wave.data() + 20, sound.data() + sound_format_begin, sound_format_size);
    put_tag(36, "data");
    // The data chunk length is the sample byte count. The samples themselves are copied in at
    // file_header, after the data length field.
    store_le<std::uint32_t>(wave.data() + 40, static_cast<std::uint32_t>(samples.size()));
    std::memcpy(wave.data() + wave_file.file_header, samples.data(), samples.size());
    return wave;
}

// Only textures and sounds ever have a native form.
bool may_convert(std::uint32_t type) { return type == texture_type || type == sound_type; }

// Decides from the head alone and never fails. A texture qualifies only with the JPEG format code,
// while a sound only needs enough bytes. A head that is too short gives nullopt, so the entry
// keeps its raw name.
std::optional<NativeFormat> native_format(std::uint32_t type, std::span<const std::uint8_t> head) {
    if (type == texture_type && head.size() >= jpeg_file.entry_header &&
        load_le<std::uint32_t>(head.data() + texture_format_begin) == jpeg_texture_format)
        return jpeg_file;
    if (type == sound_type && head.size() >= wave_file.entry_header) return wave_file;
    return std::nullopt;
}

// The full-data path: short data is an error here rather than nullopt. A texture in another
// format, or any other type, gives nullopt so the caller keeps the raw bytes.
Conversion<std::optional<NativeFile>> native_file(std::uint32_t type, std::uint32_t id,
                                                  std::span<const std::uint8_t> data) {
    if (type == texture_type) {
        auto format = texture_format(id, data);
        if (!format) return std::unexpected(std::move(format.error()));
        if (*format != jpeg_texture_format) return std::nullopt;
        auto jpeg = jpeg_of_texture(id, data);
        if (!jpeg) return std::unexpected(std::move(jpeg.error()));
        return NativeFile{jpeg_file, std::move(*jpeg)};
    }
    if (type == sound_type) {
        auto wave = wave_of_sound(id, data);
        if (!wave) return std::unexpected(std::move(wave.error()));
        return NativeFile{wave_file, std::move(*wave)};
    }
    return std::nullopt;
}

}  // namespace quorvel
