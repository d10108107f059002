// The "diff" subcommand: both inputs' entries merged by id, compared on worker threads, printed in id order.
#include <fmt/format.h>

#include "quorvel/tools/arguments.hpp"
#include "quorvel/tools/commands/diff.hpp"
#include "quorvel/tools/entry_diff.hpp"
#include "quorvel/tools/entry_feed.hpp"
#include "quorvel/tools/json_writer.hpp"
#include "quorvel/tools/ordered_work.hpp"
#include "quorvel/tools/progress.hpp"
#include "quorvel/tools/provider.hpp"
#include "quorvel/tools/type_label.hpp"

namespace quorvel {

namespace {

// A worker's result keeps its pair, so take can name the entry's id even when the comparison
// failed.
struct Compared {
    EntryPair pair;
    Result<EntryDifference> difference;
};

// Tallies are touched only by take; unchanged entries are counted although they produce no line.
struct Counts {
    std::uint64_t added = 0;
    std::uint64_t removed = 0;
    std::uint64_t changed = 0;
    std::uint64_t unchanged = 0;

    void count(EntryChange change) {
        switch (change) {
            case EntryChange::Added: ++added; return;
            case EntryChange::Removed: ++removed; return;
            case EntryChange::Changed: ++changed; return;
            case EntryChange::Unchanged: ++unchanged; return;
        }
    }
    // Unchanged entries are not a difference, so --exit-code reacts only to added, removed or
    // changed ones.
    bool differ() const { return added + removed + changed != 0; }
};

// Ids print as eight uppercase hex digits: 0x1A2B gives 00001A2B. Added dereferences only
// new_entry and Removed only old_entry, so each assumes that side is set. Unchanged appends
// nothing, which leaves the line empty.
void append_text_line(std::string& line, const EntryPair& pair, const EntryDifference& difference) {
    const auto id = pair.id();
    switch (difference.change) {
        case EntryChange::Added:
            fmt::format_to(std::back_inserter(line), "+ {:08X} {} {}\n", id, format_type_label(pair.new_entry->type),
                           difference.new_size);
            return;
        case EntryChange::Removed:
            fmt::format_to(std::back_inserter(line), "- {:08X} {} {}\n", id, format_type_label(pair.old_entry->type),
                           difference.old_size);
            return;
        case EntryChange::Changed: {
            const auto old_type = pair.old_entry->type;
            const auto new_type = pair.new_entry->type;
            // The type appears once when both sides agree, else as OLD -> NEW.
            const std::string types = old_type == new_type ? format_type_label(old_type)
                                                           : format_type_label(old_type) + " -> " + format_type_label(new_type);
            fmt::format_to(std::back_inserter(line), "M {:08X} {} {} -> {}\n", id, types, difference.old_size,
                           difference.new_size);
            return;
        }
        case EntryChange::Unchanged: return;
    }
}

// Writes "NAME": {type, typeLabel, size}, with the size the comparison measured for that side.
void write_side(JsonWriter& w, const char* name, const SourceEntry& entry, std::uint64_t size) {
    w.key(name);
    w.begin_object();
    w.key("type");
    w.number(entry.type);
    w.key("typeLabel");
    w.text(format_type_label(entry.type));
    w.key("size");
    w.number(size);
    w.end_object();
}

// One JSON object per line; an unchanged entry produces no line at all.
void append_json_line(std::string& line, const EntryPair& pair, const EntryDifference& difference) {
    if (difference.change == EntryChange::Unchanged) return;
    JsonWriter w(line);
    w.begin_object();
    w.key("change");
    w.text(difference.change == EntryChange::Added     ? "added"
           : difference.change == EntryChange::Removed ? "removed"
                                                       : "changed");
    w.key("id");
    w.number(pair.id());
    w.key("hex");
    w.text(fmt::format("{:08X}", pair.id()));
    // Only the sides present are written, so an added entry has "new" and no "old".
    if (pair.old_entry) write_side(w, "old", *pair.old_entry, difference.old_size);
    if (pair.new_entry) write_side(w, "new", *pair.new_entry, difference.new_size);
    w.end_object();
    line += '\n';
}

// JSON mode ends with one summary object on its own line, after the entry lines.
std::string summary_line(const Counts& counts, bool json) {
    if (json)
        return fmt::format(R"({{"summary":{{"added":{},"removed":{},"changed":{},"unchanged":{}}}}})"
                           "\n",
                           counts.added, counts.removed, counts.changed, counts.unchanged);
    return fmt::format("{} added, {} removed, {} changed, {} unchanged\n", counts.added, counts.removed,
                       counts.changed, counts.unchanged);
}

// Takes the next entry of a feed, checking that ids ascend: an archive's index range can break that,
// and the merge by id depends on it.
Result<std::optional<SourceEntry>> advance(EntryFeed& feed, const std::optional<SourceEntry>& previous,
                                           const char* side) {
    // Both a feed error and a non-ascending id end the walk. An id equal to the previous one also
    // fails, so duplicate ids are rejected: 0x10 after 0x10 reports "00000010 follows 00000010".
    auto next = feed.next();
    if (!next) return std::unexpected(Error(next.error()).context(fmt::format("Failed to walk the {} input", side)));
    if (*next && previous && (*next)->id <= previous->id)
        return std::unexpected(Error(fmt::format("The {} input's ids do not ascend: {:08X} follows {:08X}", side,
                                                 (*next)->id, previous->id)));
    // An empty optional means the feed is past its last entry.
    return *next;
}

// The same --namespace label is looked up in each input separately.
Result<std::optional<ResourceNamespace>> namespace_of(const Provider& provider, const DiffCommand& command) {
    auto ns = provider.source().lookup_namespace(command.namespace_label);
    if (!ns) return std::unexpected(Error(ns.error()));
    return *ns;
}

}  // namespace

Result<> run_diff(const DiffCommand& command, Output& out) {
    auto old_input = Provider::open(command.old_path);
    if (!old_input) return std::unexpected(std::move(old_input.error()));
    auto new_input = Provider::open(command.new_path);
    if (!new_input) return std::unexpected(std::move(new_input.error()));
    auto old_ns = namespace_of(*old_input, command);
    if (!old_ns) return std::unexpected(std::move(old_ns.error()));
    auto new_ns = namespace_of(*new_input, command);
    if (!new_ns) return std::unexpected(std::move(new_ns.error()));

    const DiffSides sides{old_input->source(), new_input->source()};
    Counts counts;
    std::optional<Error> failure;
    std::string line;
    Progress progress("diff");
    // Receives each worker result. On a failed comparison it stores the error with the entry's id
    // and returns false; otherwise it counts, formats and writes the entry's line.
    const auto take = [&](Compared compared) {
        if (!compared.difference) {
            failure = std::move(compared.difference.error())
                          .context(fmt::format("Failed to compare entry {:08X}", compared.pair.id()));
            return false;
        }
        counts.count(compared.difference->change);
        // One buffer is reused for every entry, so it is cleared first; an unchanged entry leaves
        // it empty and an empty string is written.
        line.clear();
        if (command.json) append_json_line(line, compared.pair, *compared.difference);
        else append_text_line(line, compared.pair, *compared.difference);
        out.write(line);
        // Progress grows by the bytes read for every entry, unchanged ones included.
        progress.advance(compared.difference->bytes_read);
        return true;
    };

    // A jobs value of 0 means default_jobs().
    OrderedWork<EntryPair, Compared> pool(command.jobs == 0 ? default_jobs() : command.jobs,
                                          [&](const EntryPair& pair) { return Compared{pair, diff_entries(sides, pair)}; });
    // The feeds are declared after the pool so that they stop first when a failure ends the merge.
    EntryFeed old_feed(sides.old_source, *old_ns);
    EntryFeed new_feed(sides.new_source, *new_ns);
    // Each side holds its next unconsumed entry, or none once it is exhausted.
    auto a = advance(old_feed, std::nullopt, "old");
    auto b = advance(new_feed, std::nullopt, "new");
    while (true) {
        // An error from advance surfaces here, on the iteration after it happened, once the pair
        // taken before it has been queued.
        if (!a) return std::unexpected(std::move(a.error()));
        if (!b) return std::unexpected(std::move(b.error()));
        if (!*a && !*b) break;
        EntryPair pair;
        // Both tests use <=, so equal ids fill both sides of one pair; otherwise only the smaller
        // id is taken. Old ids 1,3 and new ids 2,3 give the pairs (1,-), (-,2), (3,3).
        if (*a && (!*b || (*a)->id <= (*b)->id)) pair.old_entry = **a;
        if (*b && (!*a || (*b)->id <= (*a)->id)) pair.new_entry = **b;
        // Only the side taken moves on, and the entry just taken is the id the next one must
        // exceed.
        if (pair.old_entry) a = advance(old_feed, pair.old_entry, "old");
        if (pair.new_entry) b = advance(new_feed, pair.new_entry, "new");
        // A false from add ends the merge early.
        if (!pool.add(std::move(pair), take)) break;
    }
    // Remaining results are drained only if nothing has failed; finish can itself set failure
    // through take.
    if (!failure) pool.finish(take);
    if (failure) return std::unexpected(std::move(*failure));
    // The progress display is cleared only on success, before the summary line.
    progress.clear();

    out.write(summary_line(counts, command.json));
    // With --exit-code, a difference turns into an error, so the exit status is 1 as the footer
    // says.
    if (command.exit_code && counts.differ()) return std::unexpected(Error::quiet());
    return {};
}

namespace {

constexpr const char* footer =
    "Entries are matched by id and compared by type code and decompressed bytes, so a DAT file and\n"
    "an archive packed from it compare equal. One line per difference, in id order:\n"
    "  + ID TYPE SIZE                 only in NEW\n"
    "  - ID TYPE SIZE                 only in OLD\n"
    "  M ID TYPE OLDSIZE -> NEWSIZE   bytes or type differ; a changed type shows as OLDTYPE -> NEWTYPE\n"
    "then 'A added, R removed, M changed, U unchanged'. Sizes are decompressed sizes. --namespace\n"
    "selects the archive namespace on either side as lookups do; an archive with several namespaces\n"
    "needs it. The exit status is 0 whether or not the inputs differ; with --exit-code it is 1 when\n"
    "they differ. A failure is 1 as well, with an error report on standard error.\n";

void declare(CLI::App& sub, DiffCommand& command) {
    // OLD and NEW are declared in that order, which is the order the positionals are read.
    add_positional_path(sub, "OLD", command.old_path, "The older DAT or QVA file");
    add_positional_path(sub, "NEW", command.new_path, "The newer DAT or QVA file");
    add_namespace(sub, command.namespace_label);
    add_json(sub, command.json);
    sub.add_flag("--exit-code", command.exit_code, "Exit with status 1 when the inputs differ");
    add_jobs(sub, command.jobs);
}

}  // namespace

constinit const CommandSpec<DiffCommand> DiffCommand::spec{
    "diff", "Show which entries differ between two DAT or QVA files", footer, declare, run_diff};

}  // namespace quorvel
