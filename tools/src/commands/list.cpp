// The "list" subcommand: one line per entry.
#include <array>
#include <optional>
#include <unordered_map>

#include "quorvel/dat/file_type.hpp"
#include "quorvel/tools/arguments.hpp"
#include "quorvel/tools/commands/list.hpp"
#include "quorvel/tools/entry_json.hpp"
#include "quorvel/tools/list_line.hpp"
#include "quorvel/tools/provider.hpp"
#include "quorvel/tools/type_label.hpp"

namespace quorvel {

namespace {

DatResult<void> list_json(const Source& source, Output& out) {
    EntryJsonLines lines;
    return source.for_each_entry([&](const SourceEntry& entry) -> DatResult<void> {
        out.write(lines.format(entry));
        return {};
    });
}

// The padded type text of each type code, made once: a listing has few types and many lines. Small
// codes, which all DAT types and most archive types are, are found by indexing.
class TypeColumn {
public:
    explicit TypeColumn(SourceKind kind) : kind_(kind) {}

    std::string_view text(std::uint32_t code) {
        if (code < small_.size()) {
            if (small_[code].empty()) small_[code] = make(code);
            return small_[code];
        }
        auto it = large_.find(code);
        if (it == large_.end()) it = large_.emplace(code, make(code)).first;
        return it->second;
    }

private:
    std::string make(std::uint32_t code) const {
        // A DAT listing shows the label alone, an archive listing the label with its code.
        return kind_ == SourceKind::Dat ? pad_label(label(static_cast<DatFileType>(code)), 25)
                                        : pad_label(format_type_label(code), 28);
    }

    SourceKind kind_;
    std::array<std::string, 256> small_;
    std::unordered_map<std::uint32_t, std::string> large_;
};

}  // namespace

Result<> run_list(const ListCommand& command, Output& out) {
    auto provider = Provider::open(command.path);
    if (!provider) return std::unexpected(std::move(provider.error()));
    if (command.json) {
        if (auto listed = list_json(provider->source(), out); !listed) return std::unexpected(Error(listed.error()));
        return {};
    }

    TypeColumn types(provider->source().kind());
    // The label of the namespace the last line named; archive records of one namespace stand together.
    std::optional<ResourceNamespace> namespace_;
    std::string_view namespace_label;
    auto walked = provider->source().for_each_entry([&](const SourceEntry& entry) -> DatResult<void> {
        const std::string_view type = types.text(entry.type);
        if (!entry.namespace_) {
            out.write_in_place(list_line_bound(0, type.size()), [&](char* at) {
                // A DAT entry's offset is a 32-bit field.
                return write_dat_list_line(at, entry.id, type, entry.size, static_cast<std::uint32_t>(entry.offset),
                                           entry.flags);
            });
            return {};
        }
        if (!namespace_ || !namespace_->has_bytes(entry.namespace_->bytes())) {
            namespace_ = entry.namespace_;
            namespace_label = namespace_->as_str();
        }
        out.write_in_place(list_line_bound(namespace_label.size(), type.size()), [&](char* at) {
            return write_qva_list_line(at, namespace_label, entry.id, type, entry.size, entry.offset, entry.flags);
        });
        return {};
    });
    if (!walked) return std::unexpected(Error(walked.error()));
    return {};
}

namespace {

void declare(CLI::App& sub, ListCommand& command) {
    add_path(sub, command.path);
    add_json(sub, command.json);
}

}  // namespace

constinit const CommandSpec<ListCommand> ListCommand::spec{"list", "List all files in the DAT", "", declare, run_list};

}  // namespace quorvel
