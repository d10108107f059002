// The "diff" subcommand: both inputs' entries merged by id, compared on worker threads, printed in id order.
#include <fmt/format.h>

#include "commands/diff/diff.hpp"
#include "commands/diff/entry_diff.hpp"
#include "commands/diff/record_diff.hpp"
#include "quorvel/dat/records/structured.hpp"
#include "quorvel/tools/arguments.hpp"
#include "quorvel/tools/json_line.hpp"
#include "quorvel/tools/json_writer.hpp"
#include "quorvel/tools/ordered_work.hpp"
#include "quorvel/tools/progress.hpp"
#include "quorvel/tools/provider.hpp"
#include "quorvel/tools/type_label.hpp"

namespace quorvel {

namespace {

// The field changes of a changed record; none when no decoder reads the entry or --records is off,
// an empty result when either side could not be decoded.
using RecordChanges = std::optional<std::optional<std::vector<FieldChange>>>;

// A worker's whole result: the pair, the comparison, and the field changes computed beside it, so
// take only has to format.
struct Compared {
    EntryPair pair;
    Result<EntryDifference> difference;
    RecordChanges fields;
};

// Reading a record that does not decode is no failure of the diff: it is shown without fields.
RecordChanges record_changes(const DiffSides& sides, const EntryPair& pair, const Result<EntryDifference>& difference) {
    // Only a successful Changed comparison is decoded; failures, additions, removals and unchanged
    // entries get no fields section.
    if (!difference || difference->change != EntryChange::Changed) return std::nullopt;
    const auto kind = record_kind(*pair.old_entry);
    // Both sides must decode as the same record kind; an entry whose kind changed, or that no
    // decoder reads, gets no fields.
    if (!kind || record_kind(*pair.new_entry) != kind) return std::nullopt;
    auto changes = diff_records(sides, pair, *kind);
    // A decoding failure becomes an engaged outer optional holding an empty inner one: the "could
    // not be decoded" case, not an error of the diff.
    if (!changes) return std::optional<std::vector<FieldChange>>();
    return std::optional(std::move(*changes));
}

// Values are printed as JSON text, so a field looks the same in text mode as in --json.
std::string value_text(const Value& value) {
    std::string text;
    JsonWriter(text).value(value);
    return text;
}

// The value shown beside an item added or removed: a plain value, or the value of a property item.
std::optional<Value> shown_value(const Value& value) {
    // Anything that is neither an array nor an object is shown as it is.
    if (!std::holds_alternative<ValueArray>(value.data) && !std::holds_alternative<ValueObject>(value.data))
        return value;
    // A composite item is shown through its "value" member only when that member is itself plain;
    // otherwise only the path is printed.
    if (const Value* inner = value.find("value"); inner && !std::holds_alternative<ValueArray>(inner->data) &&
                                                  !std::holds_alternative<ValueObject>(inner->data))
        return *inner;
    return std::nullopt;
}

// Three states: no fields section (nothing appended), undecodable (one note line), or one indented
// line per changed field.
void append_field_lines(std::string& line, const RecordChanges& fields) {
    if (!fields) return;
    if (!*fields) {
        line += "  (the records could not be decoded)\n";
        return;
    }
    for (const FieldChange& change : **fields) {
        const std::string path = readable_path(change.path);
        // Both values present means a modified field, printed as PATH: OLD -> NEW.
        if (change.old_value && change.new_value) {
            fmt::format_to(std::back_inserter(line), "  {}: {} -> {}\n", path, value_text(*change.old_value),
                           value_text(*change.new_value));
            continue;
        }
        // With one side missing, the item was added (new only, "+") or removed (old only, "-"); at
        // least one value is assumed present.
        const Value& value = change.new_value ? *change.new_value : *change.old_value;
        fmt::format_to(std::back_inserter(line), "  {} {}", change.new_value ? '+' : '-', path);
        if (const auto shown = shown_value(value)) line += ": " + value_text(*shown);
        line += '\n';
    }
}

// The same tallies as the entry lines; unchanged entries are counted although they print nothing.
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
    // Only added, removed and changed entries count as a difference for --exit-code.
    bool differ() const { return added + removed + changed != 0; }
};

// Ids are eight uppercase hex digits: 0x1A2B prints as 00001A2B. Added reads only new_entry and
// Removed only old_entry, so each assumes that side is set; Unchanged appends nothing.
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
            // The type appears once when unchanged, else as OLD -> NEW.
            const std::string types = old_type == new_type ? format_type_label(old_type)
                                                           : format_type_label(old_type) + " -> " + format_type_label(new_type);
            fmt::format_to(std::back_inserter(line), "M {:08X} {} {} -> {}\n", id, types, difference.old_size,
                           difference.new_size);
            return;
        }
        case EntryChange::Unchanged: return;
    }
}

// One side as "NAME": {type, typeLabel, size}, with the decompressed size the comparison found.
void write_side(JsonWriter& w, const char* name, const SourceEntry& entry, std::uint64_t size) {
    w.key(name);
    w.begin_object();
    w.key("type");
    w.number(entry.type);
    w.key("typeLabel");
    w.text(type_label(entry.type));
    w.key("size");
    w.number(size);
    w.end_object();
}

