// Which entries a bulk command works on: type codes and id ranges typed by the user.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "quorvel/dat/source.hpp"
#include "quorvel/tools/error.hpp"

namespace quorvel {

/// An inclusive range of ids.
struct IdRange {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    bool operator==(const IdRange&) const = default;
};

/// An entry is selected when its type is one of `types` (any type when none is given) and its id
/// lies in one of `ids` (any id when none is given).
struct EntrySelection {
    std::vector<std::uint32_t> types;
    std::vector<IdRange> ids;
    bool operator==(const EntrySelection&) const = default;

    bool selects(const SourceEntry& entry) const;
};

/// A type code in hexadecimal as in entry file names: "6", "0A", "0x0E". Fails with the message of
/// `int_error_message`.
Result<std::uint32_t> parse_type_code(std::string_view text);

/// "A-B" (inclusive) or a single id "A", each read by `parse_id_auto`. Fails as that does, or when
/// the range ends before it starts.
Result<IdRange> parse_id_range(std::string_view text);

}  // namespace quorvel
