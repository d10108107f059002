// The "list" subcommand: one line per entry.
#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>

#include "commands/list/entry_json_lines.hpp"
#include "commands/list/list.hpp"
#include "commands/list/list_line.hpp"
#include "quorvel/dat/file_type.hpp"
#include "quorvel/tools/arguments.hpp"
#include "quorvel/tools/provider.hpp"
#include "quorvel/tools/type_label.hpp"

namespace quorvel {

namespace {

// The padded type text of each type code, made once: a listing has few types and many lines. Small
// codes, which all DAT types and most archive types are, are found by indexing.
class TypeColumn {
public:
    explicit TypeColumn(SourceKind kind) : kind_(kind) {}

    const ColumnText& text(std::uint32_t code) {
        if (code < small_.size()) {
            if (!small_[code]) small_[code] = make(code);
            return *small_[code];
        }
        auto it = large_.find(code);
        if (it == large_.end()) it = large_.emplace(code, make(code)).first;
        return it->second;
    }

private:
    ColumnText make(std::uint32_t code) const {
        // A DAT listing shows the label alone, an archive listing the label with its code.
        return kind_ == SourceKind::Dat ? ColumnText(label(static_cast<DatFileType>(code)), 25)
                                        : ColumnText(format_type_label(code), 28);
    }

    SourceKind kind_;
    std::array<std::optional<ColumnText>, 256> small_;
    std::unordered_map<std::uint32_t, ColumnText> large_;
};

// Lines written straight into the output's buffer, many per reservation.
class LineBatch {
public:
    explicit LineBatch(Output& out) : out_(out) {}
    LineBatch(const LineBatch&) = delete;
    LineBatch& operator=(const LineBatch&) = delete;
    ~LineBatch() {
        if (at_) out_.commit(at_);
    }

    /// Writes a line of at most `bound` bytes with `write(char* at) -> char* end`.
    template <class Write>
    void add(std::size_t bound, Write&& write) {
        if (static_cast<std::size_t>(limit_ - at_) < bound) renew(bound);
        at_ = write(at_);
    }

private:
    static constexpr std::size_t batch = 1 << 16;

    void renew(std::size_t bound) {
        if (at_) out_.commit(at_);
        const std::size_t room = std::max(batch, bound);
        at_ = out_.reserve(room);
        limit_ = at_ + room;
    }

    Output& out_;
    char* at_ = nullptr;
    char* limit_ = nullptr;
};

DatResult<void> list_json(const Source& source, Output& out) {
    EntryJsonLines json;
    LineBatch lines(out);
    return source.for_each_entry([&](const SourceEntry& entry) -> DatResult<void> {
        lines.add(EntryJsonLines::max_line, [&](char* at) { return json.write(at, entry); });
        return {};
    });
}

// The DAT directory's entries, walked directly: a line needs only a few of an entry's fields.
void list_dat(const DatDatabase& database, Output& out) {
    TypeColumn types(SourceKind::Dat);
    LineBatch lines(out);
    const DatKind kind = database.kind();
    for (const auto& entry : database.entries()) {
        const ColumnText& type = types.text(static_cast<std::uint32_t>(entry.file_type_in_dat(kind)));
        lines.add(list_line_bound(0, type.size()), [&](char* at) {
            return write_dat_list_line(at, entry.id, type, entry.size, entry.offset, entry.bit_flags);
        });
    }
}

DatResult<void> list_qva(const Source& source, Output& out) {
    TypeColumn types(SourceKind::Qva);
    LineBatch lines(out);
    // The namespace the last line named; the records of one namespace stand together.
    ResourceNamespace::Bytes last{};
    std::optional<ColumnText> label;
    return source.for_each_qva_record([&](const ResourceNamespace& ns, const QvaEntry& record) -> DatResult<void> {
        if (!label || !ns.has_bytes(last)) {
            last = ns.bytes();
            label.emplace(ns.as_str(), 0);
        }
        const ColumnText& type = types.text(record.type_id);
        lines.add(list_line_bound(label->size(), type.size()), [&](char* at) {
            return write_qva_list_line(at, *label, record.file_id, type, record.size, record.offset, record.flags);
        });
        return {};
    });
}

}  // namespace

Result<> run_list(const ListCommand& command, Output& out) {
    auto provider = Provider::open(command.path);
    if (!provider) return std::unexpected(std::move(provider.error()));
    const Source& source = provider->source();
    if (command.json) {
        if (auto listed = list_json(source, out); !listed) return std::unexpected(Error(listed.error()));
        return {};
    }
    if (const auto* database = source.dat()) {
        list_dat(*database, out);
        return {};
    }
    if (auto listed = list_qva(source, out); !listed) return std::unexpected(Error(listed.error()));
    return {};
}

namespace {

void declare(CLI::App& sub, ListCommand& command) {
    add_path(sub, command.path);
    add_json(sub, command.json);
}

}  // namespace

constinit const CommandDefinition<ListCommand> ListCommand::definition{
    "list", "List all files in the DAT", "", declare, run_list};

}  // namespace quorvel
