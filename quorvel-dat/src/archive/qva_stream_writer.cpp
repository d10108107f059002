// Streaming QVA writer: payloads first, then namespace metadata, index and the real header.
#include "quorvel/dat/archive/qva_stream_writer.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include <zstd.h>
#include <zstd_errors.h>

#include "quorvel/dat/log.hpp"

namespace quorvel {

namespace {

// Target under which `write_prepared_entry` logs compression failures.
constexpr std::string_view log_target = "quorvel_dat::archive";
// Records per version 3 index block. A lookup decompresses one block (15 KiB here) into fresh memory,
// and its page faults were most of a one-entry command's work: 1024 records cost a tenth of a
// millisecond more per lookup, for about 1 % less size.
constexpr std::uint32_t block_records = 256;
// Capacity of each `RecordBuffer`. A single record this large or larger skips the buffer and goes
// straight to the file via `write_buffered`.
constexpr std::size_t record_buffer_capacity = 8192;
// Payloads are written in runs of about this much: one system call per small entry cost more than
// copying, and large writes let the page cache hold the file in large pages, cheaper to write and to
// drop when the archive is replaced.
constexpr std::size_t payload_buffer_capacity = std::size_t{1} << 20;

/// Record writes report their I/O failures as record errors, like the record readers do.
DatError record_write_error(const AtomicFile& file, const IoError& error) {
    // The position reported is wherever the file stood once the failed write returned.
    return DatError(RecordError::io(file.position(), error.message()));
}

/// Writes out and empties `pending`.
std::expected<void, IoError> write_pending(AtomicFile& file, std::vector<std::uint8_t>& pending) {
    // `pending` is cleared whether or not the write succeeded, so after a failure its bytes are
    // gone and the caller can only return the error.
    auto written = file.write(pending);
    pending.clear();
    return written;
}

/// Appends `bytes` to `pending`, writing what is pending first when they would not fit in `capacity`;
/// bytes that alone would fill it are written directly.
std::expected<void, IoError> write_buffered(AtomicFile& file, std::vector<std::uint8_t>& pending, std::size_t capacity,
                                            std::span<const std::uint8_t> bytes) {
    // Pending bytes are written before any direct write so file order matches call order. For
    // example, with capacity 8192 and 8000 bytes pending, a 300-byte record first writes the 8000
    // and then buffers the 300. A 9000-byte record with 100 bytes pending writes the 100 and then
    // the 9000 directly.
    if (pending.size() + bytes.size() > capacity) {
        if (auto written = write_pending(file, pending); !written) return written;
    }
    // The test is `>=` rather than `>`, so a record of exactly `capacity` bytes goes out directly
    // once the pending bytes are written, instead of being copied into a buffer of that size.
    if (bytes.size() >= capacity) return file.write(bytes);
    pending.insert(pending.end(), bytes.begin(), bytes.end());
    return {};
}

/// Collects small records and writes them in blocks of 8192 bytes. A write that `put` triggers is
/// part of writing a record (BinRead on failure); the closing `flush` is a plain write (Io).
class RecordBuffer {
public:
    explicit RecordBuffer(AtomicFile& file) : file_(file) { buffer_.reserve(record_buffer_capacity); }

    // The file position in a failure report comes from `record_write_error`, so it points inside
    // the record being written.
    DatResult<void> put(std::span<const std::uint8_t> record) {
        if (auto written = write_buffered(file_, buffer_, record_buffer_capacity, record); !written)
            return std::unexpected(record_write_error(file_, written.error()));
        return {};
    }

    // Call this before reading `file_.position()` as the end of the records. Until the flush, the
    // buffered bytes are not yet counted in it.
    DatResult<void> flush() {
        if (auto written = write_pending(file_, buffer_); !written) return std::unexpected(DatError(written.error()));
        return {};
    }

private:
    AtomicFile& file_;
    std::vector<std::uint8_t> buffer_;
};

// Orders entries by the raw namespace bytes and then by `file_id`. `memcmp` reads
// `a.namespace_.size()` bytes from both sides. `finish` builds its namespace runs and index blocks
// from this order.
bool key_less(const QvaEntry& a, const QvaEntry& b) {
    const int c = std::memcmp(a.namespace_.data(), b.namespace_.data(), a.namespace_.size());
    return c != 0 ? c < 0 : a.file_id < b.file_id;
}

}  // namespace

// Mixes the `file_id` hash into the namespace hash, using the 64-bit golden-ratio constant and
// shifted copies of `h`. Keys that differ in only one field therefore still spread across buckets.
std::size_t QvaEntryKeyHash::operator()(const QvaEntryKey& key) const noexcept {
    const std::size_t h = std::hash<ResourceNamespace>{}(key.namespace_);
    return h ^ (std::hash<std::uint32_t>{}(key.file_id) + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2));
}

