// Entries in formats other programs open: a texture's JPEG stream, a sound as RIFF WAVE.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

/// The texture format word of a texture that holds a JPEG stream.
inline constexpr std::uint32_t jpeg_texture_format = 500;

/// Why an entry cannot be converted. An entry too short for the header its kind needs can still be
/// written raw; one too long for the target format cannot be converted at all.
struct ConversionError {
    enum class Kind { TooShort, TooLong };
    Kind kind;
    /// "Sound 0A000001 is too short to hold its format block (10 bytes)", and the like.
    std::string message;
};

template <class T>
using Conversion = std::expected<T, ConversionError>;

/// The format word of texture `id`. Fails with TooShort when the entry ends before it.
Conversion<std::uint32_t> texture_format(std::uint32_t id, std::span<const std::uint8_t> texture);

/// The JPEG stream of texture `id`, whose format is `jpeg_texture_format`. Fails with TooShort when
/// the entry ends inside its header.
Conversion<std::vector<std::uint8_t>> jpeg_of_texture(std::uint32_t id, std::span<const std::uint8_t> texture);

/// Sound `id` as a RIFF WAVE file. Fails with TooShort when the entry ends inside its format block,
/// TooLong when the WAVE file's size would not fit its 32-bit field.
Conversion<std::vector<std::uint8_t>> wave_of_sound(std::uint32_t id, std::span<const std::uint8_t> sound);

/// An entry converted to a file of its own format.
struct NativeFile {
    /// "jpg" or "wav".
    std::string_view extension;
    std::vector<std::uint8_t> bytes;
};

/// Whether `native_file` may convert an entry of `type`: a texture or a sound. Never fails.
bool may_convert(std::uint32_t type);

/// How many leading bytes of an entry decide the name `native_file` gives it.
inline constexpr std::size_t native_name_head = 30;

/// The extension of the file `native_file` makes of an entry of `type` whose bytes begin with `head`
/// (its first native_name_head bytes, or all of them when it has fewer): "jpg" for a texture that
/// holds a JPEG stream and "wav" for a sound, when long enough to convert; none when the entry keeps
/// its raw name (a sound too long for a WAVE file fails to convert instead). Never fails.
std::optional<std::string_view> native_extension(std::uint32_t type, std::span<const std::uint8_t> head);

/// The JPEG of a texture (type code 6) that holds one, or the WAVE of a sound (type code 0x0A); none
/// for every other entry. Fails as the conversion for its kind.
Conversion<std::optional<NativeFile>> native_file(std::uint32_t type, std::uint32_t id,
                                                  std::span<const std::uint8_t> data);

}  // namespace quorvel
