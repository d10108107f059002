// The "verify" subcommand: reads and decompresses every entry and checks each size the format records.

#include <algorithm>
#include <span>
#include <utility>

#include <fmt/format.h>

#include "commands/verify/verify.hpp"
#include "quorvel/dat/utils/lrs.hpp"
#include "quorvel/dat/utils/quote_path.hpp"
#include "quorvel/tools/arguments.hpp"
#include "quorvel/tools/count_text.hpp"
#include "quorvel/tools/entry_json.hpp"
#include "quorvel/tools/json_line.hpp"
#include "quorvel/tools/ordered_work.hpp"
#include "quorvel/tools/progress.hpp"
#include "quorvel/tools/provider.hpp"

namespace quorvel {

namespace {

// What the checks found about one entry; the problems are texts without the entry's name.
struct EntryReport {
    SourceEntry entry;
    std::vector<std::string> problems;
    std::uint64_t bytes = 0;

    template <class... Args>
    void problem(fmt::format_string<Args...> format, Args&&... args) {
        problems.push_back(fmt::format(format, std::forward<Args>(args)...));
    }
};

// Prints each problem as it is handed over, in entry order, and counts for the summary.
class Findings {
public:
    Findings(Output& out, bool json, std::uint64_t total) : out_(out), json_(json), progress_("verify", total) {}

    /// A problem of the file rather than of an entry ("header").
    Result<> part_problem(std::string_view where, const std::string& problem) { return print(where, nullptr, problem); }

    /// One entry's problems and bytes.
    Result<> entry(const EntryReport& report) {
        const SourceEntry& entry = report.entry;
        if (!report.problems.empty()) {
            const std::string where = entry_label(entry);
            for (const auto& problem : report.problems)
                if (auto printed = print(where, &entry, problem); !printed) return printed;
        }
        ++entries;
        bytes += report.bytes;
        progress_.advance(report.bytes);
        return {};
    }

