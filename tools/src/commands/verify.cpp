// The "verify" subcommand: reads and decompresses every entry and checks each size the format records.

#include <fmt/format.h>

#include "quorvel/dat/utils/lrs.hpp"
#include "quorvel/tools/arguments.hpp"
#include "quorvel/tools/commands/verify.hpp"
#include "quorvel/tools/progress.hpp"
#include "quorvel/tools/provider.hpp"
#include "quorvel/dat/utils/quote_path.hpp"

namespace quorvel {

namespace {

// Picks the singular word only when n is exactly 1, so 0 gives "0 entries", 1 gives "1 entry" and
// 2 gives "2 entries".
std::string count_of(std::uint64_t n, std::string_view one, std::string_view many) {
    return fmt::format("{} {}", n, n == 1 ? one : many);
}

// Problem lines go to standard output as they are found; the counts feed the summary.
class Findings {
public:
    // Keeps a reference to the output, so the Output must outlive the Findings.
    explicit Findings(Output& out) : out_(out) {}

    template <class... Args>
    void problem(std::string_view where, fmt::format_string<Args...> format, Args&&... args) {
        // The message is formatted first and then prefixed with the location, so a where of
        // "0000ABCD" prints "0000ABCD: declared size of ...". Every call counts exactly one
        // problem, whatever the message says.
        out_.print("{}: {}\n", where, fmt::format(format, std::forward<Args>(args)...));
        ++problems;
    }

