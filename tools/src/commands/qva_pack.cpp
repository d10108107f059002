// The "qva-pack" subcommand: a directory of [ID].[TYPE] files becomes one QVA archive.
#include <optional>

#include "quorvel/dat/archive/directory_pack.hpp"
#include "quorvel/dat/utils/quote_path.hpp"
#include "quorvel/tools/arguments.hpp"
#include "quorvel/tools/commands/qva_pack.hpp"
#include "quorvel/tools/progress.hpp"

namespace quorvel {

// The progress display exists only from the writing callback on. The written callback dereferences
// it, so pack_directory has to report writing before any bytes are written. Skipped names are
// printed as they are found.
Result<> run_qva_pack(const QvaPackCommand& command, Output& out) {
    out.print("Packing files from {} into {}\n", quote_path(command.input), quote_path(command.output));
    std::optional<Progress> progress;
    const PackObserver observer{
        .skipped = [&](std::string_view name) { out.print("Skipping {} (expected format: [ID].[TYPE] in hex)\n", name); },
        .writing = [&](std::uint64_t count) { progress.emplace("qva-pack", count); },
        .written = [&](std::uint64_t bytes) { progress->advance(bytes); },
    };
    // The pack runs here, calling the observer's callbacks as it goes; on success it gives the
    // count of files packed.
    auto packed = pack_directory(command.input, command.output, command.compress, command.jobs, observer);
    // Ending the progress display before either the error return or the success line keeps it from
    // mixing with the text that follows.
    progress.reset();
    if (!packed) return std::unexpected(std::move(packed.error()));
    out.print("Successfully packed {} files into {}\n", *packed, quote_path(command.output));
    return {};
}

namespace {

// --jobs must be positive when given; leaving it out keeps 0, the default.
void declare(CLI::App& sub, QvaPackCommand& command) {
    add_positional_path(sub, "INPUT", command.input, "Input directory containing files named [ID].[TYPE] (hex)");
    add_positional_path(sub, "OUTPUT", command.output, "Output QVA file");
    sub.add_flag("-c,--compress", command.compress, "Enable compression");
    sub.add_option("-j,--jobs", command.jobs, "Threads that compress (default: one per core)")
        ->check(CLI::PositiveNumber)
        ->type_name("N");
}

}  // namespace

// Registers the command name, summary, an empty footer, declare and run_qva_pack under spec.
constinit const CommandSpec<QvaPackCommand> QvaPackCommand::spec{
    "qva-pack", "Pack a directory into an QVA archive", "", declare, run_qva_pack};

}  // namespace quorvel
