// Opening, lookups and payload reads of QVA archives.
#include "quorvel/dat/archive/qva_reader.hpp"

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <mutex>
#include <new>

// For ZSTD_createDDict_byReference.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

namespace quorvel {

namespace {

// Every allocation failure is reported as Other with the byte count that could not be had, not as
// corruption.
DatError out_of_memory(std::uint64_t bytes) {
    return DatError::other(fmt::format("Out of memory: cannot allocate {0} bytes", bytes));
}

/// A zero-filled buffer of `n` bytes, or nothing when the allocation fails.
std::optional<std::vector<std::uint8_t>> try_buffer(std::size_t n) {
    // A size read from the file can be huge. Catching bad_alloc turns that into an empty result
    // instead of an exception leaving the reader.
    try {
        return std::vector<std::uint8_t>(n);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

/// Sizes `bytes` to `n`, leaving new bytes as they come; fails with Other when memory cannot be had.
DatResult<void> resize_scratch(ScratchBytes& bytes, std::size_t n) {
    // Turns a bad_alloc from resize into an Other error that names n.
    try {
        bytes.resize(n);
        return {};
    } catch (const std::bad_alloc&) {
        return std::unexpected(out_of_memory(n));
    }
}

// Keeps allocation failures apart from data that zstd rejects. Callers report out of memory for
// the first and corruption or a failed decompression for the second.
enum class DecompressFailure { Zstd, OutOfMemory };

/// This thread's decompression context, made on first use; none when it cannot be allocated. Setting
/// one up costs far more than decompressing a small entry, and every call starts a new frame anyway.
ZSTD_DCtx* thread_context() {
    // Freed with ZSTD_freeDCtx when the thread ends. A failed creation leaves it null, and the
    // next call tries again.
    thread_local std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> context(nullptr, &ZSTD_freeDCtx);
    if (!context) context.reset(ZSTD_createDCtx());
    return context.get();
}

/// Puts a decompression context back to its defaults, dropping any frame and dictionary it holds.
struct ContextReset {
    // Used as the deleter of a unique_ptr that does not own the context. At scope exit it resets
    // the thread's shared context instead of freeing it.
    void operator()(ZSTD_DCtx* context) const { ZSTD_DCtx_reset(context, ZSTD_reset_session_and_parameters); }
};

/// How many bytes a decompression of `data` into at most `capacity` bytes may produce: the frame's
/// declared content size when `data` is one frame that declares it (zstd then insists on exactly that
/// length), so that a small frame cannot make us reserve the whole capacity.
std::size_t output_limit(std::span<const std::uint8_t> data, std::size_t capacity) {
    // With a capacity of 1000 and one whole frame declaring 200 bytes, the limit is 200. Trailing
    // bytes or a second frame make the frame's compressed size differ from data.size(), and then
    // the limit is the capacity. A frame that declares no size also gets the capacity. A declared
    // 5000 is cut to 1000.
    const unsigned long long declared = ZSTD_getFrameContentSize(data.data(), data.size());
    if (declared != ZSTD_CONTENTSIZE_UNKNOWN && declared != ZSTD_CONTENTSIZE_ERROR &&
        ZSTD_findFrameCompressedSize(data.data(), data.size()) == data.size())
        return static_cast<std::size_t>(std::min<unsigned long long>(capacity, declared));
    return capacity;
}

/// Decompresses `data` into `out`, giving the length produced.
std::expected<std::size_t, DecompressFailure> decompress_to(std::span<std::uint8_t> out,
                                                            std::span<const std::uint8_t> data,
                                                            const ZSTD_DDict* dictionary) {
    // A null context means the thread's context could not be allocated, which is an allocation
    // failure, not bad data.
    ZSTD_DCtx* dctx = thread_context();
    if (!dctx) return std::unexpected(DecompressFailure::OutOfMemory);
    const std::size_t n =
        dictionary ? ZSTD_decompress_usingDDict(dctx, out.data(), out.size(), data.data(), data.size(), dictionary)
                   : ZSTD_decompressDCtx(dctx, out.data(), out.size(), data.data(), data.size());
    // Every zstd error, including an output too small for the frame, becomes Zstd.
    if (ZSTD_isError(n)) return std::unexpected(DecompressFailure::Zstd);
    return n;
}

/// Decompresses into at most `capacity` bytes (see output_limit). The buffer is left uninitialised,
/// so an unknown size costs address space, not touched memory, beyond what the frame really produces.
std::expected<std::vector<std::uint8_t>, DecompressFailure> decompress_bounded(std::span<const std::uint8_t> data,
                                                                               std::size_t capacity,
                                                                               const ZSTD_DDict* dictionary = nullptr) {
    const std::size_t limit = output_limit(data, capacity);
    try {
        // Both this buffer and the vector built from it can throw bad_alloc. Only the n bytes
        // actually produced are copied out, so the result's size is what the frame gave.
        const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(limit);
        auto n = decompress_to({buffer.get(), limit}, data, dictionary);
        if (!n) return std::unexpected(n.error());
        return std::vector<std::uint8_t>(buffer.get(), buffer.get() + *n);
    } catch (const std::bad_alloc&) {
        return std::unexpected(DecompressFailure::OutOfMemory);
    }
}

/// Version 3: the directory header and its dictionary records, checked against the file and the
/// entry count.
struct Directory {
    // Kept as read and validated. Its block_records and block_count drive every index lookup of a
    // version 3 archive.
    QvaDirectoryHeader header;
    // Listed in file order. Dictionary k, counted from 1, is element k - 1, matching an entry's
    // storage_id.
    std::vector<QvaDictionaryRecord> dictionaries;
};

// Each check relies on the one before: the header fits, the dictionary and block counts are in
// range, the whole directory fits, then each dictionary record lies in the payload area. The
// directory is its header, then block_count index block records, then dictionary_count dictionary
// records.
DatResult<Directory> read_directory(const File& file, const QvaHeader& h, std::uint64_t file_len,
                                   std::uint64_t metadata_offset) {
    const auto beyond = [&](std::uint64_t end) {
        return DatError::corruption(fmt::format("QVA directory extends beyond file size ({0} > {1})", end, file_len));
    };
    // Compares against file_len - index_offset only after checking index_offset <= file_len, so
    // the sum that could overflow is never formed.
    if (h.index_offset > file_len || file_len - h.index_offset < QvaDirectoryHeader::record_size)
        return std::unexpected(beyond(h.index_offset + QvaDirectoryHeader::record_size));
    std::array<std::uint8_t, QvaDirectoryHeader::record_size> raw{};
    if (auto read = file.read_exact_at(raw, h.index_offset); !read) return std::unexpected(DatError(read.error()));
    ByteCursor cursor(raw);
    auto header = QvaDirectoryHeader::read(cursor);
    if (!header) return std::unexpected(DatError(std::move(header.error())));
    const QvaDirectoryHeader& d = *header;

    if (d.dictionary_count > QvaDirectoryHeader::max_dictionaries)
        return std::unexpected(DatError::corruption(fmt::format("QVA archive lists {0} dictionaries; at most {1} are allowed",
                                                                d.dictionary_count, QvaDirectoryHeader::max_dictionaries)));
    std::uint64_t blocks_needed = 0;
    if (h.entry_count != 0) {
        if (d.block_records == 0 || d.block_records > QvaDirectoryHeader::max_block_records)
            return std::unexpected(DatError::corruption(fmt::format(
                "QVA index blocks of {0} records are out of range (1 to {1})", d.block_records,
                QvaDirectoryHeader::max_block_records)));
        // Ceiling division: 1000 entries in blocks of 256 need (1000 + 255) / 256 = 4 blocks, and
        // the last holds 232 records. With no entries, block_records is not checked and zero
        // blocks are needed.
        blocks_needed = (std::uint64_t{h.entry_count} + d.block_records - 1) / d.block_records;
    }
    if (d.block_count != blocks_needed)
        return std::unexpected(DatError::corruption(fmt::format("QVA directory lists {0} index blocks, but {1} entries need {2}",
                                                                d.block_count, h.entry_count, blocks_needed)));
    // Computed in 64 bits, so neither the count sum nor the product can overflow before the
    // comparison with what remains after index_offset.
    const std::uint64_t length = QvaDirectoryHeader::record_size +
                                 (std::uint64_t{d.dictionary_count} + d.block_count) * QvaIndexBlockRecord::record_size;
    if (length > file_len - h.index_offset) return std::unexpected(beyond(h.index_offset + length));

    // Holds at most max_dictionaries records, as checked above, so this allocation is bounded.
    std::vector<std::uint8_t> records(std::size_t{d.dictionary_count} * QvaDictionaryRecord::record_size);
    const std::uint64_t dictionaries_at =
        h.index_offset + QvaDirectoryHeader::record_size + std::uint64_t{d.block_count} * QvaIndexBlockRecord::record_size;
    if (auto read = file.read_exact_at(records, dictionaries_at); !read)
        return std::unexpected(DatError(read.error()));
    ByteCursor dictionary_cursor(records);
    std::vector<QvaDictionaryRecord> dictionaries;
    // k counts from 1 so that messages number dictionaries the way an entry's storage_id does.
    for (std::uint32_t k = 1; k <= d.dictionary_count; ++k) {
        auto record = QvaDictionaryRecord::read(dictionary_cursor);
        if (!record) return std::unexpected(DatError(std::move(record.error())));
        if (record->size > QvaDictionaryRecord::max_size)
            return std::unexpected(DatError::corruption(fmt::format(
                "QVA dictionary {0} is {1} bytes, more than the {2} a dictionary may have", k, record->size,
                QvaDictionaryRecord::max_size)));
        // Dictionaries lie in the payload area, between the header and the namespace metadata.
        const std::uint64_t area_end = metadata_offset;
        // offset > area_end is tested first, so area_end - offset cannot wrap. A dictionary may
        // end exactly at metadata_offset.
        if (record->offset < QvaHeader::record_size || record->offset > area_end || record->size > area_end - record->offset)
            return std::unexpected(DatError::corruption(fmt::format(
                "QVA dictionary {0} at offset {1} + size {2} lies outside the payload area {3}..{4}", k, record->offset,
                record->size, QvaHeader::record_size, area_end)));
        dictionaries.push_back(*record);
    }
    return Directory{d, std::move(dictionaries)};
}

// Corruption error whose message names the index block.
DatError block_damage(std::uint32_t block, std::string_view what) {
    return DatError::corruption(fmt::format("QVA index block {0} {1}", block, what));
}

}  // namespace

/// One slot per dictionary, filled at most once.
struct QvaReader::DictionarySlots {
    // once guards the loading. After a call_once that returns, either digested or error is set.
    struct Slot {
        std::once_flag once;
        // The dictionary as read; `digested` refers to it rather than holding a copy.
        ScratchBytes bytes;
        // Declared after bytes, so it is destroyed first. The digested dictionary refers to bytes
        // and must not outlive them.
        std::unique_ptr<ZSTD_DDict, decltype(&ZSTD_freeDDict)> digested{nullptr, &ZSTD_freeDDict};
        std::optional<DatError> error;
    };

    // The slot count is fixed at construction and the slots never move, which the once_flags need
    // because they are neither copyable nor movable.
    explicit DictionarySlots(std::size_t n) : slots(std::make_unique<Slot[]>(n)) {}

    std::unique_ptr<Slot[]> slots;
    // Counts dictionaries loaded without error. Relaxed ordering is enough because the count is
    // only reported, never used to publish slot contents.
    std::atomic<std::size_t> loaded{0};
};

void QvaReader::SlotsDeleter::operator()(DictionarySlots* slots) const noexcept { delete slots; }

// slots_ is sized from dictionaries_ after the move. That holds only if dictionaries_ is declared
// before slots_, since members are initialised in declaration order.
QvaReader::QvaReader(File file, QvaHeader header, std::uint64_t file_len, std::vector<NamespaceSpan> spans,
                     std::optional<QvaDirectoryHeader> directory, std::vector<QvaDictionaryRecord> dictionaries)
    : file_(std::move(file)),
      header_(header),
      file_len_(file_len),
      spans_(std::move(spans)),
      directory_(directory),
      dictionaries_(std::move(dictionaries)),
      slots_(new DictionarySlots(dictionaries_.size())) {}

QvaReader::QvaReader(QvaReader&&) noexcept = default;
QvaReader& QvaReader::operator=(QvaReader&&) noexcept = default;
QvaReader::~QvaReader() = default;

// Raised by lookups that give no namespace when the archive has more than one.
DatError multiple_namespaces_error(std::uint32_t version) {
    return DatError::other(
        fmt::format("QVA v{} archive contains multiple namespaces; explicit namespace lookup is required", version));
}

// Drops the reason for failure: an allocation failure and bad data both give nullopt.
std::optional<std::vector<std::uint8_t>> decompress_zstd(std::span<const std::uint8_t> data, std::size_t capacity,
                                                         const ZSTD_DDict_s* dictionary) {
    auto result = decompress_bounded(data, capacity, dictionary);
    if (!result) return std::nullopt;
    return std::move(*result);
}

// Open errors carry the path. All format checks happen in from_source.
DatResult<QvaReader> QvaReader::open(const std::filesystem::path& path) {
    auto file = File::open_read(path);
    if (!file) return std::unexpected(DatError::path_error(path, file.error()));
    return from_source(std::move(*file));
}

// Reads and checks the header, then the directory for version 3, then the namespace metadata. A
// reader is built only when all of it agrees with the file's length and the entry count.
DatResult<QvaReader> QvaReader::from_source(File file) {
    std::array<std::uint8_t, QvaHeader::record_size> raw{};
    if (auto read = file.read_exact_at(raw, 0); !read) return std::unexpected(DatError(read.error()));
    ByteCursor header_cursor(raw);
    auto header = QvaHeader::read(header_cursor);
    if (!header) return std::unexpected(DatError(std::move(header.error())));
    const QvaHeader& h = *header;

    if (h.magic != QvaHeader::expected_magic) return std::unexpected(DatError::invalid_magic("QVA"));
    // Two versions are accepted. current_version has a flat index of entry records at
    // index_offset. dictionary_version's index_offset points at a directory of compressed blocks.
    const bool blocked = h.version == QvaHeader::dictionary_version;
    if (h.version != QvaHeader::current_version && !blocked)
        return std::unexpected(DatError::unsupported_version(h.version));

    const auto file_len = file.length();
    if (!file_len) return std::unexpected(DatError(file_len.error()));

    // The product cannot overflow in 64 bits. An index larger than the uint32 range is taken as
    // corruption, for version 3 as well.
    const std::uint64_t index_len = std::uint64_t{h.entry_count} * QvaEntry::record_size;
    if (index_len > std::numeric_limits<std::uint32_t>::max())
        return std::unexpected(DatError::corruption("QVA index size overflow"));
    // A version 3 index is not a flat run of records at index_offset, so read_directory checks its
    // extent instead.
    if (!blocked) {
        if (h.index_offset > std::numeric_limits<std::uint64_t>::max() - index_len)
            return std::unexpected(DatError::corruption("QVA index range overflow"));
        const std::uint64_t index_end = h.index_offset + index_len;
        if (index_end > *file_len)
            return std::unexpected(
                DatError::corruption(fmt::format("QVA index extends beyond file size ({0} > {1})", index_end, *file_len)));
    }
    // Metadata sits directly before index_offset. A metadata_size above index_offset would wrap
    // the subtraction.
    if (h.metadata_size > h.index_offset) return std::unexpected(DatError::corruption("QVA metadata offset underflow"));
    const std::uint64_t metadata_offset = h.index_offset - h.metadata_size;
    if (metadata_offset < QvaHeader::record_size)
        return std::unexpected(
            DatError::corruption(fmt::format("QVA metadata offset {0} is within header area", metadata_offset)));
    // Lookups go through spans, so an archive with entries but no metadata is rejected. With zero
    // entries the metadata may be absent, and spans stays empty.
    if (h.entry_count != 0 && h.metadata_size == 0)
        return std::unexpected(DatError::corruption(
            fmt::format("QVA v{} archives with entries must include namespace metadata", h.version)));
    std::optional<Directory> directory;
    if (blocked) {
        auto read = read_directory(file, h, *file_len, metadata_offset);
        if (!read) return std::unexpected(std::move(read.error()));
        directory = std::move(*read);
    }

    std::vector<NamespaceSpan> spans;
    if (h.metadata_size != 0) {
        // The metadata block ends where the index begins, inside the file: its size is bounded.
        auto block = try_buffer(h.metadata_size);
        if (!block) return std::unexpected(out_of_memory(h.metadata_size));
        if (auto read = file.read_exact_at(*block, metadata_offset); !read)
            return std::unexpected(DatError(read.error()));

        ByteCursor cursor(*block);
        const auto count = cursor.u32();
        if (!count) return std::unexpected(DatError(std::move(count.error())));
        // The block holds a count and then that many fixed-size records, with nothing after. For 2
        // namespaces it must be exactly 4 + 2 * QvaNamespaceIndexEntry::record_size bytes.
        const std::uint64_t required = 4 + std::uint64_t{*count} * QvaNamespaceIndexEntry::record_size;
        if (required != h.metadata_size)
            return std::unexpected(DatError::corruption(fmt::format(
                "QVA metadata size mismatch: header says {0}, metadata contents require {1}", h.metadata_size, required)));

        std::uint32_t expected_start = 0;
        for (std::uint32_t k = 0; k < *count; ++k) {
            auto record = QvaNamespaceIndexEntry::read(cursor);
            if (!record) return std::unexpected(DatError(std::move(record.error())));
            auto ns = ResourceNamespace::from_bytes(record->namespace_);
            if (!ns) return std::unexpected(std::move(ns.error()));
            // Strict order lets lookups binary-search spans_, and it rules out the same namespace
            // appearing twice.
            if (!spans.empty() && !(spans.back().namespace_ < *ns))
                return std::unexpected(DatError::corruption("QVA namespace metadata is not strictly sorted"));
            // Spans must tile the index in order. With 8 entries, spans starting at 0 with 5
            // entries and at 5 with 3 pass, but a second span starting at 6 fails.
            if (record->start_index != expected_start)
                return std::unexpected(DatError::corruption(
                    fmt::format("QVA namespace metadata is not contiguous: expected start {0}, found {1}", expected_start,
                                record->start_index)));
            // Checks the sum before forming it, so end cannot wrap.
            if (record->entry_count > std::numeric_limits<std::uint32_t>::max() - record->start_index)
                return std::unexpected(DatError::corruption("QVA namespace span overflow"));
            const std::uint32_t end = record->start_index + record->entry_count;
            if (end > h.entry_count)
                return std::unexpected(DatError::corruption(
                    fmt::format("QVA namespace span exceeds total entry count ({0} > {1})", end, h.entry_count)));
            spans.push_back(NamespaceSpan{*ns, record->start_index, record->entry_count});
            expected_start = end;
        }
        // The spans must reach entry_count exactly, so every entry belongs to exactly one
        // namespace.
        if (expected_start != h.entry_count)
            return std::unexpected(DatError::corruption(fmt::format(
                "QVA namespace metadata covered {0} entries but header declares {1}", expected_start, h.entry_count)));
    }

    if (!directory) return QvaReader(std::move(file), h, *file_len, std::move(spans), std::nullopt, {});
    return QvaReader(std::move(file), h, *file_len, std::move(spans), directory->header,
                     std::move(directory->dictionaries));
}

// A lookup without a namespace succeeds only in an archive of exactly one namespace. With no
// spans, every id gives not_found.
DatResult<QvaEntry> QvaReader::find_entry(std::uint32_t file_id) const {
    if (spans_.empty()) return std::unexpected(DatError::not_found(file_id));
    if (spans_.size() > 1) return std::unexpected(multiple_namespaces_error(header_.version));
    return find_entry_with_namespace_id(spans_.front().namespace_, file_id);
}

// Spans are sorted by namespace, so the one sought is found by upper_bound followed by one step
// back.
DatResult<QvaEntry> QvaReader::find_entry_with_namespace_id(const ResourceNamespace& ns, std::uint32_t file_id) const {
    // The last span whose namespace is not greater than the one sought, if it is that one.
    const auto after = std::upper_bound(spans_.begin(), spans_.end(), ns,
                                        [](const ResourceNamespace& v, const NamespaceSpan& s) { return v < s.namespace_; });
    if (after == spans_.begin() || std::prev(after)->namespace_ != ns) return std::unexpected(DatError::not_found(file_id));
    const NamespaceSpan& span = *std::prev(after);
    // Version 3 indexes are searched block by block. An empty span falls through to not_found
    // below.
    if (directory_ && span.entry_count != 0) return find_in_blocks(span, file_id);
    // Besides empty spans, this rejects a span whose last index would pass the uint32 range, so hi
    // below cannot wrap.
    if (span.entry_count == 0 || span.entry_count - 1 > std::numeric_limits<std::uint32_t>::max() - span.start_index)
        return std::unexpected(DatError::not_found(file_id));

    std::uint32_t lo = span.start_index;
    std::uint32_t hi = span.start_index + (span.entry_count - 1);
    // Reads one entry from the file per step. The search needs file ids to ascend within the span.
    while (lo <= hi) {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        auto entry = read_entry_at(mid);
        if (!entry) return entry;
        if (entry->file_id == file_id) return entry;
        if (entry->file_id > file_id) {
            // Stepping below the span's first entry would leave it (and wrap at index 0).
            if (mid == span.start_index) break;
            hi = mid - 1;
        } else {
            if (mid == std::numeric_limits<std::uint32_t>::max()) break;
            lo = mid + 1;
        }
    }
    return std::unexpected(DatError::not_found(file_id));
}

// Example with per_block 256 and a span at 1000 with 2000 entries: span_end is 3000 and blocks 3
// to 11 hold the span. Those nine block records fit one window, so they are read in a single call.
DatResult<QvaEntry> QvaReader::find_in_blocks(const NamespaceSpan& span, std::uint32_t file_id) const {
    // The span's records lie in blocks first..last; the one to search is the last whose first id
    // is not above file_id, the first block always qualifying (it may begin in another namespace).
    const std::uint32_t per_block = directory_->block_records;
    const std::uint64_t span_end = std::uint64_t{span.start_index} + span.entry_count;
    std::uint32_t lo = span.start_index / per_block;
    std::uint32_t hi = static_cast<std::uint32_t>((span_end - 1) / per_block);
    // Halve with single records until the candidates fit one read, then search them in memory: a
    // lookup makes a few reads instead of one per halving.
    constexpr std::uint32_t window_records = 256;
    // mid rounds up, so lo = mid always moves forward and the loop ends. On exit at most
    // window_records candidates remain.
    while (hi - lo >= window_records) {
        const std::uint32_t mid = lo + (hi - lo + 1) / 2;
        auto record = read_block_record(mid);
        if (!record) return std::unexpected(std::move(record.error()));
        if (record->first_file_id <= file_id) lo = mid;
        else hi = mid - 1;
    }
    // hi - lo + 1 is at most window_records here, so raw fits inside the array.
    std::array<std::uint8_t, window_records * QvaIndexBlockRecord::record_size> window;
    const std::span<std::uint8_t> raw(window.data(), std::size_t{hi - lo + 1} * QvaIndexBlockRecord::record_size);
    if (auto read = file_.read_exact_at(raw, block_record_offset(lo)); !read) return std::unexpected(DatError(read.error()));
    const auto record_at = [raw, window_first = lo](std::uint32_t block) {
        ByteCursor cursor(raw.subspan(std::size_t{block - window_first} * QvaIndexBlockRecord::record_size));
        return *QvaIndexBlockRecord::read(cursor);  // a whole record lies there
    };
    // Finds the last candidate block whose first id is not above file_id. When no block qualifies,
    // lo stays at the span's first block, and a missing id then gives not_found.
    while (lo < hi) {
        const std::uint32_t mid = lo + (hi - lo + 1) / 2;
        if (record_at(mid).first_file_id <= file_id) lo = mid;
        else hi = mid - 1;
    }
    // A local buffer, so nothing is cached between lookups.
    QvaRecordBuffer buffer;
    auto columns = load_block(lo, record_at(lo), buffer);
    if (!columns) return std::unexpected(std::move(columns.error()));
    const std::uint64_t block_start = std::uint64_t{lo} * per_block;
    // Clamps the search to the span's own records in the block. With block_start 768 and a span
    // starting at 1000, the search starts at record 232. last_record stops at the span's end or
    // the block's size, whichever comes first.
    const std::size_t first_record = std::max<std::uint64_t>(span.start_index, block_start) - block_start;
    const std::size_t last_record = std::min<std::uint64_t>(span_end - block_start, columns->size());
    const std::size_t found = columns->lower_bound(first_record, last_record, file_id);
    // lower_bound gives the first id not below file_id. Any other id at that position, or running
    // off the end, means the id is absent.
    if (found == last_record || columns->file_id(found) != file_id) return std::unexpected(DatError::not_found(file_id));
    return columns->entry(found);
}

// Block record k lies k records after the directory header.
std::uint64_t QvaReader::block_record_offset(std::uint32_t block) const {
    // The directory was checked at open to lie inside the file.
    return header_.index_offset + QvaDirectoryHeader::record_size +
           std::uint64_t{block} * QvaIndexBlockRecord::record_size;
}

DatResult<QvaIndexBlockRecord> QvaReader::read_block_record(std::uint32_t block) const {
    std::array<std::uint8_t, QvaIndexBlockRecord::record_size> raw{};
    if (auto read = file_.read_exact_at(raw, block_record_offset(block)); !read) return std::unexpected(DatError(read.error()));
    ByteCursor cursor(raw);
    auto record = QvaIndexBlockRecord::read(cursor);
    if (!record) return std::unexpected(DatError(std::move(record.error())));
    return *record;
}

// On a hit, returns columns over the bytes buffer already holds for this block, without reading
// the file.
DatResult<QvaBlockColumns> QvaReader::read_block(std::uint32_t block, QvaRecordBuffer& buffer) const {
    if (buffer.block == block) return QvaBlockColumns(buffer.block_bytes);
    auto record = read_block_record(block);
    if (!record) return std::unexpected(std::move(record.error()));
    return load_block(block, *record, buffer);
}

// Reads a block's frame into buffer.frame, decompresses it into buffer.block_bytes, and checks the
// result before marking buffer as holding this block.
DatResult<QvaBlockColumns> QvaReader::load_block(std::uint32_t block, const QvaIndexBlockRecord& record,
                                                 QvaRecordBuffer& buffer) const {
    // Cleared first, so a failure below never leaves buffer naming a block whose bytes were partly
    // replaced.
    buffer.block.reset();
    const std::uint64_t first = std::uint64_t{block} * directory_->block_records;
    // The last block may be short: with 1000 entries in blocks of 256, block 3 starts at 768 and
    // holds min(256, 232) = 232 records. block must be a valid block number, so that first is
    // below entry_count.
    const std::uint64_t count = std::min<std::uint64_t>(directory_->block_records, header_.entry_count - first);
    if (record.offset > file_len_ || record.comp_size > file_len_ - record.offset)
        return std::unexpected(block_damage(block, fmt::format("at offset {0} + comp_size {1} lies beyond file_len {2}",
                                                               record.offset, record.comp_size, file_len_)));
    if (auto sized = resize_scratch(buffer.frame, record.comp_size); !sized) return std::unexpected(sized.error());
    if (auto read = file_.read_exact_at(buffer.frame, record.offset); !read) return std::unexpected(DatError(read.error()));
    const std::uint64_t expected = count * QvaEntry::record_size;
    // A frame that declares fewer bytes than expected gets a smaller buffer, and the exact-size
    // check below then rejects it.
    const std::size_t limit = output_limit(buffer.frame, expected);
    if (auto sized = resize_scratch(buffer.block_bytes, limit); !sized) return std::unexpected(sized.error());
    auto produced = decompress_to(buffer.block_bytes, buffer.frame, nullptr);
    if (!produced) {
        if (produced.error() == DecompressFailure::OutOfMemory) return std::unexpected(out_of_memory(expected));
        return std::unexpected(block_damage(block, "cannot be decompressed"));
    }
    // The block must hold exactly count records. Fewer or more bytes mean the frame and the
    // directory disagree.
    if (*produced != expected)
        return std::unexpected(block_damage(block, fmt::format("holds {0} bytes; its {1} records need {2}", *produced,
                                                               count, expected)));
    const QvaBlockColumns columns(buffer.block_bytes);
    // Cross-checks the directory record against the decompressed data, since find_in_blocks chose
    // this block by that id.
    if (columns.file_id(0) != record.first_file_id)
        return std::unexpected(block_damage(block, fmt::format("begins with id {0:08X}, its directory record states {1:08X}",
                                                               columns.file_id(0), record.first_file_id)));
    // Marked only after every check has passed, so read_block's cache never serves a rejected
    // block.
    buffer.block = block;
    return columns;
}

// In version 3, each call decompresses the whole block into a fresh buffer, whereas
// read_records_at reuses its buffer's block. In other versions the record is read straight from
// the flat index.
DatResult<QvaEntry> QvaReader::read_entry_at(std::uint32_t index) const {
    if (directory_) {
        // A version 3 index has no flat range checked at open, so the position is checked against
        // entry_count here.
        if (index >= header_.entry_count)
            return std::unexpected(DatError::corruption(
                fmt::format("QVA index position {0} lies beyond the index of {1} entries", index, header_.entry_count)));
        QvaRecordBuffer buffer;
        auto columns = read_block(index / directory_->block_records, buffer);
        if (!columns) return std::unexpected(std::move(columns.error()));
        return columns->entry(index % directory_->block_records);
    }
    std::array<std::uint8_t, QvaEntry::record_size> raw{};
    // index_offset lies inside the file (checked at open), so this cannot wrap.
    const std::uint64_t offset = header_.index_offset + std::uint64_t{index} * QvaEntry::record_size;
    if (auto read = file_.read_exact_at(raw, offset); !read) return std::unexpected(DatError(read.error()));
    ByteCursor cursor(raw);
    auto entry = QvaEntry::read(cursor);
    if (!entry) return std::unexpected(DatError(std::move(entry.error())));
    return *entry;
}

// Gives at most count records from first, in row form. It gives fewer at the end of the index and
// none when first is past it. The span views buffer.records and stays valid until buffer is used
// again.
DatResult<std::span<const std::uint8_t>> QvaReader::read_records_at(std::uint32_t first, std::uint32_t count,
                                                                    QvaRecordBuffer& buffer) const {
    if (first >= header_.entry_count) return std::span<const std::uint8_t>{};
    const std::uint32_t n = std::min(count, header_.entry_count - first);
    // The index (version 3: its directory, one record per block) was checked to lie inside the file
    // at open, so this buffer is bounded by the file.
    const std::size_t bytes = std::size_t{n} * QvaEntry::record_size;
    // buffer.records only grows, so repeated calls reuse one allocation.
    if (buffer.records.size() < bytes)
        if (auto sized = resize_scratch(buffer.records, bytes); !sized) return std::unexpected(sized.error());
    const std::span<std::uint8_t> records(buffer.records.data(), bytes);
    if (directory_) {
        const std::uint32_t per_block = directory_->block_records;
        // Each turn copies what one block holds of the range. With blocks of 256, first 250 and 20
        // records, block 0 gives 6 and block 1 gives 14. read_block reuses buffer's block when
        // consecutive turns stay in it.
        for (std::uint32_t at = first; at < first + n;) {
            auto columns = read_block(at / per_block, buffer);
            if (!columns) return std::unexpected(std::move(columns.error()));
            const std::uint32_t from = at % per_block;
            const std::uint32_t take = std::min<std::uint32_t>(first + n - at, static_cast<std::uint32_t>(columns->size()) - from);
            columns->copy_records(from, records.subspan(std::size_t{at - first} * QvaEntry::record_size,
                                                        std::size_t{take} * QvaEntry::record_size));
            at += take;
        }
        return records;
    }
    const std::uint64_t offset = header_.index_offset + std::uint64_t{first} * QvaEntry::record_size;
    if (auto read = file_.read_exact_at(records, offset); !read) return std::unexpected(DatError(read.error()));
    return records;
}

namespace {

/// Why the stored bytes of `entry` cannot lie in a file of `file_len` bytes; none when they can.
std::optional<DatError> stored_range_fault(const QvaEntry& entry, std::uint64_t file_len) {
    // The overflow test comes first, so the sum below is formed only when it fits.
    if (entry.offset > std::numeric_limits<std::uint64_t>::max() - entry.comp_size)
        return DatError::corruption(fmt::format("Entry offset overflow for 0x{0:08X}: offset {1} + comp_size {2}",
                                                entry.file_id, entry.offset, entry.comp_size));
    const std::uint64_t end = entry.offset + entry.comp_size;
    if (end > file_len)
        return DatError::corruption(fmt::format("Entry range out of bounds for 0x{0:08X}: offset {1} + comp_size {2} > file_len {3}",
                                                entry.file_id, entry.offset, entry.comp_size, file_len));
    return std::nullopt;
}

}  // namespace

// Gives the bytes as stored, compressed or not, after checking that they lie inside the file.
DatResult<std::vector<std::uint8_t>> QvaReader::read_entry_stored(const QvaEntry& entry) const {
    if (auto fault = stored_range_fault(entry, file_len_)) return std::unexpected(std::move(*fault));
    return read_range(entry.offset, entry.comp_size);
}

// Gives up to n bytes from the start of the entry's data. Stored entries are read straight from
// the file. Compressed ones are streamed through only as much of the frame as the head needs. The
// result is shorter when the entry or its frame is.
DatResult<std::vector<std::uint8_t>> QvaReader::read_entry_head(const QvaEntry& entry, std::size_t n) const {
    if (auto fault = stored_range_fault(entry, file_len_)) return std::unexpected(std::move(*fault));
    if (!entry.compressed()) return read_range(entry.offset, std::min<std::uint64_t>(n, entry.comp_size));

    // The frame is fed a chunk at a time until the head is full: a frame's first block (at most
    // 128 KiB) is all zstd needs for the first bytes.
    constexpr std::size_t chunk_size = 16 * 1024;
    ZSTD_DCtx* dctx = thread_context();
    if (!dctx) return std::unexpected(out_of_memory(chunk_size));
    // The context serves the one-shot reads too, which must see neither this dictionary nor a frame
    // left half read.
    const std::unique_ptr<ZSTD_DCtx, ContextReset> reset_after(dctx);
    // An n above the entry's size is cut to that size, so a head never asks for more than the
    // entry holds.
    std::vector<std::uint8_t> head(std::min<std::size_t>(n, entry.size));
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min<std::uint64_t>(chunk_size, entry.comp_size)));
    ZSTD_outBuffer out{head.data(), head.size(), 0};
    bool frame_ended = false;
    // Stops once the head is full, all stored bytes have been fed, or zstd reports that the frame
    // ended by returning 0.
    for (std::uint64_t at = 0; out.pos < out.size && at < entry.comp_size && !frame_ended;) {
        const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), entry.comp_size - at));
        const std::span<std::uint8_t> piece(chunk.data(), length);
        if (auto read = file_.read_exact_at(piece, entry.offset + at); !read) return std::unexpected(DatError(read.error()));
        // The frame header, which names the dictionary id, is in the first chunk. So the
        // dictionary is chosen and referenced before anything is decompressed.
        if (at == 0) {
            auto dictionary = dictionary_for(entry, piece);
            if (!dictionary) return std::unexpected(std::move(dictionary.error()));
            if (*dictionary && ZSTD_isError(ZSTD_DCtx_refDDict(dctx, *dictionary)))
                return std::unexpected(DatError::decompression_failed(entry.file_id));
        }
        at += length;
        ZSTD_inBuffer in{piece.data(), piece.size(), 0};
        while (in.pos < in.size && out.pos < out.size && !frame_ended) {
            const std::size_t left = ZSTD_decompressStream(dctx, &out, &in);
            if (ZSTD_isError(left)) return std::unexpected(DatError::decompression_failed(entry.file_id));
            frame_ended = left == 0;
        }
    }
    // Trims the head to the bytes actually produced.
    head.resize(out.pos);
    return head;
}

