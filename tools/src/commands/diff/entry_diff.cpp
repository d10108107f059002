// Comparing the two versions of an entry, reading no more than the answer needs.
#include "commands/diff/entry_diff.hpp"

namespace quorvel {

namespace {

// Compressed the same way: the same stored bytes mean the same content.
bool same_stored_form(const DiffSides& sides, const SourceEntry& a, const SourceEntry& b) {
    // Every one of these must match, the kinds of the two sources included, before equal stored
    // bytes can count as equal content; any mismatch sends the pair to the later checks.
    return sides.old_source.kind() == sides.new_source.kind() && a.compressed == b.compressed && a.flags == b.flags &&
           a.stored_size == b.stored_size && a.type == b.type;
}

// Uses the recorded size when the source keeps one, so nothing is read; otherwise it reads the
// whole entry and measures the decompressed bytes.
Result<std::uint64_t> content_size(const Source& source, const SourceEntry& entry) {
    if (source.records_size(entry)) return entry.size;
    auto bytes = source.read(entry);
    if (!bytes) return std::unexpected(Error(bytes.error()));
    return bytes->size();
}

Result<EntryDifference> one_side(const Source& source, const SourceEntry& entry, EntryChange change) {
    auto size = content_size(source, entry);
    if (!size) return std::unexpected(std::move(size.error()));
    // The size goes to new_size for an added entry and to old_size for a removed one; the absent
    // side and bytes_read stay 0, even when measuring took a read.
    EntryDifference difference{.change = change};
    (change == EntryChange::Added ? difference.new_size : difference.old_size) = *size;
    return difference;
}

// Compares the raw stored forms without decompressing; the new side is read only after the old
// side reads successfully.
Result<bool> same_stored_bytes(const DiffSides& sides, const SourceEntry& a, const SourceEntry& b) {
    auto old_bytes = sides.old_source.read_stored(a);
    if (!old_bytes) return std::unexpected(Error(old_bytes.error()));
    auto new_bytes = sides.new_source.read_stored(b);
    if (!new_bytes) return std::unexpected(Error(new_bytes.error()));
    return *old_bytes == *new_bytes;
}

Result<EntryDifference> both_sides(const DiffSides& sides, const SourceEntry& a, const SourceEntry& b) {
    if (same_stored_form(sides, a, b)) {
        auto same = same_stored_bytes(sides, a, b);
        if (!same) return std::unexpected(std::move(same.error()));
        // bytes_read is reckoned as twice the old entry's recorded size, so a 1000-byte entry
        // counts as 2000.
        if (*same) return EntryDifference{.change = EntryChange::Unchanged, .bytes_read = 2ull * a.size};
    }
    // When both sides record sizes, a size or type mismatch (say 100 against 120 bytes) settles
    // Changed with no read and bytes_read 0.
    if (sides.old_source.records_size(a) && sides.new_source.records_size(b) &&
        (a.size != b.size || a.type != b.type))
        return EntryDifference{.change = EntryChange::Changed, .old_size = a.size, .new_size = b.size};

    auto old_bytes = sides.old_source.read(a);
    if (!old_bytes) return std::unexpected(Error(old_bytes.error()));
    auto new_bytes = sides.new_source.read(b);
    if (!new_bytes) return std::unexpected(Error(new_bytes.error()));
    // Differing type codes make the entry Changed even when the decompressed bytes match; both
    // sizes here come from the bytes actually read.
    const bool same = a.type == b.type && *old_bytes == *new_bytes;
    return EntryDifference{.change = same ? EntryChange::Unchanged : EntryChange::Changed,
                           .old_size = old_bytes->size(),
                           .new_size = new_bytes->size(),
                           .bytes_read = old_bytes->size() + new_bytes->size()};
}

}  // namespace

// At least one side must be present: a missing old entry gives Added, a missing new one gives
// Removed, and two entries go to the full comparison.
Result<EntryDifference> diff_entries(const DiffSides& sides, const EntryPair& pair) {
    if (!pair.old_entry) return one_side(sides.new_source, *pair.new_entry, EntryChange::Added);
    if (!pair.new_entry) return one_side(sides.old_source, *pair.old_entry, EntryChange::Removed);
    return both_sides(sides, *pair.old_entry, *pair.new_entry);
}

}  // namespace quorvel