// "fields" is absent when there is no fields section, null when the records could not be decoded,
// and otherwise an array of {path, old?, new?}.
void append_json_line(std::string& line, const EntryPair& pair, const EntryDifference& difference,
                      const RecordChanges& fields) {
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
    w.text(hex_id(pair.id()));
    // Only present sides are written: an added entry has "new" and no "old".
    if (pair.old_entry) write_side(w, "old", *pair.old_entry, difference.old_size);
    if (pair.new_entry) write_side(w, "new", *pair.new_entry, difference.new_size);
    if (fields) {
        // null when the records could not be decoded.
        w.key("fields");
        if (*fields) {
            w.begin_array();
            for (const FieldChange& change : **fields) {
                w.begin_object();
                w.key("path");
                w.text(readable_path(change.path));
                // An added item has only "new", a removed one only "old", and a modified one both.
                if (change.old_value) {
                    w.key("old");
                    w.value(*change.old_value);
                }
                if (change.new_value) {
                    w.key("new");
                    w.value(*change.new_value);
                }
                w.end_object();
            }
            w.end_array();
        } else {
            w.null();
        }
    }
    w.end_object();
    line += '\n';
}

// Text goes straight to out; JSON goes through print_json_line, whose Result is handed back to the
// caller.
Result<> print_summary(const Counts& counts, bool json, Output& out) {
    if (!json) {
        out.print("{} added, {} removed, {} changed, {} unchanged\n", counts.added, counts.removed, counts.changed,
                  counts.unchanged);
        return {};
    }
    return print_json_line(out, [&](JsonWriter& w) {
        w.begin_object();
        w.key("summary");
        w.begin_object();
        w.key("added");
        w.number(counts.added);
        w.key("removed");
        w.number(counts.removed);
        w.key("changed");
        w.number(counts.changed);
        w.key("unchanged");
        w.number(counts.unchanged);
        w.end_object();
        w.end_object();
    });
}

// The entries of one input in id order, taken one at a time from the library's cursor, checking that
// ids ascend: an archive's index range can break that, and the merge by id depends on it.
class SideWalk {
public:
    // The cursor is asked for entries in id order within the namespace. A failure to create it
    // carries the same "Failed to walk" context as a later read error.
    static Result<SideWalk> create(const Source& source, const std::optional<ResourceNamespace>& ns, const char* side) {
        auto cursor = EntryCursor::create(source, {.namespace_ = ns, .order = EntryOrder::Id});
        if (!cursor) return std::unexpected(walk_failed(cursor.error(), side));
        return SideWalk(std::move(*cursor), side);
    }

    /// The next entry, none after the last.
    Result<std::optional<SourceEntry>> next() {
        // Refills when the batch is used up, which includes the first call (position 0 of an empty
        // batch). An empty refill means the cursor is done; a later call asks the cursor again.
        if (position_ == batch_.size()) {
            if (auto taken = cursor_.next(batch_, batch_size); !taken)
                return std::unexpected(walk_failed(taken.error(), side_));
            position_ = 0;
            if (batch_.empty()) return std::nullopt;
        }
        const SourceEntry& entry = batch_[position_++];
        // Equal ids fail too, so duplicates are rejected; the check spans batch boundaries because
        // previous_ survives refills.
        if (previous_ && entry.id <= *previous_)
            return std::unexpected(
                Error(fmt::format("The {} input's ids do not ascend: {:08X} follows {:08X}", side_, entry.id, *previous_)));
        previous_ = entry.id;
        // The entry is copied into the result, so it does not refer into batch_, which the next
        // refill reuses.
        return entry;
    }

private:
    // Passed to each cursor call as the batch size.
    static constexpr std::size_t batch_size = 1024;

    SideWalk(EntryCursor cursor, const char* side) : cursor_(std::move(cursor)), side_(side) {}

    static Error walk_failed(const DatError& error, const char* side) {
        return Error(error).context(fmt::format("Failed to walk the {} input", side));
    }

    EntryCursor cursor_;
    const char* side_;
    std::vector<SourceEntry> batch_;
    std::size_t position_ = 0;
    // The id last returned, empty before the first entry.
    std::optional<std::uint32_t> previous_;
};

Result<std::optional<ResourceNamespace>> namespace_of(const Provider& provider, const DiffCommand& command) {
    auto ns = provider.source().lookup_namespace(command.namespace_label);
    if (!ns) return std::unexpected(Error(ns.error()));
    return *ns;
}

}  // namespace

// Opens both inputs and hands them to diff_inputs; an open failure is returned unchanged.
Result<> run_diff(const DiffCommand& command, Output& out) {
    auto old_input = Provider::open(command.old_path);
    if (!old_input) return std::unexpected(std::move(old_input.error()));
    auto new_input = Provider::open(command.new_path);
    if (!new_input) return std::unexpected(std::move(new_input.error()));
    return diff_inputs(*old_input, *new_input, command, out);
}