// Lets `cctx_` own the zstd context through a `unique_ptr`, so moving the compressor moves the
// context and destroying it frees the context.
void QvaPayloadCompressor::CCtxDeleter::operator()(ZSTD_CCtx_s* cctx) const noexcept { ZSTD_freeCCtx(cctx); }

QvaPayloadCompressor::QvaPayloadCompressor(std::shared_ptr<const QvaCompressor> dictionaries)
    : dictionaries_(std::move(dictionaries)) {}
QvaPayloadCompressor::QvaPayloadCompressor(QvaPayloadCompressor&&) noexcept = default;
QvaPayloadCompressor& QvaPayloadCompressor::operator=(QvaPayloadCompressor&&) noexcept = default;
QvaPayloadCompressor::~QvaPayloadCompressor() = default;

// The context is created on first use and then reused for every payload. If `ZSTD_createCCtx`
// returns null, the null is returned and the next call tries again.
ZSTD_CCtx* QvaPayloadCompressor::context() {
    if (!cctx_) cctx_.reset(ZSTD_createCCtx());
    return cctx_.get();
}

// Every field of `out` is reset first because callers reuse one `PreparedPayload` (the writer's
// `prepared_`) for all entries. The dictionary is chosen from `type_id`. Compression is kept only
// when it shrinks the payload. On failure, the message is kept and the payload stays raw.
void QvaPayloadCompressor::prepare(std::span<const std::uint8_t> payload, std::uint32_t type_id, PreparedPayload& out) {
    out.payload = payload;
    out.compressed = false;
    out.dictionary = 0;
    out.frame_size = 0;
    out.compression_failure.reset();
    const std::uint8_t dictionary = dictionaries_->dictionary_for(type_id);
    // Starts out as an allocation error, so a null context is reported as a memory failure without
    // calling `compress`.
    std::expected<std::size_t, std::string> compressed =
        std::unexpected(std::string(ZSTD_getErrorString(ZSTD_error_memory_allocation)));
    if (ZSTD_CCtx* cctx = context()) compressed = dictionaries_->compress(cctx, payload, dictionary, out.frame);
    if (!compressed) {
        out.compression_failure = std::move(compressed.error());
    } else if (*compressed < payload.size()) {
        out.compressed = true;
        out.dictionary = dictionary;
        out.frame_size = *compressed;
    }
}

// Compresses with dictionary id 0. No stored dictionary uses that id, because `create` numbers
// dictionary records from 1. `finish` uses this for index blocks.
std::expected<std::size_t, std::string> QvaPayloadCompressor::compress_plain(std::span<const std::uint8_t> bytes,
                                                                             std::vector<std::uint8_t>& frame) {
    ZSTD_CCtx* cctx = context();
    if (!cctx) return std::unexpected(std::string(ZSTD_getErrorString(ZSTD_error_memory_allocation)));
    return dictionaries_->compress(cctx, bytes, 0, frame);
}

QvaStreamWriter::QvaStreamWriter(QvaStreamWriter&&) noexcept = default;
QvaStreamWriter& QvaStreamWriter::operator=(QvaStreamWriter&&) noexcept = default;
QvaStreamWriter::~QvaStreamWriter() = default;