namespace {

// Tests offset first so that file_length - offset cannot wrap.
DatResult<void> check_range(std::uint64_t offset, std::uint64_t length, std::uint64_t file_length) {
    if (offset > file_length || length > file_length - offset)
        return std::unexpected(DatError::corruption(
            fmt::format("Range of {0} bytes at offset {1} lies beyond the file's length of {2} bytes", length, offset,
                        file_length)));
    return {};
}

}  // namespace

// The range is bounded by the file's length before allocating, so a stored length cannot ask for
// more bytes than the file has.
DatResult<std::vector<std::uint8_t>> QvaReader::read_range(std::uint64_t offset, std::uint64_t length) const {
    if (auto in_file = check_range(offset, length, file_len_); !in_file) return std::unexpected(in_file.error());
    auto bytes = try_buffer(static_cast<std::size_t>(length));
    if (!bytes) return std::unexpected(out_of_memory(length));
    if (auto read = file_.read_exact_at(*bytes, offset); !read) return std::unexpected(DatError(read.error()));
    return std::move(*bytes);
}

// Makes the same checks as read_range but reads into a reusable buffer. into is resized even when
// it already had room.
DatResult<void> QvaReader::read_range_into(std::uint64_t offset, std::uint64_t length, ScratchBytes& into) const {
    if (auto in_file = check_range(offset, length, file_len_); !in_file) return in_file;
    if (auto sized = resize_scratch(into, static_cast<std::size_t>(length)); !sized) return sized;
    if (auto read = file_.read_exact_at(into, offset); !read) return std::unexpected(DatError(read.error()));
    return {};
}