// Both namespaces are resolved from the same --namespace label before any entry is read.
Result<> diff_inputs(const Provider& old_input, const Provider& new_input, const DiffCommand& command, Output& out) {
    auto old_ns = namespace_of(old_input, command);
    if (!old_ns) return std::unexpected(std::move(old_ns.error()));
    auto new_ns = namespace_of(new_input, command);
    if (!new_ns) return std::unexpected(std::move(new_ns.error()));

    const DiffSides sides{old_input.source(), new_input.source()};
    Counts counts;
    std::optional<Error> failure;
    std::string line;
    Progress progress("diff");
    // Receives each result. A failed comparison stores the error with the entry's id and returns
    // false; otherwise the entry is counted, formatted and written.
    const auto take = [&](Compared compared) {
        if (!compared.difference) {
            failure = std::move(compared.difference.error())
                          .context(fmt::format("Failed to compare entry {:08X}", compared.pair.id()));
            return false;
        }
        counts.count(compared.difference->change);
        // One buffer is reused for every entry; an unchanged entry leaves it empty.
        line.clear();
        if (command.json) {
            append_json_line(line, compared.pair, *compared.difference, compared.fields);
        } else {
            append_text_line(line, compared.pair, *compared.difference);
            // Field lines go into the same buffer as the entry's line, so both reach out in one
            // write.
            append_field_lines(line, compared.fields);
        }
        out.write(line);
        // Progress grows by the bytes read for every entry, unchanged ones included.
        progress.advance(compared.difference->bytes_read);
        return true;
    };

    // A jobs value of 0 picks default_jobs(). Record decoding runs inside the worker, and only
    // with --records; otherwise fields stays empty and no section appears.
    OrderedWork<EntryPair, Compared> pool(command.jobs == 0 ? default_jobs() : command.jobs,
                                          [&](const EntryPair& pair) {
                                              auto difference = diff_entries(sides, pair);
                                              auto fields = command.records ? record_changes(sides, pair, difference)
                                                                            : RecordChanges();
                                              return Compared{pair, std::move(difference), std::move(fields)};
                                          });
    // A walk that cannot start ends the run before any entry is compared.
    auto old_walk = SideWalk::create(sides.old_source, *old_ns, "old");
    if (!old_walk) return std::unexpected(std::move(old_walk.error()));
    auto new_walk = SideWalk::create(sides.new_source, *new_ns, "new");
    if (!new_walk) return std::unexpected(std::move(new_walk.error()));
    // Each side holds its next unconsumed entry, or none once it is exhausted.
    auto a = old_walk->next();
    auto b = new_walk->next();
    while (true) {
        // A walk error surfaces on the iteration after it occurred, once the pair taken before it
        // has been queued.
        if (!a) return std::unexpected(std::move(a.error()));
        if (!b) return std::unexpected(std::move(b.error()));
        if (!*a && !*b) break;
        EntryPair pair;
        // Both tests use <=, so equal ids share one pair and otherwise only the smaller id is
        // taken: old ids 1,3 and new ids 2,3 give (1,-), (-,2), (3,3).
        if (*a && (!*b || (*a)->id <= (*b)->id)) pair.old_entry = **a;
        if (*b && (!*a || (*b)->id <= (*a)->id)) pair.new_entry = **b;
        // Only the side taken advances.
        if (pair.old_entry) a = old_walk->next();
        if (pair.new_entry) b = new_walk->next();
        // A false from add ends the merge early.
        if (!pool.add(std::move(pair), take)) break;
    }
    // Pending results are drained only when nothing has failed; finish may itself set failure
    // through take.
    if (!failure) pool.finish(take);
    if (failure) return std::unexpected(std::move(*failure));
    // Progress is cleared only on success, before the summary.
    progress.clear();

    if (auto printed = print_summary(counts, command.json, out); !printed) return printed;
    // With --exit-code, any difference turns into an error, so the status is 1 as the footer
    // states.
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
    "they differ. A failure is 1 as well, with an error report on standard error.\n"
    "With --records, a changed weenie table or weenie record, spell table, or landblock terrain or\n"
    "info record is followed by its changed fields, indented, one per line: '  PATH: OLD -> NEW', and\n"
    "'  + PATH' or '  - PATH' for an item added to or removed from a table (with its value when it is\n"
    "a plain one). A record that cannot be decoded shows '  (the records could not be decoded)'.\n";

void declare(CLI::App& sub, DiffCommand& command) {
    add_positional_path(sub, "OLD", command.old_path, "The older DAT or QVA file");
    add_positional_path(sub, "NEW", command.new_path, "The newer DAT or QVA file");
    add_namespace(sub, command.namespace_label);
    // The flag is read by the worker in diff_inputs, which decodes fields only when it is set.
    add_flag(sub, "--records", command.records, "Show the changed fields of the records a decoder reads");
    add_json(sub, command.json);
    add_flag(sub, "--exit-code", command.exit_code, "Exit with status 1 when the inputs differ");
    add_jobs(sub, command.jobs);
}

}  // namespace

constinit const CommandDefinition<DiffCommand> DiffCommand::definition{
    "diff", "Show which entries differ between two DAT or QVA files", footer, declare, run_diff};

}  // namespace quorvel
