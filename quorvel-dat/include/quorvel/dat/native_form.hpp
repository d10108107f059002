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

/// A file format an entry converts to. The file is the entry with its own header of `entry_header`
/// bytes replaced by one of `file_header` bytes.
struct NativeFormat {
    /// "jpg" or "wav".
    std::string_view extension;
    /// "image/jpeg" or "audio/wav".
    std::string_view media_type;
    std::uint32_t entry_header = 0;
    std::uint32_t file_header = 0;
    /// The longest entry the file's size fields can describe.
    std::uint64_t max_entry_size = 0;
    /// In messages: "JPEG texture", its header "header", the file "JPEG file".
    std::string_view entry_label;
    std::string_view header_label;
    std::string_view file_label;

    bool operator==(const NativeFormat&) const = default;
};

inline constexpr NativeFormat jpeg_file{"jpg", "image/jpeg", 24, 0, 0xFFFFFFFF, "JPEG texture", "header", "JPEG file"};
/// The RIFF size field, n + 6 for an entry of n bytes, must fit in 32 bits.
inline constexpr NativeFormat wave_file{"wav", "audio/wav", 30, 44, 0xFFFFFFFF - 6, "Sound", "format block", "WAVE file"};

/// The format word of texture `id`. Fails with TooShort when the entry ends before it.
Conversion<std::uint32_t> texture_format(std::uint32_t id, std::span<const std::uint8_t> texture);

/// The JPEG stream of texture `id`, whose format is `jpeg_texture_format`. Fails as native_size.
Conversion<std::vector<std::uint8_t>> jpeg_of_texture(std::uint32_t id, std::span<const std::uint8_t> texture);

/// Sound `id` as a RIFF WAVE file. Fails as native_size.
Conversion<std::vector<std::uint8_t>> wave_of_sound(std::uint32_t id, std::span<const std::uint8_t> sound);

/// An entry converted to a file of its own format.
struct NativeFile {
    NativeFormat format;
    std::vector<std::uint8_t> bytes;
};

/// Whether `native_file` may convert an entry of `type`: a texture or a sound. Never fails.
bool may_convert(std::uint32_t type);

/// How many leading bytes of an entry decide its native format.
inline constexpr std::size_t native_name_head = 30;

/// The format of the file `native_file` makes of an entry of `type` whose bytes begin with `head` (its
/// first native_name_head bytes, or all of them when it has fewer): JPEG for a texture that holds a
/// JPEG stream and WAVE for a sound, when long enough to convert; none when the entry keeps its raw
/// form (a sound too long for a WAVE file fails to convert instead). Never fails.
std::optional<NativeFormat> native_format(std::uint32_t type, std::span<const std::uint8_t> head);

/// The length of the `format` file of entry `id` whose decoded length is `size`, without its bytes.
/// Fails with TooShort when the entry cannot hold its own header, TooLong when the file's size fields
/// cannot describe it; converting the entry fails the same way.
Conversion<std::uint64_t> native_size(const NativeFormat& format, std::uint32_t id, std::uint64_t size);

/// The JPEG of a texture (type code 6) that holds one, or the WAVE of a sound (type code 0x0A); none
/// for every other entry. Fails as the conversion for its kind.
Conversion<std::optional<NativeFile>> native_file(std::uint32_t type, std::uint32_t id,
                                                  std::span<const std::uint8_t> data);

}  // namespace quorvel