// Writes a placeholder header at offset 0 so `finish` can seek back and overwrite it. Each
// dictionary follows the header and is recorded with its offset, byte size and id. The writer then
// owns the file, and `finish` must be called on it for the archive to be committed.
DatResult<QvaStreamWriter> QvaStreamWriter::create(const std::filesystem::path& path, bool compress,
                                                   std::vector<QvaDictionary> dictionaries) {
    auto compressor = QvaCompressor::create(std::move(dictionaries));
    if (!compressor) return std::unexpected(std::move(compressor.error()));
    std::shared_ptr<const QvaCompressor> shared;
    // `make_shared` may throw `bad_alloc`. It is turned into a `DatError` so that `create` reports
    // every failure through its return value.
    try {
        shared = std::make_shared<const QvaCompressor>(std::move(*compressor));
    } catch (const std::bad_alloc&) {
        return std::unexpected(DatError::other("Out of memory: cannot hold the QVA dictionaries"));
    }
    auto file = AtomicFile::create(path);
    if (!file) return std::unexpected(DatError(file.error()));
    const auto& stored = shared->dictionaries();
    QvaHeader placeholder;
    placeholder.magic = QvaHeader::expected_magic;
    // The version depends only on whether any dictionaries exist. `finish` picks the same version
    // through `blocked_index()`.
    placeholder.version = stored.empty() ? QvaHeader::current_version : QvaHeader::dictionary_version;
    if (auto written = file->write(placeholder.to_bytes()); !written)
        return std::unexpected(record_write_error(*file, written.error()));

    std::vector<QvaDictionaryRecord> records;
    // Dictionary ids start at 1, so `k = 0` is stored as id 1 and matches what `storage_id` holds
    // for entries compressed with it.
    for (std::size_t k = 0; k < stored.size(); ++k) {
        records.push_back(QvaDictionaryRecord{file->position(), static_cast<std::uint32_t>(stored[k].bytes.size()),
                                              static_cast<std::uint32_t>(k + 1)});
        if (auto written = file->write(stored[k].bytes); !written) return std::unexpected(DatError(written.error()));
    }
    return QvaStreamWriter(std::move(*file), compress, std::move(shared), std::move(records));
}

DatResult<void> QvaStreamWriter::add(std::string_view label, std::uint32_t file_id, std::uint32_t type_id,
                                     std::vector<std::uint8_t>&& payload) {
    return write_entry(label, file_id, type_id, std::move(payload), false);
}

DatResult<void> QvaStreamWriter::add_pruned(std::string_view label, std::uint32_t file_id, std::uint32_t type_id,
                                            std::vector<std::uint8_t>&& payload) {
    return write_entry(label, file_id, type_id, std::move(payload), true);
}

DatResult<void> QvaStreamWriter::write_entry(std::string_view label, std::uint32_t file_id, std::uint32_t type_id,
                                             std::vector<std::uint8_t>&& payload, bool pruned) {
    // Moving into a local keeps the bytes alive while the span overload writes them. The caller's
    // vector is left moved-from even if the entry is rejected.
    const std::vector<std::uint8_t> owned = std::move(payload);
    return write_entry(label, file_id, type_id, std::span<const std::uint8_t>(owned), pruned);
}

DatResult<void> QvaStreamWriter::write_entry(std::string_view label, std::uint32_t file_id, std::uint32_t type_id,
                                             std::span<const std::uint8_t> payload, bool pruned) {
    // Validation happens before any compression work, so a duplicate or oversized entry costs
    // nothing to reject.
    auto entry = start_entry(label, file_id, type_id, payload.size(), pruned);
    if (!entry) return std::unexpected(std::move(entry.error()));
    // Without compression, the payload is stored as given, and `comp_size` equals `size`.
    if (!compress_) return store(*entry, payload);
    compressor_.prepare(payload, type_id, prepared_);
    return write_prepared_entry(*entry, prepared_);
}

// Takes a payload compressed by the caller. Its limits are checked against the uncompressed length
// in `payload.payload`, not the frame.
DatResult<void> QvaStreamWriter::write_prepared(std::string_view label, std::uint32_t file_id, std::uint32_t type_id,
                                                const PreparedPayload& payload, bool pruned) {
    auto entry = start_entry(label, file_id, type_id, payload.payload.size(), pruned);
    if (!entry) return std::unexpected(std::move(entry.error()));
    return write_prepared_entry(*entry, payload);
}

