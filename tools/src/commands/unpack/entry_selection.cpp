// Selecting entries by type code and id range.
#include "commands/unpack/entry_selection.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "quorvel/tools/parse_id.hpp"

namespace quorvel {

// An entry must pass both filters, and an empty list passes everything. For example, types {6}
// with no ranges selects every type-6 entry, and each range includes both of its ends.
bool EntrySelection::selects(const SourceEntry& entry) const {
    const bool type_ok = types.empty() || std::ranges::find(types, entry.type) != types.end();
    return type_ok && (ids.empty() || std::ranges::any_of(ids, [&](const IdRange& range) {
                           return range.first <= entry.id && entry.id <= range.last;
                       }));
}

Result<std::uint32_t> parse_type_code(std::string_view text) {
    // Only a 0x or 0X prefix is stripped, so "0x0E" and "0E" both read as 14.
    if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
    return parse_hex_u32(text);
}

Result<IdRange> parse_id_range(std::string_view text) {
    // find gives npos when there is no dash, and substr(0, npos) is then the whole text, which
    // becomes a one-id range. With a dash, the text after the first dash is the end of the range.
    const auto dash = text.find('-');
    auto first = parse_id_auto(text.substr(0, dash));
    if (!first) return std::unexpected(std::move(first.error()));
    if (dash == std::string_view::npos) return IdRange{*first, *first};
    auto last = parse_id_auto(text.substr(dash + 1));
    if (!last) return std::unexpected(std::move(last.error()));
    // A range whose end equals its start is allowed. Only a reversed range fails, and its message
    // shows both ids in eight hex digits.
    if (*last < *first)
        return std::unexpected(Error(fmt::format("range ends at {:08X} before it starts at {:08X}", *last, *first)));
    return IdRange{*first, *last};
}

}  // namespace quorvel
