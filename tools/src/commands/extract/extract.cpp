// The "extract" subcommand: textures holding JPEG streams become .jpg, sounds become RIFF WAVE, the rest raw .bin.
#include <fmt/format.h>

#include "commands/extract/extract.hpp"
#include "quorvel/dat/file_type.hpp"
#include "quorvel/dat/utils/quote_path.hpp"
#include "quorvel/tools/file_io.hpp"
#include "quorvel/tools/native_format.hpp"

namespace quorvel {

namespace {

std::filesystem::path output_path(const ExtractCommand& command, std::uint32_t id, std::string_view extension) {
    return command.output ? *command.output : std::filesystem::path(fmt::format("{:08X}.{}", id, extension));
}

Result<> extract_texture(const ExtractCommand& command, std::uint32_t id, std::span<const std::uint8_t> data, Output& out) {
    const auto format = texture_format(id, data);
    if (!format) return std::unexpected(Error(format.error().message));
    if (*format != jpeg_texture_format) {
        out.print("Texture {:08X} is not a JPEG (Format {}), exporting as .bin\n", id, *format);
        return write_whole_file(output_path(command, id, "bin"), data);
    }
    const auto jpeg = jpeg_of_texture(id, data);
    if (!jpeg) return std::unexpected(Error(jpeg.error().message));
    const auto path = output_path(command, id, "jpg");
    if (auto written = write_whole_file(path, *jpeg); !written) return written;
    out.print("Extracted JPEG texture {:08X} to {}\n", id, quote_path(path));
    return {};
}

Result<> extract_sound(const ExtractCommand& command, std::uint32_t id, std::span<const std::uint8_t> data, Output& out) {
    const auto wave = wave_of_sound(id, data);
    if (!wave) return std::unexpected(Error(wave.error().message));
    const auto path = output_path(command, id, "wav");
    if (auto written = write_whole_file(path, *wave); !written) return written;
    out.print("Extracted WAV audio {:08X} to {}\n", id, quote_path(path));
    return {};
}

}  // namespace

Result<> run_extract(const ExtractCommand& command, Output& out) {
    auto entry = read_command_entry(command);
    if (!entry) return std::unexpected(std::move(entry.error()));
    const auto& [provider, id, data] = *entry;

    const auto prefix = id_prefix(id);
    switch (prefix) {
        case portal_prefix(DatFileType::Texture): return extract_texture(command, id, data, out);
        case portal_prefix(DatFileType::Audio): return extract_sound(command, id, data, out);
        case portal_prefix(DatFileType::Model):
            out.print("Model {:08X} (GraphicsObject) exported as .bin (custom client format)\n", id);
            return write_whole_file(output_path(command, id, "bin"), data);
        default:
            out.print("No extraction specialist for type {:02X}, exporting raw .bin\n", prefix);
            return write_whole_file(output_path(command, id, "bin"), data);
    }
}

namespace {

void declare(CLI::App& sub, ExtractCommand& command) {
    declare_entry_command(sub, command);
}

}  // namespace

constinit const CommandDefinition<ExtractCommand> ExtractCommand::definition{
    "extract", "Extract a file to its native format if possible", "", declare, run_extract};

}  // namespace quorvel
