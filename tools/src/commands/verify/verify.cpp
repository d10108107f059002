// The "verify" subcommand: the library's checks of every entry, reported as found and counted.
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "commands/verify/verify.hpp"
#include "quorvel/dat/entry_checks.hpp"
#include "quorvel/tools/arguments.hpp"
#include "quorvel/tools/count_text.hpp"
#include "quorvel/tools/entry_json.hpp"
#include "quorvel/tools/json_line.hpp"
#include "quorvel/tools/ordered_work.hpp"
#include "quorvel/tools/progress.hpp"
#include "quorvel/tools/provider.hpp"

namespace quorvel {

namespace {

// Prints each problem as it is handed over, in entry order, and counts for the summary.
class Findings {
public:
    // The progress display is owned here and sized by the number of entries, but it advances by
    // each entry's bytes.
    Findings(Output& out, bool json, std::uint64_t total) : out_(out), json_(json), progress_("verify", total) {}

    /// A problem of the file rather than of an entry ("header").
    Result<> part_problem(std::string_view where, const std::string& problem) { return print(where, nullptr, problem); }

    /// One entry's problems and bytes.
    Result<> entry(const EntryProblems& report) {
        const SourceEntry& entry = report.entry;
        if (!report.problems.empty()) {
            // The location label is built only for an entry that has problems.
            const std::string where = entry_label(entry);
            for (const auto& problem : report.problems)
                if (auto printed = print(where, &entry, problem); !printed) return printed;
        }
        // Counted only after every problem of the entry was printed.
        ++entries;
        bytes += report.bytes;
        progress_.advance(report.bytes);
        return {};
    }

    Result<> summary() {
        // Cleared before any summary output so that the progress display does not mix with it.
        progress_.clear();
        if (json_) {
            auto printed = print_json_line(out_, [&](JsonWriter& json) {
                json.begin_object();
                json.key("summary");
                // The "summary" member marks this line apart from the problem lines, which carry
                // "where" and "problem" instead.
                json.boolean(true);
                json.key("entries");
                json.number(entries);
                json.key("bytes");
                json.number(bytes);
                json.key("problems");
                json.number(problems);
                json.end_object();
            });
            if (!printed) return printed;
        } else {
            out_.print("Checked {}, {}: {}\n", count_of(entries, "entry", "entries"), count_of(bytes, "byte", "bytes"),
                       problems == 0 ? "no problems" : count_of(problems, "problem", "problems"));
        }
        // Fails after the summary is written, so the counts are printed either way.
        if (problems != 0)
            return std::unexpected(
                Error(fmt::format("Verification found {}", count_of(problems, "problem", "problems"))));
        return {};
    }

    std::uint64_t entries = 0;
    std::uint64_t bytes = 0;
    std::uint64_t problems = 0;

private:
    Result<> print(std::string_view where, const SourceEntry* entry, const std::string& problem) {
        // Counted before printing, so a problem whose JSON line fails to print is still counted.
        ++problems;
        if (!json_) {
            out_.print("{}: {}\n", where, problem);
            return {};
        }
        return print_json_line(out_, [&](JsonWriter& json) {
            json.begin_object();
            json.key("where");
            json.text(where);
            // Header problems pass no entry, so only entry problems carry the id members.
            if (entry) write_entry_id_members(json, *entry);
            json.key("problem");
            json.text(problem);
            json.end_object();
        });
    }

    Output& out_;
    bool json_;
    Progress progress_;
};

}  // namespace

Result<> run_verify(const VerifyCommand& command, Output& out) {
    auto provider = Provider::open(command.path);
    if (!provider) return std::unexpected(std::move(provider.error()));

    const Source& source = provider->source();
    Findings findings(out, command.json, source.entry_count());
    // Problems of the file as a whole are reported under "header" before any entry is checked.
    for (const auto& problem : input_problems(source))
        if (auto printed = findings.part_problem("header", problem); !printed) return printed;

    // Holds the first print failure from take, so it is shared by the walk and the code after it.
    Result<> printed;
    // Returning false tells the workers to stop; printed then holds the error that caused it.
    const auto take = [&](std::vector<EntryProblems>&& checked) {
        for (const EntryProblems& report : checked)
            if (!(printed = findings.entry(report))) return false;
        return true;
    };
    // The walk's own checks run on this thread; the workers read and decompress, a batch at a time.
    OrderedWork<CheckBatch, std::vector<EntryProblems>> workers(
        command.jobs == 0 ? default_jobs() : command.jobs,
        [&](CheckBatch&& batch) { return std::move(batch).check(source); }, 1);
    auto walked = for_each_check_batch(source, [&](CheckBatch&& batch) -> DatResult<void> {
        // A refused batch means take failed, and the "stopped" error ends the walk.
        if (!workers.add(std::move(batch), take)) return std::unexpected(DatError::other("stopped"));
        return {};
    });
    // Hands over the batches still in flight, in order, only when every print so far succeeded.
    if (printed) workers.finish(take);
    // A print failure takes precedence over the walk's error, since the walk's "stopped" error
    // follows from it.
    if (!printed) return printed;
    if (!walked) return std::unexpected(Error(walked.error()));
    return findings.summary();
}

namespace {

constexpr const char* footer =
    "A DAT file passes when the header's file size does not exceed the file's length, every entry's\n"
    "declared size fits in the file, its block chain can be read without revisiting a block, and every\n"
    "compressed entry has a size prefix and an LZ stream that decompresses to exactly that many bytes,\n"
    "neither ending early ('decompresses to N bytes, its size prefix declares M') nor holding more\n"
    "('LZ stream holds N more bytes after its declared size of M'; reads stop at the declared size).\n"
    "A QVA archive passes when, for every index record, its namespace is a valid label equal to that\n"
    "of the namespace range holding it, ids ascend without duplicates within a namespace, the stored\n"
    "bytes lie between the header and the namespace metadata, an uncompressed entry's stored size\n"
    "equals its size, and a compressed entry decompresses to exactly its size.\n"
    "Each problem is printed as 'ID: problem' ('NAMESPACE:ID: problem' for an archive), followed by\n"
    "a summary line. The exit status is 1 when any problem was found. The output is the same for\n"
    "every number of jobs. With --json, each problem is one JSON object and the summary another, one\n"
    "per line.\n";

void declare(CLI::App& sub, VerifyCommand& command) {
    add_path(sub, command.path);
    add_jobs(sub, command.jobs);
    add_json(sub, command.json);
}

}  // namespace

constinit const CommandDefinition<VerifyCommand> VerifyCommand::definition{
    "verify", "Read every entry and check the sizes the file records", footer, declare, run_verify};

}  // namespace quorvel
