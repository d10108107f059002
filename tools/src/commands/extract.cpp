// The "extract" subcommand: textures holding JPEG streams become .jpg, sounds become RIFF WAVE, the rest raw .bin.
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "quorvel/common/byte_cursor.hpp"
#include "quorvel/dat/file_type.hpp"
#include "quorvel/tools/arguments.hpp"
#include "quorvel/tools/commands/extract.hpp"
#include "quorvel/tools/file_io.hpp"
#include "quorvel/tools/parse_id.hpp"
#include "quorvel/tools/provider.hpp"
#include "quorvel/dat/utils/quote_path.hpp"

namespace quorvel {

namespace {

// The texture format value that marks a JPEG texture; any other value sends the texture out raw.
constexpr std::uint32_t jpeg_format = 500;
// The format is the 32-bit little-endian value at bytes 16 to 19, so reading it needs 20 bytes; a
// JPEG texture's stream starts after a 24-byte header.
constexpr std::size_t texture_header_size = 24;
constexpr std::size_t texture_format_end = 20;
// The format block spans bytes 12 to 27 and the samples start at byte 30; the two bytes between
// them are not copied.
constexpr std::size_t sound_format_begin = 12;
constexpr std::size_t sound_format_size = 16;
constexpr std::size_t sound_samples_begin = 30;

// An explicit output path is used as given, whatever its extension; otherwise the id as eight hex
// digits plus the extension names the file, so id 0x1A2B gives 00001A2B.wav.
std::filesystem::path output_path(const ExtractCommand& command, std::uint32_t id, std::string_view extension) {
    return command.output ? *command.output : std::filesystem::path(fmt::format("{:08X}.{}", id, extension));
}

// The sound's 16-byte format block becomes the "fmt " chunk; its samples the "data" chunk.
std::vector<std::uint8_t> build_wave(std::span<const std::uint8_t> sound) {
    // Needs at least 30 bytes, which extract_sound checks first. The 44-byte header plus the
    // samples makes n + 14 bytes for an n-byte sound, so the RIFF size (file size minus 8) is n +
    // 6. A 130-byte sound gives 100 sample bytes, a 144-byte file and a RIFF size of 136.
    const auto samples = sound.subspan(sound_samples_begin);
    std::vector<std::uint8_t> wave(44 + samples.size());
    auto put_tag = [&](std::size_t at, const char (&tag)[5]) { std::memcpy(wave.data() + at, tag, 4); };
    put_tag(0, "RIFF");
    store_le<std::uint32_t>(wave.data() + 4, static_cast<std::uint32_t>(sound.size() + 6));
    put_tag(8, "WAVE");
    put_tag(12, "fmt ");
    // The fmt chunk length is the 16 format bytes copied right after it, filling bytes 20 to 35.
    store_le<std::uint32_t>(wave.data() + 16, 16);
    std::memcpy(wave.data() + 20, sound.data() + sound_format_begin, sound_format_size);
    put_tag(36, "data");
    store_le<std::uint32_t>(wave.data() + 40, static_cast<std::uint32_t>(samples.size()));
    std::memcpy(wave.data() + 44, samples.data(), samples.size());
    return wave;
}

Result<> extract_texture(const ExtractCommand& command, std::uint32_t id, std::span<const std::uint8_t> data, Output& out) {
    // Only the 20 bytes that hold the format are required before deciding; the full 24-byte header
    // is checked only once the texture is known to be JPEG.
    if (data.size() < texture_format_end)
        return std::unexpected(Error(fmt::format("Texture {:08X} is too short to hold its format ({} bytes)", id, data.size())));
    const auto format = load_le<std::uint32_t>(data.data() + 16);
    if (format != jpeg_format) {
        out.print("Texture {:08X} is not a JPEG (Format {}), exporting as .bin\n", id, format);
        // A non-JPEG texture goes to the .bin name, or to the explicit output, and the write's
        // result is returned as is.
        return write_whole_file(output_path(command, id, "bin"), data);
    }
    if (data.size() < texture_header_size)
        return std::unexpected(Error(fmt::format("JPEG texture {:08X} is too short to hold its header ({} bytes)", id, data.size())));
    const auto path = output_path(command, id, "jpg");
    // Only the bytes after the header are written, so the .jpg holds the stream alone.
    if (auto written = write_whole_file(path, data.subspan(texture_header_size)); !written) return written;
    out.print("Extracted JPEG texture {:08X} to {}\n", id, quote_path(path));
    return {};
}

Result<> extract_sound(const ExtractCommand& command, std::uint32_t id, std::span<const std::uint8_t> data, Output& out) {
    if (data.size() < sound_samples_begin)
        return std::unexpected(Error(fmt::format("Sound {:08X} is too short to hold its format block ({} bytes)", id, data.size())));
    // The RIFF size field, n + 6, must fit in 32 bits.
    if (data.size() > std::numeric_limits<std::uint32_t>::max() - 6)
        return std::unexpected(Error(fmt::format("Sound {:08X} is too long for a WAVE file ({} bytes)", id, data.size())));
    const auto path = output_path(command, id, "wav");
    if (auto written = write_whole_file(path, build_wave(data)); !written) return written;
    out.print("Extracted WAV audio {:08X} to {}\n", id, quote_path(path));
    return {};
}

}  // namespace

// Opens the input, parses the id and reads the entry in the chosen namespace, stopping at the
// first failure; the output form is then picked from the id's prefix.
Result<> run_extract(const ExtractCommand& command, Output& out) {
    auto provider = Provider::open(command.path);
    if (!provider) return std::unexpected(std::move(provider.error()));
    auto id = parse_id_auto(command.id);
    if (!id) return std::unexpected(std::move(id.error()));
    auto data = provider->get_file_in_namespace(command.namespace_label, *id);
    if (!data) return std::unexpected(Error(data.error()));

    const auto prefix = id_prefix(*id);
    switch (prefix) {
        case portal_prefix(DatFileType::Texture): return extract_texture(command, *id, *data, out);
        case portal_prefix(DatFileType::Audio): return extract_sound(command, *id, *data, out);
        case portal_prefix(DatFileType::Model):
            out.print("Model {:08X} (GraphicsObject) exported as .bin (custom client format)\n", *id);
            return write_whole_file(output_path(command, *id, "bin"), *data);
        // Any other prefix is written byte for byte, as Model entries are.
        default:
            out.print("No extraction specialist for type {:02X}, exporting raw .bin\n", prefix);
            return write_whole_file(output_path(command, *id, "bin"), *data);
    }
}

namespace {

// Registers the input path, the positional ID, the namespace and the output option, each writing
// its parsed value into command.
void declare(CLI::App& sub, ExtractCommand& command) {
    add_path(sub, command.path);
    add_id(sub, "ID", command.id);
    add_namespace(sub, command.namespace_label);
    add_output(sub, command.output, "");
}

}  // namespace

constinit const CommandSpec<ExtractCommand> ExtractCommand::spec{
    "extract", "Extract a file to its native format if possible", "", declare, run_extract};

}  // namespace quorvel