// Builds an entry whose `size` is the uncompressed length. `store` fills in `offset` and
// `comp_size` later. The key goes into `seen_` before the count and length checks run.
DatResult<QvaEntry> QvaStreamWriter::start_entry(std::string_view label, std::uint32_t file_id, std::uint32_t type_id,
                                                 std::uint64_t size, bool pruned) {
    auto ns = ResourceNamespace::create(label);
    if (!ns) return std::unexpected(std::move(ns.error()));
    if (!seen_.insert(QvaEntryKey{*ns, file_id}).second)
        return std::unexpected(DatError::duplicate_namespaced_id(std::string(ns->as_str()), file_id));
    // Passing `entries_.size() + 1` checks the count this entry would bring, so the limit is
    // tested before `entries_` grows.
    if (auto fits = check_qva_entry_count(entries_.size() + 1); !fits) return std::unexpected(std::move(fits.error()));
    if (auto fits = check_qva_payload_length(*ns, file_id, size); !fits) return std::unexpected(std::move(fits.error()));

    QvaEntry entry;
    entry.namespace_ = ns->bytes();
    entry.file_id = file_id;
    entry.type_id = type_id;
    entry.size = static_cast<std::uint32_t>(size);
    entry.flags = pruned ? QvaEntry::flag_pruned : 0;
    return entry;
}

// A failed compression is only logged. The entry is still stored, raw, so one bad payload does not
// abort the archive.
DatResult<void> QvaStreamWriter::write_prepared_entry(QvaEntry entry, const PreparedPayload& payload) {
    if (payload.compression_failure) {
        const auto ns = ResourceNamespace::from_bytes(entry.namespace_);
        log_warn(log_target, "Compression failed for {0}:0x{1:08X}: {2}", ns ? ns->as_str() : std::string_view(),
                 entry.file_id, *payload.compression_failure);
    }
    // `storage_id` carries the dictionary id, or 0 when `prepare` compressed without one. It stays
    // at its default when the entry is stored raw.
    if (payload.compressed) {
        entry.flags |= QvaEntry::flag_compressed;
        entry.storage_id = payload.dictionary;
    }
    return store(entry, payload.stored());
}

// Bytes still in `pending_payloads_` are not yet in the file, so the offset adds them. For
// example, position 4096 with 1000 bytes pending gives offset 5096. The entry is recorded only
// after the buffered write succeeds.
DatResult<void> QvaStreamWriter::store(QvaEntry entry, std::span<const std::uint8_t> stored) {
    entry.offset = file_.position() + pending_payloads_.size();
    entry.comp_size = static_cast<std::uint32_t>(stored.size());
    // Reserves the full 1 MiB once, on the first payload, so the buffer never reallocates while
    // filling.
    if (pending_payloads_.capacity() < payload_buffer_capacity) pending_payloads_.reserve(payload_buffer_capacity);
    if (auto written = write_buffered(file_, pending_payloads_, payload_buffer_capacity, stored); !written)
        return std::unexpected(DatError(written.error()));
    entries_.push_back(entry);
    return {};
}

