// The "unpack" subcommand: the entries of a DAT file or of one QVA namespace to [ID].[TYPE] files.
#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "commands/unpack/unpack.hpp"
#include "quorvel/dat/entry_file_name.hpp"
#include "quorvel/dat/utils/atomic_file.hpp"
#include "quorvel/dat/utils/quote_path.hpp"
#include "quorvel/dat/utils/write_all.hpp"
#include "quorvel/tools/arguments.hpp"
#include "quorvel/tools/count_text.hpp"
#include "quorvel/tools/entry_json.hpp"
#include "quorvel/tools/file_io.hpp"
#include "quorvel/tools/json_line.hpp"
#include "quorvel/tools/json_writer.hpp"
#include "quorvel/tools/ordered_work.hpp"
#include "quorvel/tools/progress.hpp"
#include "quorvel/tools/provider.hpp"

namespace quorvel {

namespace {

// Offset order keeps a large input's reads moving front to back.
Result<std::vector<SourceEntry>> entries_to_unpack(const Source& source, const std::optional<ResourceNamespace>& ns,
                                                   const EntrySelection& selection) {
    std::vector<SourceEntry> entries;
    auto walked = source.for_each_entry(
        [&](const SourceEntry& entry) -> DatResult<void> {
            if (selection.selects(entry)) entries.push_back(entry);
            return {};
        },
        {.namespace_ = ns, .order = EntryOrder::Offset});
    if (!walked) return std::unexpected(Error(walked.error()));
    // Two records with one id would name one file twice (an archive's index can hold that).
    std::vector<std::uint32_t> ids;
    ids.reserve(entries.size());
    for (const auto& entry : entries) ids.push_back(entry.id);
    std::sort(ids.begin(), ids.end());
    if (const auto twice = std::adjacent_find(ids.begin(), ids.end()); twice != ids.end())
        return std::unexpected(Error(DatError::duplicate_namespaced_id(std::string(ns ? ns->as_str() : ""), *twice)));
    return entries;
}

// With --force an existing file (or symbolic link) is removed and created afresh, so nothing is
// written through a link; a directory in the way is never removed. A name that leads to the input
// itself is refused even so: replacing it would replace the input.
Result<> make_room(const std::filesystem::path& path, bool force, const std::optional<FileIdentity>& input) {
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(path, ec);
    if (ec || !std::filesystem::exists(status)) return {};
    if (std::filesystem::is_directory(status))
        return std::unexpected(Error(fmt::format("Cannot write {}: a directory of that name exists", quote_path(path))));
    if (input && file_identity(path) == input)
        return std::unexpected(Error(fmt::format("Refusing to write {}: it is the same file as the input", quote_path(path))));
    if (!force)
        return std::unexpected(
            Error(fmt::format("Refusing to overwrite {}; use --force to replace existing files", quote_path(path))));
    return {};
}

// With --convert a texture or sound is written under the name its first bytes decide, so only they are
// read. An entry whose first bytes cannot be read fails when it is written, and writes no file.
Result<> make_room_for(const Source& source, const SourceEntry& entry, const UnpackCommand& command) {
    std::optional<NativeFormat> native;
    if (command.convert) {
        auto format = read_native_format(source, entry);
        if (!format) return {};
        native = *format;
    }
    return make_room(command.outdir / entry_file_name(entry, native), command.force, source.file_identity());
}

// `replace`: an existing file at `path` is removed first.
Result<> replace_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes, bool replace) {
    if (replace) {
        std::error_code ec;
        const auto status = std::filesystem::symlink_status(path, ec);
        if (!ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status))
            std::filesystem::remove(path, ec);
    }
    if (auto written = write_new_file(path, bytes); !written)
        return std::unexpected(std::move(written.error()).context(fmt::format("Failed to write {}", quote_path(path))));
    return {};
}

// What became of one entry, made by a worker and reported in entry order.
struct Unpacked {
    std::uint64_t bytes = 0;
    /// A line for standard error about an entry written raw although asked to convert; empty for none.
    std::string warning;
    /// With --keep-going: why the entry was skipped; empty when it was written.
    std::string problem;
    /// What ends the command.
    std::optional<Error> error;
};

// An entry that cannot be read or converted. With --keep-going its message is reported after the
// entry's name; without, the error ends the command and names the entry the same way.
Unpacked failed(const SourceEntry& entry, Error error, bool keep_going) {
    Unpacked result;
    if (keep_going)
        result.problem = error.messages().front();
    else
        result.error = std::move(error).named(entry_label(entry));
    return result;
}

