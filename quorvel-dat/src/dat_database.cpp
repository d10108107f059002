// Opening a DAT file: header, block chains, the directory walk and the lookup of entry bytes.
#include "quorvel/dat/dat_database.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <memory>

#include <fmt/format.h>

#include "quorvel/dat/utils/lrs.hpp"

namespace quorvel {

DatDatabase::DatDatabase(File file, std::uint64_t file_length, DatHeader header)
    : file_(std::move(file)), file_length_(file_length), header_(header), kind_(dat_kind(header)) {}

DatDatabase::DatDatabase(DatDatabase&&) noexcept = default;
DatDatabase& DatDatabase::operator=(DatDatabase&&) noexcept = default;

DatResult<DatDatabase> DatDatabase::open(const std::filesystem::path& path, std::optional<std::uint32_t> only_id) {
    auto file = File::open_read(path);
    if (!file) return std::unexpected(DatError::path_error(path, file.error()));
    const auto length = file->length();
    if (!length) return std::unexpected<DatError>(length.error());

    // Read what exists of the header, so a short file fails on the field where it ends.
    std::array<std::uint8_t, DatHeader::size> raw{};
    const std::size_t available =
        *length > DatHeader::offset ? std::min<std::uint64_t>(DatHeader::size, *length - DatHeader::offset) : 0;
    const std::span<std::uint8_t> present(raw.data(), available);
    if (auto read = file->read_exact_at(present, DatHeader::offset); !read)
        return std::unexpected<DatError>(read.error());
    ByteCursor cursor(present);
    auto header = DatHeader::read(cursor);
    if (!header) return std::unexpected<DatError>(std::move(header.error()));

    DatDatabase db(std::move(*file), *length, *header);
    if (auto walked = db.read_directory(only_id); !walked) return std::unexpected(std::move(walked.error()));
    return db;
}

namespace {

// Large enough for a directory node in any block size, small enough that a large entry is not held twice.
constexpr std::uint64_t max_window = 64 * 1024;

// Block or node offsets, none of them 0, in one open-addressing table: a directory of thousands of
// nodes, or a long chain, is checked without an allocation per offset. The table is made on the first
// insert.
class OffsetSet {
public:
    /// Room for about `expected` offsets before the table grows; only before the first insert.
    void reserve(std::size_t expected) {
        bits_ = static_cast<unsigned>(std::countr_zero(std::bit_ceil(std::max<std::size_t>(2 * expected, 16))));
    }

    /// Adds `offset`, which is not 0; false when it is already there.
    bool insert(std::uint32_t offset) {
        if (2 * (size_ + 1) > slots_.size()) grow();
        for (std::size_t i = slot_of(offset);; i = (i + 1) & (slots_.size() - 1)) {
            if (slots_[i] == offset) return false;
            if (slots_[i] == 0) {
                slots_[i] = offset;
                ++size_;
                return true;
            }
        }
    }

private:
    // Fibonacci hashing: node offsets are multiples of the block size, which the multiply spreads.
    std::size_t slot_of(std::uint32_t offset) const {
        return static_cast<std::size_t>((std::uint64_t{offset} * 0x9E3779B97F4A7C15u) >> (64 - bits_));
    }
    void grow() {
        if (!slots_.empty()) ++bits_;
        std::vector<std::uint32_t> old(std::size_t{1} << bits_);
        old.swap(slots_);
        size_ = 0;
        for (const std::uint32_t offset : old)
            if (offset != 0) insert(offset);
    }

    std::vector<std::uint32_t> slots_;
    unsigned bits_ = 10;
    std::size_t size_ = 0;
};

// The blocks a chain has passed, to catch one that comes back to a block: it would hand out the same
// bytes again. Most chains have one or two blocks, and few more than a dozen; those are compared with
// the blocks seen, without allocating. A longer chain's blocks go into a table.
class ChainBlocks {
public:
    explicit ChainBlocks(std::uint32_t first) { few_[0] = first; }