DatResult<void> QvaStreamWriter::finish() && {
    // Whatever happens below, the writer is used up; its file is removed unless committed.
    QvaStreamWriter self = std::move(*this);
    // Payloads are flushed first, so every offset recorded by `store` now lies inside the file.
    if (auto written = write_pending(self.file_, self.pending_payloads_); !written)
        return std::unexpected(DatError(written.error()));
    // Assigning an empty vector releases the 1 MiB payload buffer before the index is built.
    self.pending_payloads_ = {};

    std::stable_sort(self.entries_.begin(), self.entries_.end(), key_less);
    std::vector<QvaNamespaceIndexEntry> namespaces;
    // After sorting, each namespace forms one run. Each run is recorded with the index of its
    // first entry and a count. For example, entries A:1, A:5, B:2 give {A, 0, 2} and {B, 2, 1}.
    for (std::size_t i = 0; i < self.entries_.size(); ++i) {
        if (i == 0 || self.entries_[i].namespace_ != self.entries_[i - 1].namespace_)
            namespaces.push_back(QvaNamespaceIndexEntry{self.entries_[i].namespace_, static_cast<std::uint32_t>(i), 0});
        ++namespaces.back().entry_count;
    }

    std::vector<QvaIndexBlockRecord> blocks;
    // Compressed index blocks go right after the payloads. Their offsets are collected for the
    // directory written after the namespace metadata.
    if (self.blocked_index()) {
        auto written = self.write_index_blocks();
        if (!written) return std::unexpected(std::move(written.error()));
        blocks = std::move(*written);
    }

    RecordBuffer buffer(self.file_);
    // Taken after any index blocks, so the metadata region holds only the namespace count and the
    // namespace records.
    const std::uint64_t metadata_start = self.file_.position();
    std::array<std::uint8_t, 4> count{};
    store_le(count.data(), static_cast<std::uint32_t>(namespaces.size()));
    if (auto put = buffer.put(count); !put) return put;
    for (const auto& record : namespaces)
        if (auto put = buffer.put(record.to_bytes()); !put) return put;
    if (auto flushed = buffer.flush(); !flushed) return flushed;

    // The flush above makes this the true end of the metadata. The directory or flat index starts
    // here, and `index_offset` points at it.
    const std::uint64_t index_start = self.file_.position();
    if (self.blocked_index()) {
        // The directory gives the records per block (the last block may hold fewer), the block
        // count and the dictionary count. Block records follow it, then dictionary records.
        const QvaDirectoryHeader directory{block_records, static_cast<std::uint32_t>(blocks.size()),
                                           static_cast<std::uint32_t>(self.dictionary_records_.size()), 0};
        if (auto put = buffer.put(directory.to_bytes()); !put) return put;
        for (const auto& record : blocks)
            if (auto put = buffer.put(record.to_bytes()); !put) return put;
        for (const auto& record : self.dictionary_records_)
            if (auto put = buffer.put(record.to_bytes()); !put) return put;
    } else {
        // With no dictionaries, the index is one uncompressed record per entry in sorted order.
        for (const auto& entry : self.entries_)
            if (auto put = buffer.put(entry.to_bytes()); !put) return put;
    }
    if (auto flushed = buffer.flush(); !flushed) return flushed;

    QvaHeader header;
    header.magic = QvaHeader::expected_magic;
    header.version = self.blocked_index() ? QvaHeader::dictionary_version : QvaHeader::current_version;
    header.entry_count = static_cast<std::uint32_t>(self.entries_.size());
    header.index_offset = index_start;
    // For example, metadata starting at 10000 with two namespace records ending at 10100 gives
    // `metadata_size` 100. It counts the 4-byte count plus the namespace records.
    header.metadata_size = static_cast<std::uint32_t>(index_start - metadata_start);
    // The real header is written last, over the placeholder, because `entry_count` and the index
    // offsets are known only now.
    if (auto sought = self.file_.seek(0); !sought) return std::unexpected(DatError(sought.error()));
    if (auto written = self.file_.write(header.to_bytes()); !written)
        return std::unexpected(record_write_error(self.file_, written.error()));
    // Until this commit succeeds, any error return above leaves the file uncommitted.
    if (auto committed = std::move(self.file_).commit(); !committed) return std::unexpected(DatError(committed.error()));
    return {};
}

// Splits the sorted entries into blocks of `block_records`, so 600 entries give blocks of 256, 256
// and 88. Each block is compressed without a dictionary and recorded with its offset, frame size
// and first `file_id`.
DatResult<std::vector<QvaIndexBlockRecord>> QvaStreamWriter::write_index_blocks() {
    std::vector<QvaIndexBlockRecord> blocks;
    // `prepared_.frame` is reused as the compression output. Each frame is written out before the
    // next block overwrites it.
    std::vector<std::uint8_t>& buffer = prepared_.frame;  // free once the entries are written
    const std::span<const QvaEntry> all(entries_);
    for (std::size_t first = 0; first < all.size(); first += block_records) {
        const auto records = all.subspan(first, std::min<std::size_t>(block_records, all.size() - first));
        const auto frame = compressor_.compress_plain(qva_block_bytes(records), buffer);
        if (!frame) return std::unexpected(DatError::other(fmt::format("QVA index block cannot be compressed: {}", frame.error())));
        blocks.push_back(QvaIndexBlockRecord{file_.position(), static_cast<std::uint32_t>(*frame), records.front().file_id});
        if (auto written = file_.write(std::span<const std::uint8_t>(buffer.data(), *frame)); !written)
            return std::unexpected(DatError(written.error()));
    }
    return blocks;
}

}  // namespace quorvel