// `replace` is whether an existing file may stand in the way: --force given and the directory not empty.
Unpacked unpack_entry(const Source& source, const SourceEntry& entry, const UnpackCommand& command, bool replace) {
    auto data = source.read(entry);
    if (!data) return failed(entry, Error(data.error()), command.keep_going);
    Unpacked result;
    std::optional<NativeFile> native;
    if (command.convert) {
        auto converted = native_file(entry.type, entry.id, *data);
        if (converted)
            native = std::move(*converted);
        else if (converted.error().kind == ConversionError::Kind::TooShort)
            result.warning =
                fmt::format("Warning: {}; written raw as {}\n", converted.error().message, entry_file_name(entry));
        else
            return failed(entry, Error(converted.error().message), command.keep_going);
    }
    const std::string name = entry_file_name(entry, native ? std::optional(native->format) : std::nullopt);
    const std::span<const std::uint8_t> bytes = native ? std::span(native->bytes) : std::span(*data);
    if (auto written = replace_file(command.outdir / name, bytes, replace); !written) {
        result.error = std::move(written.error());
        return result;
    }
    result.bytes = bytes.size();
    return result;
}

// Problem and warning lines interrupt the progress line, which the next advance draws again.
void report_line(Progress& progress, std::string_view line) {
    progress.clear();
    (void)write_all(STDERR_FILENO, line);
}

struct Tally {
    std::uint64_t written = 0;
    std::uint64_t failed = 0;
    std::uint64_t bytes = 0;
};

Result<Tally> write_entries(const Source& source, const std::vector<SourceEntry>& entries, const UnpackCommand& command) {
    // Every name is checked before the first write, so a refusal leaves the directory as it was. In an
    // empty directory (the usual case) nothing can be in the way, and a check per file would cost
    // about a tenth of the run.
    std::error_code ec;
    const bool empty = std::filesystem::is_empty(command.outdir, ec) && !ec;
    if (!empty)
        for (const auto& entry : entries)
            if (auto room = make_room_for(source, entry, command); !room) return std::unexpected(std::move(room.error()));

    Progress progress("unpack", entries.size());
    Tally tally;
    std::optional<Error> error;
    std::size_t next = 0;
    const auto take = [&](Unpacked&& done) {
        const SourceEntry& entry = entries[next++];
        if (done.error) {
            error = std::move(done.error);
            return false;
        }
        if (!done.warning.empty()) report_line(progress, done.warning);
        if (!done.problem.empty()) {
            report_line(progress, fmt::format("{}: {}\n", entry_label(entry), done.problem));
            ++tally.failed;
        } else {
            ++tally.written;
            tally.bytes += done.bytes;
        }
        progress.advance(done.bytes);
        return true;
    };
    OrderedWork<std::size_t, Unpacked> workers(command.jobs == 0 ? default_jobs() : command.jobs,
                                               [&](std::size_t i) { return unpack_entry(source, entries[i], command, command.force && !empty); });
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!workers.add(i, take)) break;
    workers.finish(take);
    if (error) return std::unexpected(std::move(*error));
    return tally;
}

Result<> print_summary(const UnpackCommand& command, const Tally& tally, Output& out) {
    if (command.json) {
        auto printed = print_json_line(out, [&](JsonWriter& json) {
            json.begin_object();
            json.key("summary");
            json.boolean(true);
            json.key("entries");
            json.number(tally.written);
            json.key("bytes");
            json.number(tally.bytes);
            json.key("failed");
            json.number(tally.failed);
            json.key("directory");
            json.text(command.outdir.native());
            json.end_object();
        });
        if (!printed) return printed;
    } else if (tally.failed == 0) {
        out.print("Unpacked {} into {}\n", count_of(tally.written, "entry", "entries"), quote_path(command.outdir));
    } else {
        out.print("Unpacked {} into {}; {} failed\n", count_of(tally.written, "entry", "entries"),
                  quote_path(command.outdir), count_of(tally.failed, "entry", "entries"));
    }
    if (tally.failed != 0)
        return std::unexpected(Error(fmt::format("Unpacking failed for {}", count_of(tally.failed, "entry", "entries"))));
    return {};
}

}  // namespace

