// The "qva-pack" subcommand: a directory of [ID].[TYPE] files becomes one QVA archive.
#include <optional>

#include "commands/qva_pack/qva_pack.hpp"
#include "quorvel/dat/archive/directory_pack.hpp"
#include "quorvel/dat/utils/quote_path.hpp"
#include "quorvel/tools/arguments.hpp"
#include "quorvel/tools/progress.hpp"

namespace quorvel {

// Packing options go to pack_directory as one PackOptions. The progress display appears only once
// writing reports the count, and written relies on that having happened.
Result<> run_qva_pack(const QvaPackCommand& command, Output& out) {
    out.print("Packing files from {} into {}\n", quote_path(command.input), quote_path(command.output));
    std::optional<Progress> progress;
    const PackObserver observer{
        .skipped = [&](std::string_view name) { out.print("Skipping {} (expected format: [ID].[TYPE] in hex)\n", name); },
        .writing = [&](std::uint64_t count) { progress.emplace("qva-pack", count); },
        .written = [&](std::uint64_t bytes) { progress->advance(bytes); },
    };
    // An absent namespace_label lets pack_directory choose it from the output's file name, as the
    // footer describes.
    const PackOptions options{.compress = command.compress,
                              .dictionaries = command.dictionaries,
                              .jobs = command.jobs,
                              .namespace_label = command.namespace_label};
    // pack_directory calls the observer while it packs and gives the number of files packed on
    // success.
    auto packed = pack_directory(command.input, command.output, options, observer);
    // The progress display ends before either outcome is printed, so its output is finished first.
    progress.reset();
    if (!packed) return std::unexpected(std::move(packed.error()));
    out.print("Successfully packed {} files into {}\n", *packed, quote_path(command.output));
    return {};
}

namespace {

// The two paths are positional, input directory first. The other options fill their matching
// QvaPackCommand fields.
void declare(CLI::App& sub, QvaPackCommand& command) {
    add_positional_path(sub, "INPUT", command.input, "Input directory containing files named [ID].[TYPE] (hex)");
    add_positional_path(sub, "OUTPUT", command.output, "Output QVA file");
    CLI::Option* compress = add_flag(sub, "-c,--compress", command.compress, "Enable compression");
    // needs() ties --dict to the -c option returned just above, so --dict without -c is rejected
    // while parsing the arguments.
    needs(add_flag(sub, "--dict", command.dictionaries,
                   "Train a zstd dictionary per type id and compress that type's entries against it (needs -c)"),
          compress);
    add_jobs(sub, command.jobs, "Threads that compress (default: one per core)");
    add_namespace(sub, command.namespace_label, "File the entries under this namespace label [default: from OUTPUT's name]");
}

}  // namespace

// The footer states the output rules users rely on: which archive version results, that output is
// deterministic, and how the namespace is chosen. It must change along with pack_directory.
constexpr const char* footer =
    "With --dict, a dictionary is trained for each type id with enough entries and kept where it\n"
    "saves more than its own size; the archive is then version 3 (dictionaries and a compressed\n"
    "index), otherwise version 2. The same files always give the same archive.\n"
    "The entries are filed under --namespace, or else under eor/cell when the output's file name\n"
    "(without its extension, letters in any case) contains \"cell\", and eor/portal otherwise.\n";

// Ties the command's name, summary, footer, argument declaration and run_qva_pack together for the
// tool's dispatcher.
constinit const CommandDefinition<QvaPackCommand> QvaPackCommand::definition{
    "qva-pack", "Pack a directory into an QVA archive", footer, declare, run_qva_pack};

}  // namespace quorvel