// Uncompressed entries are returned as stored. Compressed ones are decompressed into at most
// entry.size bytes and must come out at exactly entry.size. A frame that needs more space fails in
// zstd and is reported as a failed decompression.
DatResult<std::vector<std::uint8_t>> QvaReader::read_entry_data(const QvaEntry& entry) const {
    auto stored = read_entry_stored(entry);
    if (!stored || !entry.compressed()) return stored;

    auto dictionary = dictionary_for(entry, *stored);
    if (!dictionary) return std::unexpected(std::move(dictionary.error()));
    auto data = decompress_bounded(*stored, entry.size, *dictionary);
    if (!data) {
        if (data.error() == DecompressFailure::OutOfMemory) return std::unexpected(out_of_memory(entry.size));
        return std::unexpected(DatError::decompression_failed(entry.file_id));
    }
    if (data->size() != entry.size)
        return std::unexpected(DatError::corruption(fmt::format("Decompressed size mismatch for 0x{0:08X}: expected {1}, got {2}",
                                                                entry.file_id, entry.size, data->size())));
    return std::move(*data);
}

// Gives no dictionary (nullptr) for archives without a directory or for storage_id 0; otherwise
// storage_id k names dictionaries_[k - 1]. The first call for a slot reads and digests the
// dictionary while concurrent callers wait in call_once. A failure is stored and returned by every
// later call for that slot.
DatResult<const ZSTD_DDict*> QvaReader::dictionary_for(const QvaEntry& entry, std::span<const std::uint8_t> frame) const {
    if (!directory_ || entry.storage_id == 0) return nullptr;
    if (entry.storage_id > dictionaries_.size())
        return std::unexpected(DatError::corruption(fmt::format("Entry 0x{0:08X} names dictionary {1}, but the archive holds {2}",
                                                                entry.file_id, entry.storage_id, dictionaries_.size())));
    const std::uint32_t k = entry.storage_id;
    const QvaDictionaryRecord& record = dictionaries_[k - 1];
    auto& slot = slots_->slots[k - 1];
    std::call_once(slot.once, [&] {
        const auto fail = [&](DatError error) { slot.error = std::move(error); };
        // The record's range was checked at open, and its size is bounded.
        ScratchBytes& bytes = slot.bytes;
        if (auto sized = resize_scratch(bytes, record.size); !sized) return fail(sized.error());
        if (auto read = file_.read_exact_at(bytes, record.offset); !read) return fail(DatError(read.error()));
        // ZSTD_getDictID_fromDict gives 0 for bytes without zstd's dictionary header, and such
        // bytes are rejected here.
        const unsigned carried = ZSTD_getDictID_fromDict(bytes.data(), bytes.size());
        if (carried == 0)
            return fail(DatError::corruption(fmt::format("QVA dictionary {0} is not in zstd's dictionary format", k)));
        if (carried != record.dict_id)
            return fail(DatError::corruption(
                fmt::format("QVA dictionary {0} carries id {1}, its record states {2}", k, carried, record.dict_id)));
        // By reference: a copy would be as many fresh pages again for a one-entry command.
        slot.digested.reset(ZSTD_createDDict_byReference(bytes.data(), bytes.size()));
        if (!slot.digested) return fail(DatError::corruption(fmt::format("QVA dictionary {0} cannot be loaded", k)));
        slots_->loaded.fetch_add(1, std::memory_order_relaxed);
    });
    if (slot.error) return std::unexpected(*slot.error);
    // A frame that names no dictionary gives 0, which never matches. A record's id that reaches
    // this point equals a nonzero carried id.
    const unsigned wanted = ZSTD_getDictID_fromFrame(frame.data(), frame.size());
    if (wanted != record.dict_id)
        return std::unexpected(DatError::corruption(fmt::format(
            "Entry 0x{0:08X} was compressed with dictionary id {1}, but its dictionary {2} has id {3}", entry.file_id,
            wanted, k, record.dict_id)));
    return slot.digested.get();
}

// Counts dictionaries loaded so far in any thread. Failed loads are not counted.
std::size_t QvaReader::loaded_dictionaries() const { return slots_->loaded.load(std::memory_order_relaxed); }

// Gives none for archives of other versions. bytes sums the sizes of all listed dictionaries,
// loaded or not.
std::optional<QvaDictionaryTotals> QvaReader::dictionary_totals() const {
    if (header_.version != QvaHeader::dictionary_version) return std::nullopt;
    QvaDictionaryTotals totals{dictionaries_.size(), 0};
    for (const auto& dictionary : dictionaries_) totals.bytes += dictionary.size;
    return totals;
}

}  // namespace quorvel