Result<> run_unpack(const UnpackCommand& command, Output& out) {
    auto provider = Provider::open(command.path);
    if (!provider) return std::unexpected(std::move(provider.error()));
    // The summary names the directory: one that JSON cannot carry fails before anything is written.
    if (command.json)
        if (auto checked = json_string(command.outdir.native()); !checked)
            return std::unexpected(std::move(checked.error()).context("Cannot print the output directory as JSON"));
    const Source& source = provider->source();
    auto ns = provider->whole_input_namespace(command.namespace_label);
    if (!ns) return std::unexpected(std::move(ns.error()));
    auto entries = entries_to_unpack(source, *ns, command.selection);
    if (!entries) return std::unexpected(std::move(entries.error()));

    std::error_code ec;
    std::filesystem::create_directories(command.outdir, ec);
    if (ec)
        return std::unexpected(
            Error(ec.message()).context(fmt::format("Failed to create output directory {}", quote_path(command.outdir))));

    auto tally = write_entries(source, *entries, command);
    if (!tally) return std::unexpected(std::move(tally.error()));
    // The files were written unsynced; one sync of the file system costs far less than one per file.
    if (auto synced = sync_file_system(command.outdir); !synced)
        return std::unexpected(
            Error(synced.error().message()).context(fmt::format("Failed to sync {}", quote_path(command.outdir))));
    return print_summary(command, *tally, out);
}

namespace {

constexpr const char* footer =
    "Each entry becomes the file OUTDIR/ID.TYPE holding its decompressed bytes: ID in eight upper-case\n"
    "hexadecimal digits, TYPE the type code in hexadecimal (the classified type of a DAT entry, the\n"
    "stored type id of a QVA entry), so that qva-pack of OUTDIR packs the same entries again. A QVA\n"
    "archive with several namespaces needs --namespace. Nothing is written when any target file\n"
    "already exists, unless --force is given.\n"
    "--type and --ids choose entries: an entry is written when its type is one of the types given (if\n"
    "any) and its id lies in one of the ranges given (if any). Types are hexadecimal as in the file\n"
    "names (6, 0A, 0x0E); ids are typed as everywhere else, a range as FIRST-LAST, both included.\n"
    "With --convert, textures holding a JPEG stream become ID.jpg and sounds ID.wav, with the bytes\n"
    "extract writes; an entry too short to convert is written raw with a warning on standard error.\n"
    "With --keep-going, an entry that cannot be read, decompressed or converted is reported on\n"
    "standard error as 'ID: problem' ('NAMESPACE:ID: problem' for an archive) and skipped; the exit\n"
    "status is then 1. A file that cannot be written always ends the command. File names and bytes\n"
    "are the same for every number of jobs, and so are the reports, which follow the entries' order.\n"
    "With --json, standard output holds one summary object; reports stay on standard error.\n";

// The message of the error `parse` gives for `piece`; empty when it parses.
template <auto parse>
std::string problem_of(std::string_view piece) {
    const auto parsed = parse(piece);
    return parsed ? std::string() : parsed.error().messages().front();
}

void declare(CLI::App& sub, UnpackCommand& command) {
    add_path(sub, command.path);
    add_positional_path(sub, "OUTDIR", command.outdir, "Directory to write the entry files into; created if missing");
    add_namespace(sub, command.namespace_label);
    add_flag(sub, "-f,--force", command.force, "Replace files that already exist in OUTDIR");
    check(add_list(sub, "--type", "TYPE", "Only entries of these type codes (hexadecimal; repeatable, or a comma list)",
                   [&command](const std::string& piece) { command.selection.types.push_back(*parse_type_code(piece)); }),
          each_piece(problem_of<parse_type_code>));
    check(add_list(sub, "--ids", "FIRST[-LAST]", "Only entries with ids in these ranges (repeatable, or a comma list)",
                   [&command](const std::string& piece) { command.selection.ids.push_back(*parse_id_range(piece)); }),
          each_piece(problem_of<parse_id_range>));
    add_flag(sub, "--convert", command.convert, "Write textures holding a JPEG stream as .jpg and sounds as .wav");
    add_flag(sub, "--keep-going", command.keep_going, "Report an entry that fails and go on with the others");
    add_jobs(sub, command.jobs);
    add_json(sub, command.json);
}

}  // namespace

constinit const CommandDefinition<UnpackCommand> UnpackCommand::definition{
    "unpack", "Write every entry into a directory of [ID].[TYPE] files", footer, declare, run_unpack};

}  // namespace quorvel
