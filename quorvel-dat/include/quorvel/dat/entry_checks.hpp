// The checks of an input's integrity: its problems as a whole and those of each entry, found by
// reading and decompressing every entry and comparing each size the format records.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "quorvel/dat/error.hpp"
#include "quorvel/dat/source.hpp"

namespace quorvel {

/// What the checks found about one entry.
struct EntryProblems {
    SourceEntry entry;
    /// One text per problem, without the entry's name, in the order found.
    std::vector<std::string> problems;
    /// The bytes the entry gives (decompressed where stored compressed); 0 when they could not be had.
    std::uint64_t bytes = 0;

    bool operator==(const EntryProblems&) const = default;
};

/// Problems of the input itself rather than of an entry: a DAT header stating a file size beyond the
/// file's length. Never fails.
std::vector<std::string> input_problems(const Source& source);

/// Consecutive entries whose reads and decompression are checked together, on one thread; the checks
/// that depend on the entry before were made while walking. Entries of an archive that lie close
/// together are fetched with one read: a read per entry costs more than checking it.
class CheckBatch {
public:
    /// Reads and decompresses every entry whose stored range is sound, adding what is wrong to what the
    /// walk found, and gives every entry's problems in walk order. Never fails: a failed read is a
    /// problem of its entry.
    std::vector<EntryProblems> check(const Source& source) &&;

private:
    friend class CheckWalk;

    std::vector<EntryProblems> entries_;
    /// For an archive: some entry lies in the payload area, and the one range that holds all of those.
    bool reading_ = false;
    std::uint64_t offset_ = 0;
    std::uint64_t length_ = 0;
};

/// Walks the entries of `source` for their checks and hands `visit` one batch after another: a DAT
/// file in offset order, so that it is read front to back; an archive record by record in index order,
/// each checked against the namespace range that holds it (a valid label equal to the range's,
/// ascending ids, stored bytes between the header and the namespace metadata, and an uncompressed
/// entry's sizes equal). Fails with the first error of `visit`, or when an archive's index cannot be
/// read, after handing on the entries before the failure.
DatResult<void> for_each_check_batch(const Source& source, const std::function<DatResult<void>(CheckBatch&&)>& visit);

}  // namespace quorvel