    Result<> summary() {
        progress_.clear();
        if (json_) {
            auto printed = print_json_line(out_, [&](JsonWriter& json) {
                json.begin_object();
                json.key("summary");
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
        ++problems;
        if (!json_) {
            out_.print("{}: {}\n", where, problem);
            return {};
        }
        return print_json_line(out_, [&](JsonWriter& json) {
            json.begin_object();
            json.key("where");
            json.text(where);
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

unsigned jobs_of(const VerifyCommand& command) { return command.jobs == 0 ? default_jobs() : command.jobs; }

// Checks run by the workers; the ordering thread prints what they found.
void check_dat_entry(const Source& source, EntryReport& report) {
    const SourceEntry& entry = report.entry;
    const std::uint64_t file_length = source.dat()->file_length();
    if (entry.stored_size > file_length) {
        report.problem("declared size of {} bytes exceeds the file's length of {} bytes", entry.stored_size, file_length);
        return;
    }
    auto stored = source.read_stored(entry);
    if (!stored) {
        report.problem("block chain at offset 0x{:08X} cannot be read: {}", entry.offset, stored.error().message());
        return;
    }
    report.bytes = stored->size();
    if (!entry.compressed) return;
    if (stored->size() < 4) {
        report.problem("compressed entry of {} bytes lacks its 4-byte size prefix", stored->size());
        report.bytes = 0;
        return;
    }
    const auto declared = load_le<std::uint32_t>(stored->data());
    // Reads stop at the declared size, so a stream that goes on past it reads as a whole entry.
    const LrsStream stream = decode_lrs_stream(*stored);
    if (stream.length > declared)
        report.problem("LZ stream holds {} more bytes after its declared size of {}", stream.length - declared,
                       declared);
    else if (stream.bytes.size() != declared)
        report.problem("decompresses to {} bytes, its size prefix declares {}", stream.bytes.size(), declared);
    report.bytes = stream.bytes.size();
}

Result<> verify_dat(const Source& source, const VerifyCommand& command, Findings& findings) {
    const DatDatabase& database = *source.dat();
    const DatHeader& header = database.header();
    if (header.file_size > database.file_length())
        if (auto printed = findings.part_problem(
                "header", fmt::format("file size of {} bytes exceeds the file's length of {} bytes", header.file_size,
                                      database.file_length()));
            !printed)
            return printed;

    Result<> printed;
    const auto take = [&](EntryReport&& report) { return (printed = findings.entry(report)).has_value(); };
    OrderedWork<SourceEntry, EntryReport> workers(jobs_of(command), [&](const SourceEntry& entry) {
        EntryReport report{entry, {}, 0};
        check_dat_entry(source, report);
        return report;
    });
    // Offset order reads a large file front to back. The visitor stops the walk only when printing
    // failed, and a DAT walk fails in no other way.
    (void)source.for_each_entry(
        [&](const SourceEntry& entry) -> DatResult<void> {
            if (!workers.add(entry, take)) return std::unexpected(DatError::other("stopped"));
            return {};
        },
        {.order = EntryOrder::Offset});
    workers.finish(take);
    return printed;
}

struct PayloadArea {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;

    bool holds(const SourceEntry& entry) const {
        return entry.offset >= begin && entry.offset <= end && entry.stored_size <= end - entry.offset;
    }
};

// Consecutive index records whose stored bytes lie close together in the file, fetched with one read
// and checked by one worker: a read per entry cost more than checking it. A record whose stored range
// lies outside the payload area has its problem noted already and is not read.
class Run {
public:
    /// Whether `entry` may join; one outside the payload area always may, as it adds nothing to read.
    bool admits(const SourceEntry& entry, bool in_area) const {
        if (reports_.size() >= max_entries) return false;
        if (!in_area || !reading_) return true;
        return entry.offset >= offset_ && entry.offset + entry.stored_size - offset_ <= max_bytes;
    }

    void add(EntryReport&& report, bool in_area) {
        const SourceEntry& entry = report.entry;
        if (in_area && !reading_) {
            reading_ = true;
            offset_ = entry.offset;
        }
        if (in_area) length_ = std::max(length_, entry.offset + entry.stored_size - offset_);
        reports_.push_back(std::move(report));
    }

    bool empty() const { return reports_.empty(); }

    /// Checks the stored bytes of each entry in the payload area and hands back every report.
    std::vector<EntryReport> check(const Source& source) && {
        if (!reading_) return std::move(reports_);
        const auto bytes = source.qva()->read_range(offset_, length_);
        for (EntryReport& report : reports_) {
            const SourceEntry& entry = report.entry;
            if (!covers(entry)) continue;
            if (bytes) {
                check_stored(source, std::span(*bytes).subspan(entry.offset - offset_, entry.stored_size), report);
                continue;
            }
            // Each entry is read again alone, so that its problem names what failed for it.
            auto stored = source.read_stored(entry);
            if (!stored)
                report.problem("stored bytes cannot be read: {}", stored.error().message());
            else
                check_stored(source, *stored, report);
        }
        return std::move(reports_);
    }

private:
    static constexpr std::uint64_t max_bytes = 512 * 1024;
    static constexpr std::size_t max_entries = 2048;

    bool covers(const SourceEntry& entry) const {
        return reading_ && entry.offset >= offset_ && entry.offset - offset_ <= length_ &&
               entry.stored_size <= length_ - (entry.offset - offset_);
    }

    static void check_stored(const Source& source, std::span<const std::uint8_t> stored, EntryReport& report) {
        const SourceEntry& entry = report.entry;
        if (!entry.compressed) {
            report.bytes = stored.size();
            return;
        }
        const auto dictionary = source.qva()->dictionary_for(Source::qva_record(entry), stored);
        if (!dictionary) {
            report.problem("dictionary cannot be used: {}", dictionary.error().message());
            return;
        }
        const auto data = decompress_zstd(stored, entry.size, *dictionary);
        if (!data) {
            report.problem("zstd frame does not decompress within its recorded size of {} bytes", entry.size);
            return;
        }
        if (data->size() != entry.size)
            report.problem("decompresses to {} bytes, the index records {}", data->size(), entry.size);
        report.bytes = data->size();
    }

    std::vector<EntryReport> reports_;
    bool reading_ = false;     // some entry lies in the payload area
    std::uint64_t offset_ = 0;  // where the read begins
    std::uint64_t length_ = 0;  // up to the end of the furthest stored range
};

// What each record states, checked on the walking thread: these checks are cheap and depend on the
// record before.
void check_record(const QvaEntry& record, const NamespaceSpan& span, std::optional<std::uint32_t> previous_id,
                  PayloadArea area, EntryReport& report) {
    // A record stating its range's namespace, a valid one, needs no closer look.
    if (!span.namespace_.has_bytes(record.namespace_)) {
        if (auto ns = record.namespace_id(); !ns)
            report.problem("stored namespace is not valid: {}", ns.error().message());
        else
            report.problem("stored namespace {} differs from its index range's {}", quote_text(ns->as_str()),
                           quote_text(span.namespace_.as_str()));
    }
    // Lookups search each namespace's range by binary search, which needs ascending ids.
    if (previous_id && record.file_id == *previous_id)
        report.problem("id occurs more than once in the namespace");
    else if (previous_id && record.file_id < *previous_id)
        report.problem("id is out of order after {:08X}", *previous_id);
    const SourceEntry& entry = report.entry;
    if (!area.holds(entry))
        report.problem("stored range of {} bytes at offset {} lies outside the payload area {}..{}", entry.stored_size,
                       entry.offset, area.begin, area.end);
    else if (!entry.compressed && entry.size != entry.stored_size)
        report.problem("uncompressed entry stores {} bytes but records a size of {}", entry.stored_size, entry.size);
}

// The index is walked record by record rather than through the entry walk: the checks are about what
// each record states, namespace bytes included, against the index range that holds it. The workers
// read and decompress, a run of entries at a time.
Result<> verify_qva(const Source& source, const VerifyCommand& command, Findings& findings) {
    const QvaReader& reader = *source.qva();
    const QvaHeader& header = reader.header();
    // The writer puts every payload between the header and the namespace metadata; the reader
    // checked at open that the metadata starts after the header.
    const PayloadArea area{QvaHeader::record_size, header.index_offset - header.metadata_size};

    Result<> printed;
    const auto take = [&](std::vector<EntryReport>&& reports) {
        for (const EntryReport& report : reports)
            if (!(printed = findings.entry(report))) return false;
        return true;
    };
    OrderedWork<Run, std::vector<EntryReport>> workers(
        jobs_of(command), [&](Run&& run) { return std::move(run).check(source); }, 1);
    Run run;
    for (const NamespaceSpan& span : reader.spans()) {
        std::optional<std::uint32_t> previous_id;
        auto walked = for_each_span_entry(reader, span, [&](const QvaEntry& record) -> DatResult<void> {
            EntryReport report{Source::entry_of(record, span.namespace_), {}, 0};
            check_record(record, span, previous_id, area, report);
            previous_id = record.file_id;
            const bool in_area = area.holds(report.entry);
            if (!run.admits(report.entry, in_area) && !workers.add(std::exchange(run, {}), take))
                return std::unexpected(DatError::other("stopped"));
            run.add(std::move(report), in_area);
            return {};
        });
        if (!printed) return printed;
        if (!walked) {
            // The entries checked so far are reported before the error that ends the walk.
            if (!run.empty()) workers.add(std::move(run), take);
            workers.finish(take);
            if (!printed) return printed;
            return std::unexpected(Error(walked.error()));
        }
    }
    if (!run.empty()) workers.add(std::move(run), take);
    workers.finish(take);
    return printed;
}

}  // namespace

Result<> run_verify(const VerifyCommand& command, Output& out) {
    auto provider = Provider::open(command.path);
    if (!provider) return std::unexpected(std::move(provider.error()));

    const Source& source = provider->source();
    Findings findings(out, command.json, source.entry_count());
    auto verified = source.kind() == SourceKind::Dat ? verify_dat(source, command, findings)
                                                     : verify_qva(source, command, findings);
    if (!verified) return verified;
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
