// The "extract" subcommand: textures holding JPEG streams become .jpg, sounds become RIFF WAVE, the rest raw .bin.
#include <fmt/format.h>

#include "commands/extract/extract.hpp"
#include "quorvel/dat/file_type.hpp"
#include "quorvel/dat/native_form.hpp"
#include "quorvel/dat/utils/quote_path.hpp"
#include "quorvel/tools/output_file.hpp"

namespace quorvel {

namespace {

// The given output or the default name with `extension`, refused when it is the input.
Result<OutputTarget> output_target(const ExtractCommand& command, const Provider& provider, std::uint32_t id,
                                   std::string_view extension) {
    // An explicit output is used as given; otherwise the id as eight hex digits plus the extension
    // names the file. Resolving against the provider's source can fail, and that error is
    // returned.
    return OutputTarget::resolve(
        command.output ? *command.output : std::filesystem::path(fmt::format("{:08X}.{}", id, extension)),
        provider.source());
}

// Writes `data` as a raw .bin after the line `announce` prints.
template <class Announce>
Result<> extract_raw(const ExtractCommand& command, const CommandEntry& entry, Output& out, Announce&& announce) {
    // announce runs only after the target resolves and before the bytes are written; the write's
    // result is the function's result.
    auto target = output_target(command, entry.provider, entry.id, "bin");
    if (!target) return std::unexpected(std::move(target.error()));
    announce(*target);
    return write_output(*target, entry.data, out);
}

Result<> extract_texture(const ExtractCommand& command, const CommandEntry& entry, Output& out) {
    // The format is checked first, so non-JPEG textures go out raw without calling
    // jpeg_of_texture; errors from both calls keep only their message text.
    const auto format = texture_format(entry.id, entry.data);
    if (!format) return std::unexpected(Error(format.error().message));
    if (*format != jpeg_texture_format) {
        return extract_raw(command, entry, out, [&](const OutputTarget& target) {
            target.report(out, "Texture {:08X} is not a JPEG (Format {}), exporting as .bin\n", entry.id, *format);
        });
    }
    const auto jpeg = jpeg_of_texture(entry.id, entry.data);
    if (!jpeg) return std::unexpected(Error(jpeg.error().message));
    // The target is resolved only after the JPEG is obtained, so a malformed texture fails before
    // any output name is chosen.
    auto target = output_target(command, entry.provider, entry.id, "jpg");
    if (!target) return std::unexpected(std::move(target.error()));
    if (auto written = write_output(*target, *jpeg, out); !written) return written;
    // Here the report follows a successful write, whereas the raw paths print their line before
    // writing.
    target->report(out, "Extracted JPEG texture {:08X} to {}\n", entry.id, quote_path(target->path()));
    return {};
}

Result<> extract_sound(const ExtractCommand& command, const CommandEntry& entry, Output& out) {
    // A sound that wave_of_sound rejects fails the command; it is not written raw.
    const auto wave = wave_of_sound(entry.id, entry.data);
    if (!wave) return std::unexpected(Error(wave.error().message));
    auto target = output_target(command, entry.provider, entry.id, "wav");
    if (!target) return std::unexpected(std::move(target.error()));
    if (auto written = write_output(*target, *wave, out); !written) return written;
    target->report(out, "Extracted WAV audio {:08X} to {}\n", entry.id, quote_path(target->path()));
    return {};
}

}  // namespace

Result<> run_extract(const ExtractCommand& command, Output& out) {
    auto entry = read_command_entry(command);
    if (!entry) return std::unexpected(std::move(entry.error()));
    const std::uint32_t id = entry->id;
    // The form is chosen by the id's prefix alone; the entry's bytes play no part in the choice.
    const auto prefix = id_prefix(id);
    switch (prefix) {
        case portal_prefix(DatFileType::Texture): return extract_texture(command, *entry, out);
        case portal_prefix(DatFileType::Audio): return extract_sound(command, *entry, out);
        // Models and every unlisted prefix share extract_raw and differ only in the line they
        // report.
        case portal_prefix(DatFileType::Model):
            return extract_raw(command, *entry, out, [&](const OutputTarget& target) {
                target.report(out, "Model {:08X} (GraphicsObject) exported as .bin (custom client format)\n", id);
            });
        default:
            return extract_raw(command, *entry, out, [&](const OutputTarget& target) {
                target.report(out, "No extraction specialist for type {:02X}, exporting raw .bin\n", prefix);
            });
    }
}

namespace {

void declare(CLI::App& sub, ExtractCommand& command) {
    // The options come from declare_entry_command, the same set that export declares.
    declare_entry_command(sub, command);
}

}  // namespace

constinit const CommandDefinition<ExtractCommand> ExtractCommand::definition{
    "extract", "Extract a file to its native format if possible", "", declare, run_extract};

}  // namespace quorvel
