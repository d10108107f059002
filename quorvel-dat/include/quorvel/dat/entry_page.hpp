// One page of an input's entries in id order, reached without walking the entries before it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "quorvel/dat/source.hpp"

namespace quorvel {

/// How many entries Source::for_each_entry visits in id order with `namespace_`: a DAT file's entries
/// (it ignores the namespace), the archive's whole index, or the index range of one namespace (0 when
/// the archive lacks it). Never fails.
std::uint64_t entry_walk_length(const Source& source, const std::optional<ResourceNamespace>& namespace_);

/// The entries that Source::for_each_entry visits in id order with `namespace_`, from the one at
/// position `first` (counted from 0), at most `count` of them; none when `first` is past the end. An
/// archive's index is read from that position on, so a page deep in a large archive costs what the
/// first page does. Fails as for_each_entry would on the records it reads.
DatResult<std::vector<SourceEntry>> entry_page(const Source& source, const std::optional<ResourceNamespace>& namespace_,
                                               std::uint64_t first, std::size_t count);

}  // namespace quorvel