    /// Adds the block a link leads to, which is not 0; false when the chain has passed it already.
    /// `expected()` tells how many blocks the chain should have, asked once, when the table is made.
    template <class Expected>
    bool add(std::uint32_t block, Expected&& expected) {
        if (count_ <= few_.size()) {
            const auto seen = std::span(few_).first(count_);
            if (std::find(seen.begin(), seen.end(), block) != seen.end()) return false;
            if (count_ < few_.size()) {
                few_[count_++] = block;
                return true;
            }
            many_ = std::make_unique<OffsetSet>();
            many_->reserve(expected());
            // The first block may be 0 (a damaged entry), which no link can lead back to.
            for (const std::uint32_t passed : seen)
                if (passed != 0) many_->insert(passed);
            ++count_;
        }
        return many_->insert(block);
    }

private:
    std::array<std::uint32_t, 16> few_;
    /// Blocks in few_; one more once the table holds them all.
    std::size_t count_ = 1;
    // Held apart, so that a chain that never needs it costs no more than a null pointer.
    std::unique_ptr<OffsetSet> many_;
};

}  // namespace

// The blocks of a chain usually lie one after another, upwards or downwards, so a chain is fetched in
// reads of the span a contiguous chain would cover; a block outside the ranges held costs a read of its
// own. Items read one after another often lie together too (a directory's nodes), so a miss near the
// range last used doubles the look-ahead, up to max_window, and a miss far from it starts it afresh.
// Two ranges are held, so that a chain running downwards within items that follow one another
// upwards keeps both the item's neighbours and its own lower block.
class DatDatabase::ChainWindow {
public:
    ChainWindow(const File& file, std::uint64_t file_length) : file_(file), file_length_(file_length) {}

    /// The `length` bytes at `pos`; when they are not held, reads them together with what follows
    /// them (or, `downwards`, what precedes them), at least `span` bytes in all where the file has
    /// them.
    DatResult<const std::uint8_t*> bytes_at(std::uint64_t pos, std::size_t length, std::uint64_t span, bool downwards) {
        for (std::size_t i = 0; i < ranges_.size(); ++i) {
            if (const std::uint8_t* held = ranges_[i].bytes_at(pos, length)) {
                last_used_ = i;
                return held;
            }
        }
        const Range& last = ranges_[last_used_];
        const bool near =
            last.size != 0 && pos + length + max_window >= last.start && pos <= last.start + last.size + max_window;
        look_ahead_ = near ? std::min(std::max<std::uint64_t>(2 * look_ahead_, last.size), max_window) : 0;
        last_used_ = 1 - last_used_;
        Range& range = ranges_[last_used_];

        const std::uint64_t wanted = std::max({span, look_ahead_, std::uint64_t{length}});
        const std::uint64_t end = pos + length;
        range.start = downwards ? end - std::min(wanted, end) : pos;
        // The look-ahead stops at the file's end; the bytes asked for are read regardless, so a chain
        // that leaves the file fails as a short read.
        const std::uint64_t in_file = file_length_ > range.start ? file_length_ - range.start : 0;
        if (auto read = file_.read_exact_at(range.resize(std::max(end - range.start, std::min(wanted, in_file))), range.start);
            !read) {
            range.size = 0;
            return std::unexpected<DatError>(read.error());
        }
        return range.storage.get() + (pos - range.start);
    }

private:
    struct Range {
        std::uint64_t start = 0;
        // Not zeroed when made: only bytes just read are ever looked at.
        std::unique_ptr<std::uint8_t[]> storage;
        std::size_t capacity = 0;
        std::size_t size = 0;

        const std::uint8_t* bytes_at(std::uint64_t pos, std::size_t length) const {
            if (pos < start || pos - start > size || length > size - (pos - start)) return nullptr;
            return storage.get() + (pos - start);
        }
        std::span<std::uint8_t> resize(std::size_t n) {
            if (n > capacity) {
                // The look-ahead doubles up to max_window; allocating that at once saves the steps between.
                capacity = std::max<std::size_t>(n, max_window);
                storage = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
            }
            size = n;
            return {storage.get(), n};
        }
    };