    // Counts every entry visited, including those whose checks stopped early.
    std::uint64_t entries = 0;
    // Sums the sizes returned by the entry checks: decompressed size for compressed entries,
    // stored size otherwise, and nothing for an entry whose checks stopped.
    std::uint64_t bytes = 0;
    std::uint64_t problems = 0;

private:
    Output& out_;
};

// The entry's bytes after decompression, or nothing when a problem stopped the checks.
std::optional<std::uint64_t> check_dat_entry(const Source& source, const SourceEntry& entry, std::string_view where,
                                             Findings& findings) {
    const std::uint64_t file_length = source.dat()->file_length();
    // The declared size is compared with the file's length before any read, so an entry that
    // cannot fit is reported without following its block chain and adds no bytes to the total.
    if (entry.stored_size > file_length) {
        findings.problem(where, "declared size of {} bytes exceeds the file's length of {} bytes", entry.stored_size,
                         file_length);
        return std::nullopt;
    }
    auto stored = source.read_stored(entry);
    if (!stored) {
        findings.problem(where, "block chain at offset 0x{:08X} cannot be read: {}", entry.offset,
                         stored.error().message());
        return std::nullopt;
    }
    // An uncompressed entry has nothing more to check once its stored bytes are read, and its size
    // is the stored size.
    if (!entry.compressed) return stored->size();
    // The size prefix is a 4-byte little-endian count read from the start of the stored bytes, so
    // fewer than 4 bytes cannot hold it.
    if (stored->size() < 4) {
        findings.problem(where, "compressed entry of {} bytes lacks its 4-byte size prefix", stored->size());
        return std::nullopt;
    }
    const auto declared = load_le<std::uint32_t>(stored->data());
    // The decoder stops at the declared size, so a damaged stream shows as a shorter result.
    const auto data = decompress_lrs(*stored);
    // A mismatch is counted but the decoded size is still returned, so with a prefix of 100 and a
    // decode of 60 bytes the entry yields one problem and adds 60 bytes to the total.
    if (data.size() != declared)
        findings.problem(where, "decompresses to {} bytes, its size prefix declares {}", data.size(), declared);
    return data.size();
}

void verify_dat(const Source& source, Findings& findings) {
    const DatDatabase& database = *source.dat();
    const DatHeader& header = database.header();
    // The header check is independent of the entries: it is reported under "header" and the entry
    // walk runs either way.
    if (header.file_size > database.file_length())
        findings.problem("header", "file size of {} bytes exceeds the file's length of {} bytes", header.file_size,
                         database.file_length());

    // Progress is sized in entries but advanced by bytes per entry.
    Progress progress("verify", source.entry_count());
    // Offset order reads a large file front to back. The visitor never stops the walk, and a DAT
    // walk fails in no other way.
    (void)source.for_each_entry(
        [&](const SourceEntry& entry) -> DatResult<void> {
            const auto bytes = check_dat_entry(source, entry, fmt::format("{:08X}", entry.id), findings);
            ++findings.entries;
            // value_or(0) lets an entry whose checks stopped still count as an entry while adding
            // no bytes.
            findings.bytes += bytes.value_or(0);
            progress.advance(bytes.value_or(0));
            return {};
        },
        {.order = EntryOrder::Offset});
}

// The span of the file where stored payloads may lie, from begin up to end.
struct PayloadArea {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
};

std::optional<std::uint64_t> check_qva_entry(const Source& source, const SourceEntry& entry, PayloadArea area,
                                             std::string_view where, Findings& findings) {
    // The offset is bounded first so that end - offset cannot underflow, and the size is compared
    // with the room left rather than adding offset and size, which could overflow. With an area of
    // 64..1000, offset 900 and 150 stored bytes, 150 exceeds the 100 bytes left and the entry is
    // reported.
    if (entry.offset < area.begin || entry.offset > area.end || entry.stored_size > area.end - entry.offset) {
        findings.problem(where, "stored range of {} bytes at offset {} lies outside the payload area {}..{}",
                         entry.stored_size, entry.offset, area.begin, area.end);
        return std::nullopt;
    }
    // This mismatch is recorded but does not stop the checks: the stored bytes are still read and
    // counted.
    if (!entry.compressed && entry.size != entry.stored_size)
        findings.problem(where, "uncompressed entry stores {} bytes but records a size of {}", entry.stored_size,
                         entry.size);

    auto stored = source.read_stored(entry);
    if (!stored) {
        findings.problem(where, "stored bytes cannot be read: {}", stored.error().message());
        return std::nullopt;
    }
    if (!entry.compressed) return stored->size();

    // The recorded size bounds the decompression; a frame that cannot be decoded within it gives
    // no data, and the entry adds no bytes.
    const auto data = decompress_zstd(*stored, entry.size);
    if (!data) {
        findings.problem(where, "zstd frame does not decompress within its recorded size of {} bytes", entry.size);
        return std::nullopt;
    }
    // As in the DAT check, a short result is reported but its size is still counted.
    if (data->size() != entry.size)
        findings.problem(where, "decompresses to {} bytes, the index records {}", data->size(), entry.size);
    return data->size();
}

// The index is walked record by record rather than through the entry walk: these checks are about
// what each record states, namespace bytes included, against the index range that holds it.
Result<> verify_qva(const Source& source, Findings& findings) {
    const QvaReader& reader = *source.qva();
    const QvaHeader& header = reader.header();
    // The writer puts every payload between the header and the namespace metadata; the reader
    // checked at open that the metadata starts after the header.
    const PayloadArea area{QvaHeader::record_size, header.index_offset - header.metadata_size};

    Progress progress("verify", header.entry_count);
    for (const NamespaceSpan& span : reader.spans()) {
        const std::string_view label = span.namespace_.as_str();
        // Reset for each span, so the order and duplicate checks compare ids only within one
        // namespace.
        std::optional<std::uint32_t> previous_id;
        auto walked = for_each_span_entry(reader, span, [&](const QvaEntry& entry) -> DatResult<void> {
            const std::string where = fmt::format("{}:{:08X}", label, entry.file_id);
            if (auto ns = entry.namespace_id(); !ns)
                findings.problem(where, "stored namespace is not valid: {}", ns.error().message());
            else if (*ns != span.namespace_)
                findings.problem(where, "stored namespace {} differs from its index range's {}",
                                 quote_text(ns->as_str()), quote_text(label));
            // Lookups search each namespace's range by binary search, which needs ascending ids.
            if (previous_id && entry.file_id == *previous_id)
                findings.problem(where, "id occurs more than once in the namespace");
            else if (previous_id && entry.file_id < *previous_id)
                findings.problem(where, "id is out of order after {:08X}", *previous_id);
            // Updated even after a reported problem, so each record is compared with the one just
            // before it: ids 5, 3, 4 report 3 as out of order but accept 4.
            previous_id = entry.file_id;

            // The record is turned into a source entry under its range's namespace, not the
            // namespace it stores, so the byte checks run even when the stored namespace was
            // reported as invalid.
            const auto bytes = check_qva_entry(source, Source::entry_of(entry, span.namespace_), area, where, findings);
            ++findings.entries;
            findings.bytes += bytes.value_or(0);
            progress.advance(bytes.value_or(0));
            return {};
        });
        // The visitor itself never fails, so an error here comes from walking the index; it ends
        // the command without the summary line.
        if (!walked) return std::unexpected(Error(walked.error()));
    }
    return {};
}

}  // namespace

Result<> run_verify(const VerifyCommand& command, Output& out) {
    auto provider = Provider::open(command.path);
    if (!provider) return std::unexpected(std::move(provider.error()));

    const Source& source = provider->source();
    Findings findings(out);
    // Any source that is not a DAT file is verified as a QVA archive.
    if (source.kind() == SourceKind::Dat) {
        verify_dat(source, findings);
    } else if (auto verified = verify_qva(source, findings); !verified) {
        return verified;
    }

    // Built once and used both in the summary line and in the failure message.
    const std::string problems = count_of(findings.problems, "problem", "problems");
    out.print("Checked {}, {}: {}\n", count_of(findings.entries, "entry", "entries"),
              count_of(findings.bytes, "byte", "bytes"), findings.problems == 0 ? "no problems" : problems);
    // The summary is printed before this failure, so the counts appear even when the command
    // fails.
    if (findings.problems != 0) return std::unexpected(Error(fmt::format("Verification found {}", problems)));
    return {};
}

namespace {

// Help text shown after the subcommand's options.
constexpr const char* footer =
    "A DAT file passes when the header's file size does not exceed the file's length, every entry's\n"
    "declared size fits in the file, its block chain can be read, and every compressed entry has a\n"
    "size prefix and decompresses to exactly that many bytes.\n"
    "A QVA archive passes when, for every index record, its namespace is a valid label equal to that\n"
    "of the namespace range holding it, ids ascend without duplicates within a namespace, the stored\n"
    "bytes lie between the header and the namespace metadata, an uncompressed entry's stored size\n"
    "equals its size, and a compressed entry decompresses to exactly its size.\n"
    "Each problem is printed as 'ID: problem' ('NAMESPACE:ID: problem' for an archive), followed by\n"
    "a summary line. The exit status is 1 when any problem was found.\n";

void declare(CLI::App& sub, VerifyCommand& command) {
    add_path(sub, command.path);
}

}  // namespace

// Registers the subcommand's name, description, help footer, option declarations and handler.
constinit const CommandSpec<VerifyCommand> VerifyCommand::spec{
    "verify", "Read every entry and check the sizes the file records", footer, declare, run_verify};

}  // namespace quorvel
