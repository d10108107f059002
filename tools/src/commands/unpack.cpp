// The "unpack" subcommand: every entry of a DAT file or of one QVA namespace to an [ID].[TYPE] file.
#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "quorvel/dat/utils/atomic_file.hpp"
#include "quorvel/tools/arguments.hpp"
#include "quorvel/tools/commands/unpack.hpp"
#include "quorvel/tools/file_io.hpp"
#include "quorvel/tools/progress.hpp"
#include "quorvel/tools/provider.hpp"
#include "quorvel/dat/utils/quote_path.hpp"

namespace quorvel {

namespace {

std::string entry_file_name(const SourceEntry& entry) { return fmt::format("{:08X}.{:X}", entry.id, entry.type); }

// Offset order keeps a large input's reads moving front to back.
Result<std::vector<SourceEntry>> entries_to_unpack(const Source& source, const std::optional<ResourceNamespace>& ns) {
    std::vector<SourceEntry> entries;
    auto walked = source.for_each_entry(
        [&](const SourceEntry& entry) -> DatResult<void> {
            entries.push_back(entry);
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
// written through a link; a directory in the way is never removed.
Result<> make_room(const std::filesystem::path& path, bool force) {
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(path, ec);
    if (ec || !std::filesystem::exists(status)) return {};
    if (std::filesystem::is_directory(status))
        return std::unexpected(Error(fmt::format("Cannot write {}: a directory of that name exists", quote_path(path))));
    if (!force)
        return std::unexpected(
            Error(fmt::format("Refusing to overwrite {}; use --force to replace existing files", quote_path(path))));
    return {};
}

Result<> replace_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes, bool force) {
    if (force) {
        std::error_code ec;
        const auto status = std::filesystem::symlink_status(path, ec);
        if (!ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status))
            std::filesystem::remove(path, ec);
    }
    if (auto written = write_new_file(path, bytes); !written)
        return std::unexpected(std::move(written.error()).context(fmt::format("Failed to write {}", quote_path(path))));
    return {};
}

Result<std::uint64_t> write_entries(const Source& source, const std::vector<SourceEntry>& entries,
                                    const UnpackCommand& command) {
    // Every name is checked before the first write, so a refusal leaves the directory as it was.
    for (const auto& entry : entries)
        if (auto room = make_room(command.outdir / entry_file_name(entry), command.force); !room)
            return std::unexpected(std::move(room.error()));

    Progress progress("unpack", entries.size());
    for (const auto& entry : entries) {
        auto data = source.read(entry);
        if (!data) return std::unexpected(Error(data.error()));
        const auto path = command.outdir / entry_file_name(entry);
        if (auto written = replace_file(path, *data, command.force); !written)
            return std::unexpected(std::move(written.error()));
        progress.advance(data->size());
    }
    return entries.size();
}

}  // namespace

Result<> run_unpack(const UnpackCommand& command, Output& out) {
    auto provider = Provider::open(command.path);
    if (!provider) return std::unexpected(std::move(provider.error()));
    const Source& source = provider->source();
    auto ns = provider->whole_input_namespace(command.namespace_label);
    if (!ns) return std::unexpected(std::move(ns.error()));
    auto entries = entries_to_unpack(source, *ns);
    if (!entries) return std::unexpected(std::move(entries.error()));

    std::error_code ec;
    std::filesystem::create_directories(command.outdir, ec);
    if (ec)
        return std::unexpected(
            Error(ec.message()).context(fmt::format("Failed to create output directory {}", quote_path(command.outdir))));

    auto written = write_entries(source, *entries, command);
    if (!written) return std::unexpected(std::move(written.error()));
    // The files were written unsynced; one sync of the file system costs far less than one per file.
    if (auto synced = sync_file_system(command.outdir); !synced)
        return std::unexpected(
            Error(synced.error().message()).context(fmt::format("Failed to sync {}", quote_path(command.outdir))));
    out.print("Unpacked {} entries into {}\n", *written, quote_path(command.outdir));
    return {};
}

namespace {

constexpr const char* footer =
    "Each entry becomes the file OUTDIR/ID.TYPE holding its decompressed bytes: ID in eight upper-case\n"
    "hexadecimal digits, TYPE the type code in hexadecimal (the classified type of a DAT entry, the\n"
    "stored type id of a QVA entry), so that qva-pack of OUTDIR packs the same entries again. A QVA\n"
    "archive with several namespaces needs --namespace. Nothing is written when any target file\n"
    "already exists, unless --force is given.\n";

void declare(CLI::App& sub, UnpackCommand& command) {
    add_path(sub, command.path);
    add_positional_path(sub, "OUTDIR", command.outdir, "Directory to write the entry files into; created if missing");
    add_namespace(sub, command.namespace_label);
    sub.add_flag("-f,--force", command.force, "Replace files that already exist in OUTDIR");
}

}  // namespace

constinit const CommandSpec<UnpackCommand> UnpackCommand::spec{
    "unpack", "Write every entry into a directory of [ID].[TYPE] files", footer, declare, run_unpack};

}  // namespace quorvel