    const File& file_;
    std::uint64_t file_length_;
    std::array<Range, 2> ranges_;
    std::size_t last_used_ = 0;
    std::uint64_t look_ahead_ = 0;
};

DatResult<std::vector<std::uint8_t>> DatDatabase::read_file_data(std::uint32_t offset, std::uint32_t size) const {
    // A size no chain inside the file can supply comes from a damaged directory; refuse it before
    // allocating a buffer of that size.
    if (size > file_length_)
        return std::unexpected(DatError::corruption(
            fmt::format("item at offset 0x{:08X} declares {} bytes, more than the file length of {} bytes", offset,
                        size, file_length_)));
    std::vector<std::uint8_t> bytes(size);
    ChainWindow window(file_, file_length_);
    if (auto read = read_chain(offset, bytes, window); !read) return std::unexpected(std::move(read.error()));
    return bytes;
}

DatResult<void> DatDatabase::read_chain(std::uint32_t offset, std::span<std::uint8_t> out, ChainWindow& window) const {
    // Sizes come from 32-bit fields.
    const auto size = static_cast<std::uint32_t>(out.size());
    if (size == 0) return {};
    // Wraps around for block sizes below 4, which makes the first block carry the whole item.
    const std::uint32_t payload = header_.block_size - 4u;
    // Blocks of a sound chain do not overlap, so it has no more blocks than fit in the file. A chain
    // that loops is caught when it revisits a block; this bound catches one of ever new overlapping
    // blocks, which with 4-byte blocks (no payload) would otherwise run through the whole file.
    const std::uint64_t max_blocks = file_length_ / std::max<std::uint32_t>(header_.block_size, 4) + 1;
    const auto contiguous_span = [payload, block_size = header_.block_size](std::uint64_t remaining) {
        const std::uint64_t blocks = payload == 0 ? 1 : (remaining + payload - 1) / payload;
        return std::min(blocks * block_size, max_window);
    };

    std::uint32_t remaining = size;
    std::uint32_t pos = offset;
    std::uint32_t previous = offset;
    std::size_t written = 0;
    ChainBlocks passed(offset);
    for (std::uint64_t blocks = 0;; ++blocks) {
        if (blocks == max_blocks)
            return std::unexpected(DatError::corruption(fmt::format(
                "block chain at offset 0x{:08X} does not end within the {} blocks the file can hold", offset,
                max_blocks)));
        const std::uint32_t part = std::min(payload, remaining);
        auto block = window.bytes_at(pos, std::size_t{part} + 4, contiguous_span(remaining), pos < previous);
        if (!block) return std::unexpected(std::move(block.error()));
        const auto next = load_le<std::uint32_t>(*block);
        std::copy_n(*block + 4, part, out.data() + written);
        // The last block holds all that remains, however long that is.
        const std::uint32_t n = next == 0 ? remaining : part;
        if (n > part) {
            const std::uint64_t data_at = std::uint64_t{pos} + 4 + part;
            if (auto read = file_.read_exact_at(out.subspan(written + part, n - part), data_at); !read)
                return std::unexpected<DatError>(read.error());
        }
        written += n;
        remaining -= n;
        if (next == 0 || remaining == 0) break;
        // The table starts with room for the blocks a sound chain of this size has (it grows for more),
        // but no more than the file holds and a million.
        const auto expected = [&] {
            const std::uint64_t sound = payload == 0 ? max_blocks : size / payload + 1;
            return static_cast<std::size_t>(std::min<std::uint64_t>({sound, max_blocks, 1u << 20}));
        };
        if (!passed.add(next, expected))
            return std::unexpected(DatError::corruption(
                fmt::format("block chain at offset 0x{:08X} revisits the block at offset 0x{:08X}", offset, next)));
        previous = pos;
        pos = next;
    }
    return {};
}

DatResult<std::vector<std::uint8_t>> DatDatabase::get_file(std::uint32_t id) const {
    const auto it = entries_.find(id);
    if (it == entries_.end()) return std::unexpected(DatError::not_found(id));
    auto stored = read_file_data(it->offset, it->size);
    if (!stored) {
        // A read by id names the entry: its caller knows the id, not the offset the message gives.
        if (stored.error().kind() == DatErrorKind::Corruption)
            return std::unexpected(DatError::corruption(fmt::format("entry {:08X}: {}", id, stored.error().text())));
        return stored;
    }
    if (!it->is_compressed()) return stored;
    return decompress_lrs(*stored);
}

// The state of the directory walk. Nodes are read in pre-order from an explicit stack; the entries of
// an internal node ride on the same stack between its branches, so every entry reaches `in_order` in
// key order (the tree's in-order), which for a sound tree is ascending id and needs no sort. A leaf
// is popped just when its entries are next in key order, so they go straight to `in_order`.
struct DatDatabase::DirectoryWalk {
    /// A node to read, or when `node` is 0 an entry to take, with its rank in walk order.
    struct Step {
        std::uint32_t node = 0;
        DatFileEntry entry{};
        std::uint32_t rank = 0;
    };

    std::vector<Step> pending;
    DatEntryMap::entry_vector in_order;
    /// The ranks in walk order (pre-order) of the entries of `in_order`, which decide between repeated
    /// ids: one run per leaf and per entry of an internal node.
    std::vector<DatEntryMap::WalkRun> walk_runs;
    std::uint32_t walked = 0;
    /// When set, the only id kept.
    std::optional<std::uint32_t> only_id;

