// Field-by-field readers and writers of the QVA records.
#include "quorvel/dat/archive/qva_format.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "quorvel/common/record_reader.hpp"

namespace quorvel {

namespace {

// Copies the first N bytes of `bytes` into a fixed array. When fewer than N are given, the rest
// stay zero, and bytes past N are dropped.
template <std::size_t N>
std::array<std::uint8_t, N> to_array(std::span<const std::uint8_t> bytes) {
    std::array<std::uint8_t, N> out{};
    std::copy_n(bytes.begin(), std::min(N, bytes.size()), out.begin());
    return out;
}

/// Appends fields to a fixed-size record buffer.
template <std::size_t N>
class RecordWriter {
public:
    // Stores `value` through store_le at the current position and advances by sizeof(T), so the
    // order of chained calls is the order of fields in the record. The widths of all calls must
    // add up to exactly N.
    template <class T>
    RecordWriter& le(T value) {
        store_le(out_.data() + pos_, value);
        pos_ += sizeof(T);
        return *this;
    }
    // Copies a fixed-size byte field, such as the magic or a namespace, whole at the current
    // position.
    template <std::size_t M>
    RecordWriter& bytes(const std::array<std::uint8_t, M>& b) {
        std::copy(b.begin(), b.end(), out_.begin() + static_cast<std::ptrdiff_t>(pos_));
        pos_ += M;
        return *this;
    }
    // The assert runs only in builds without NDEBUG. It fires when the chained fields leave the
    // record short of N bytes.
    std::array<std::uint8_t, N> done() const {
        assert(pos_ == N && "record layout does not fill its record size");
        return out_;
    }

private:
    std::array<std::uint8_t, N> out_{};
    // Position of the next byte to write. out_ starts zeroed, so bytes never written stay zero.
    std::size_t pos_ = 0;
};

}  // namespace

// Fields are read in the same order and widths as to_bytes writes them, so changing one without
// the other breaks the round trip. r.finish(h) decides whether the record or the reader's error
// comes back.
RecordResult<QvaHeader> QvaHeader::read(ByteCursor& cursor) {
    RecordReader r(cursor, "QvaHeader");
    QvaHeader h;
    h.magic = to_array<4>(r.bytes("magic", 4));
    h.version = r.u32("version");
    h.entry_count = r.u32("entry_count");
    h.index_offset = r.u64("index_offset");
    h.metadata_size = r.u32("metadata_size");
    return r.finish(h);
}

std::array<std::uint8_t, QvaHeader::record_size> QvaHeader::to_bytes() const {
    RecordWriter<record_size> w;
    w.bytes(magic).le(version).le(entry_count).le(index_offset).le(metadata_size);
    return w.done();
}

// Takes one whole entry's bytes through qva_entry_layout and forwards its error when the cursor
// holds too few. It then decodes the first record_size of those bytes.
RecordResult<QvaEntry> QvaEntry::read(ByteCursor& cursor) {
    auto bytes = qva_entry_layout.take(cursor);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return decode(bytes->first<record_size>());
}

std::array<std::uint8_t, QvaEntry::record_size> QvaEntry::to_bytes() const {
    RecordWriter<record_size> w;
    // The order and widths here fix where each field lies in a record. QvaBlockColumns finds
    // file_id at qva_entry_layout's offset, so this order and that layout must agree.
    w.bytes(namespace_).le(file_id).le(type_id).le(offset).le(size).le(comp_size).le(flags).le(storage_id).le(reserved);
    return w.done();
}

// Parses the stored namespace bytes on each call. Bytes that do not form a valid ResourceNamespace
// therefore give an error here, not when the entry was read.
DatResult<ResourceNamespace> QvaEntry::namespace_id() const { return ResourceNamespace::from_bytes(namespace_); }

// Reads the namespace bytes first, then start_index and entry_count, the same order in which
// to_bytes writes them.
RecordResult<QvaNamespaceIndexEntry> QvaNamespaceIndexEntry::read(ByteCursor& cursor) {
    RecordReader r(cursor, "QvaNamespaceIndexEntry");
    QvaNamespaceIndexEntry e;
    e.namespace_ = to_array<ResourceNamespace::max_len>(r.bytes("namespace", ResourceNamespace::max_len));
    e.start_index = r.u32("start_index");
    e.entry_count = r.u32("entry_count");
    return r.finish(e);
}

std::array<std::uint8_t, QvaNamespaceIndexEntry::record_size> QvaNamespaceIndexEntry::to_bytes() const {
    RecordWriter<record_size> w;
    w.bytes(namespace_).le(start_index).le(entry_count);
    return w.done();
}

RecordResult<QvaDirectoryHeader> QvaDirectoryHeader::read(ByteCursor& cursor) {
    RecordReader r(cursor, "QvaDirectoryHeader");
    QvaDirectoryHeader h;
    h.block_records = r.u32("block_records");
    h.block_count = r.u32("block_count");
    h.dictionary_count = r.u32("dictionary_count");
    h.reserved = r.u32("reserved");
    return r.finish(h);
}

std::array<std::uint8_t, QvaDirectoryHeader::record_size> QvaDirectoryHeader::to_bytes() const {
    RecordWriter<record_size> w;
    w.le(block_records).le(block_count).le(dictionary_count).le(reserved);
    return w.done();
}

RecordResult<QvaDictionaryRecord> QvaDictionaryRecord::read(ByteCursor& cursor) {
    RecordReader r(cursor, "QvaDictionaryRecord");
    QvaDictionaryRecord d;
    d.offset = r.u64("offset");
    d.size = r.u32("size");
    d.dict_id = r.u32("dict_id");
    return r.finish(d);
}

std::array<std::uint8_t, QvaDictionaryRecord::record_size> QvaDictionaryRecord::to_bytes() const {
    RecordWriter<record_size> w;
    w.le(offset).le(size).le(dict_id);
    return w.done();
}

RecordResult<QvaIndexBlockRecord> QvaIndexBlockRecord::read(ByteCursor& cursor) {
    RecordReader r(cursor, "QvaIndexBlockRecord");
    QvaIndexBlockRecord b;
    b.offset = r.u64("offset");
    b.comp_size = r.u32("comp_size");
    b.first_file_id = r.u32("first_file_id");
    return r.finish(b);
}

std::array<std::uint8_t, QvaIndexBlockRecord::record_size> QvaIndexBlockRecord::to_bytes() const {
    RecordWriter<record_size> w;
    w.le(offset).le(comp_size).le(first_file_id);
    return w.done();
}

// Lays the entries out column-major: byte k of record i goes to out[k * n + i], so each byte
// position of all records stands together. With n = 3, byte 1 of record 2 lands at 1 * 3 + 2 = 5.
// QvaBlockColumns reads this layout back. An empty span gives an empty vector.
std::vector<std::uint8_t> qva_block_bytes(std::span<const QvaEntry> entries) {
    const std::size_t n = entries.size();
    std::vector<std::uint8_t> out(n * QvaEntry::record_size);
    for (std::size_t i = 0; i < n; ++i) {
        const auto record = entries[i].to_bytes();
        for (std::size_t k = 0; k < QvaEntry::record_size; ++k) out[k * n + i] = record[k];
    }
    return out;
}

namespace {

// Byte offset of file_id inside a record. In the column layout its four bytes are columns
// file_id_column to file_id_column + 3, each column count_ bytes long.
constexpr std::size_t file_id_column = qva_entry_layout.offset("file_id");

// Sixteen bytes in one vector register, so that sixteen columns of sixteen records are turned into
// sixteen records' pieces a register at a time (GCC and Clang both know these vectors).
using Bytes16 = std::uint8_t __attribute__((vector_size(16)));

/// Transposes a 16 × 16 byte matrix, rows in `v`. Each round interleaves row i with row i + 8, which
/// rotates the eight bits of an element's (row, column) position by one; four rounds swap row and
/// column.
void transpose(std::array<Bytes16, 16>& v) {
    for (int round = 0; round < 4; ++round) {
        std::array<Bytes16, 16> w;
        for (std::size_t i = 0; i < 8; ++i) {
            w[2 * i] = __builtin_shufflevector(v[i], v[i + 8], 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
            w[2 * i + 1] =
                __builtin_shufflevector(v[i], v[i + 8], 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
        }
        // Each output row mixes two input rows, so a round is built in w and copied back whole.
        // Writing into v in place would overwrite rows the round still needs.
        v = w;
    }
}

}  // namespace

// Gathers record i's four file_id bytes, one from each of four consecutive columns that lie count_
// bytes apart, with the first column as the lowest byte. i must be below count_.
std::uint32_t QvaBlockColumns::file_id(std::size_t i) const {
    const std::uint8_t* p = bytes_.data() + file_id_column * count_ + i;
    return std::uint32_t{p[0]} | std::uint32_t{p[count_]} << 8 | std::uint32_t{p[2 * count_]} << 16 |
           std::uint32_t{p[3 * count_]} << 24;
}

// Binary search over [from, to) for the first record whose file_id is not below id; it gives `to`
// when there is none. The result is meaningful only when ids ascend in that range. With ids 3, 7,
// 7, 9 and id 7 it gives 1.
std::size_t QvaBlockColumns::lower_bound(std::size_t from, std::size_t to, std::uint32_t id) const {
    while (from < to) {
        const std::size_t mid = from + (to - from) / 2;
        if (file_id(mid) < id) from = mid + 1;
        else to = mid;
    }
    return from;
}

// Brings a single record back to row form through copy_records. There n is 1, so the record takes
// the byte-by-byte path.
QvaEntry QvaBlockColumns::entry(std::size_t i) const {
    std::array<std::uint8_t, QvaEntry::record_size> record{};
    copy_records(i, record);
    return QvaEntry::decode(record);
}

// Writes records first to first + n - 1 in row form into out, where n is out.size() / record_size,
// and first + n must not pass count_. Bytes of out beyond the n whole records are left as they
// are.
void QvaBlockColumns::copy_records(std::size_t first, std::span<std::uint8_t> out) const {
    constexpr std::size_t size = QvaEntry::record_size;
    const std::size_t n = out.size() / size;
    std::size_t i = 0;
    // Sixteen records at a time, sixteen columns at a time; the last group of columns overlaps the one
    // before it, as 60 is no multiple of 16, and writes its shared columns again with the same bytes.
    for (; i + 16 <= n; i += 16) {
        // Column starts 0, 16, 32 and size - 16 (44 for 60-byte records) cover every column. The
        // last group writes columns 44 to 47 a second time.
        for (const std::size_t column : {std::size_t{0}, std::size_t{16}, std::size_t{32}, size - 16}) {
            std::array<Bytes16, 16> v;
            for (std::size_t k = 0; k < 16; ++k)
                std::memcpy(&v[k], bytes_.data() + (column + k) * count_ + first + i, 16);
            transpose(v);
            for (std::size_t r = 0; r < 16; ++r) std::memcpy(out.data() + (i + r) * size + column, &v[r], 16);
        }
    }
    // Records left after the groups of sixteen, or all of them when fewer than sixteen are wanted,
    // are gathered one byte at a time.
    for (; i < n; ++i)
        for (std::size_t k = 0; k < size; ++k) out[i * size + k] = bytes_[k * count_ + first + i];
}

// Accepts lengths up to 4294967295, the largest uint32 value. A length of exactly 4 GiB already
// fails.
DatResult<void> check_qva_payload_length(const ResourceNamespace& ns, std::uint32_t file_id, std::uint64_t length) {
    if (length <= std::numeric_limits<std::uint32_t>::max()) return {};
    return std::unexpected(DatError::other(
        fmt::format("payload of {0}:0x{1:08X} is {2} bytes; QVA entries must be smaller than 4 GiB", ns, file_id, length)));
}

// The bound is inclusive: exactly qva_max_entry_count entries pass.
DatResult<void> check_qva_entry_count(std::uint64_t count) {
    if (count <= qva_max_entry_count) return {};
    return std::unexpected(
        DatError::other(fmt::format("QVA archives cannot hold more than {} entries", qva_max_entry_count)));
}

}  // namespace quorvel