    void take(const DatFileEntry& entry, std::uint32_t rank) {
        if (only_id && entry.id != *only_id) return;
        walk_runs.push_back({.first = static_cast<std::uint32_t>(in_order.size()), .first_rank = rank});
        in_order.push_back(entry);
    }
    /// Takes the `count` entries of a leaf from its bytes in one step.
    void take_leaf(const std::uint8_t* entries, std::size_t count, std::uint32_t first_rank) {
        if (only_id) {
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint8_t* at = entries + i * DatFileEntry::size_on_disk;
                if (load_le<std::uint32_t>(at + dat_file_entry_layout.offset("id")) == *only_id)
                    take(DatFileEntry::decode(std::span<const std::uint8_t, DatFileEntry::size_on_disk>(
                             at, DatFileEntry::size_on_disk)),
                         first_rank + static_cast<std::uint32_t>(i));
            }
            return;
        }
        const std::size_t first = in_order.size();
        walk_runs.push_back({.first = static_cast<std::uint32_t>(first), .first_rank = first_rank});
        in_order.resize(first + count);
        DatFileEntry::decode_run({entries, count * DatFileEntry::size_on_disk}, std::span(in_order).subspan(first));
    }
};

DatResult<void> DatDatabase::read_directory(std::optional<std::uint32_t> only_id) {
    // A node reached twice means a cycle (or shared subtrees), which is refused instead of being
    // walked without end.
    OffsetSet visited;
    DirectoryWalk walk;
    walk.only_id = only_id;
    ChainWindow window(file_, file_length_);
    if (header_.root_offset != 0) walk.pending.push_back({.node = header_.root_offset});
    while (!walk.pending.empty()) {
        const DirectoryWalk::Step step = walk.pending.back();
        walk.pending.pop_back();
        if (step.node == 0) {
            walk.take(step.entry, step.rank);
            continue;
        }
        if (!visited.insert(step.node))
            return std::unexpected(DatError::corruption(
                fmt::format("directory node at offset 0x{:08X} is reached more than once", step.node)));
        if (auto read = read_node(step.node, window, walk); !read) return read;
    }
    entries_ = DatEntryMap(std::move(walk.in_order), walk.walk_runs);
    return {};
}

DatResult<void> DatDatabase::read_node(std::uint32_t offset, ChainWindow& window, DirectoryWalk& walk) const {
    std::array<std::uint8_t, dat_node::size> node;  // filled whole by a successful read
    if (auto read = read_chain(offset, node, window); !read) return read;
    const std::uint8_t* bytes = node.data();

    const auto count = load_le<std::uint32_t>(bytes + dat_node::count_offset);
    const std::size_t fitting = std::min<std::size_t>(count, dat_node::max_entries);
    // A count above 61 runs off the node's end, where the entry after the last that fits is cut short.
    if (count > fitting) {
        ByteCursor cursor(node);
        cursor.seek(dat_node::size);
        return std::unexpected<DatError>(DatFileEntry::read(cursor).error());
    }

    const auto branch = [&](std::size_t j) { return load_le<std::uint32_t>(bytes + 4 * j); };
    const auto entry = [&](std::size_t i) {
        return DatFileEntry::decode(std::span<const std::uint8_t, DatFileEntry::size_on_disk>(
            bytes + dat_node::entries_offset + i * DatFileEntry::size_on_disk, DatFileEntry::size_on_disk));
    };
    const std::uint32_t first_rank = walk.walked;
    walk.walked += static_cast<std::uint32_t>(fitting);
    // Branch 0 empty makes a leaf, whatever the other branches hold.
    if (branch(0) == 0) {
        walk.take_leaf(bytes + dat_node::entries_offset, fitting, first_rank);
        return {};
    }
    // Pushed last to first, so that branch j's subtree leaves the stack before entry j, and entry j
    // before branch j + 1's.
    if (branch(fitting) != 0) walk.pending.push_back({.node = branch(fitting)});
    for (std::size_t i = fitting; i-- > 0;) {
        walk.pending.push_back({.entry = entry(i), .rank = first_rank + static_cast<std::uint32_t>(i)});
        if (branch(i) != 0) walk.pending.push_back({.node = branch(i)});
    }
    return {};
}

}  // namespace quorvel
