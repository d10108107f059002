// Writes a QVA archive front to back: payloads as entries arrive, then metadata, index and header.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "quorvel/dat/archive/qva_dictionary.hpp"
#include "quorvel/dat/archive/qva_format.hpp"
#include "quorvel/dat/error.hpp"
#include "quorvel/dat/resource_namespace.hpp"
#include "quorvel/dat/utils/atomic_file.hpp"

struct ZSTD_CCtx_s;

namespace quorvel {

/// What makes an entry unique within an archive.
struct QvaEntryKey {
    ResourceNamespace namespace_;
    std::uint32_t file_id = 0;

    auto operator<=>(const QvaEntryKey&) const = default;
    bool operator==(const QvaEntryKey&) const = default;
};

struct QvaEntryKeyHash {
    std::size_t operator()(const QvaEntryKey& key) const noexcept;
};

/// A payload as an archive stores it: a zstd frame when compressing made it shorter, else the bytes
/// themselves.
struct PreparedPayload {
    /// The payload, not owned.
    std::span<const std::uint8_t> payload;
    bool compressed = false;
    /// The dictionary the frame was made against (the entry's storage_id); 0 for none.
    std::uint8_t dictionary = 0;
    /// Holds the frame in its first frame_size bytes when `compressed`; it only grows, so one
    /// PreparedPayload can serve many payloads without clearing memory each time.
    std::vector<std::uint8_t> frame;
    std::size_t frame_size = 0;
    /// zstd's error text when compressing failed (the payload is then stored raw); the writer logs it
    /// when the entry is written, so records come in archive order from one thread.
    std::optional<std::string> compression_failure;

    /// The bytes the archive stores.
    std::span<const std::uint8_t> stored() const {
        return compressed ? std::span<const std::uint8_t>(frame.data(), frame_size) : payload;
    }
};

/// Compresses payloads exactly as a compressing QvaStreamWriter does, so several threads, one
/// compressor each, can prepare the entries one writer writes, with the same bytes as the writer would
/// make (`QvaStreamWriter::payload_compressor`). The frames depend only on the payload and its type's
/// dictionary. Move-only.
class QvaPayloadCompressor {
public:
    /// Compresses against `dictionaries`, which it shares with the writer and other compressors.
    explicit QvaPayloadCompressor(std::shared_ptr<const QvaCompressor> dictionaries);
    QvaPayloadCompressor(QvaPayloadCompressor&&) noexcept;
    QvaPayloadCompressor& operator=(QvaPayloadCompressor&&) noexcept;
    ~QvaPayloadCompressor();

    /// Fills `out` with what the archive stores for `payload` of type `type_id` (which must outlive
    /// the use of `out`), against the type's dictionary when there is one, reusing its frame buffer.
    /// Never fails: when compressing fails, also for want of memory, the payload stays raw and `out`
    /// carries the reason.
    void prepare(std::span<const std::uint8_t> payload, std::uint32_t type_id, PreparedPayload& out);

    /// Compresses `bytes` without a dictionary into one frame at the start of `frame` (which only
    /// grows) and returns its length, or zstd's error text.
    std::expected<std::size_t, std::string> compress_plain(std::span<const std::uint8_t> bytes,
                                                           std::vector<std::uint8_t>& frame);

private:
    struct CCtxDeleter {
        void operator()(ZSTD_CCtx_s* cctx) const noexcept;
    };
    /// The context, created on first use; null when memory runs out.
    ZSTD_CCtx_s* context();

    std::shared_ptr<const QvaCompressor> dictionaries_;
    std::unique_ptr<ZSTD_CCtx_s, CCtxDeleter> cctx_;
};

/// The archive is written to a temporary beside the target and renamed into place by `finish`; a
/// writer dropped without `finish`, or whose `finish` failed, removes it and leaves the target as it
/// was. Move-only.
class QvaStreamWriter {
public:
    /// Opens the output and writes a placeholder header. Without dictionaries the archive is version
    /// 2; with them version 3, the dictionaries stored first and each compressed payload of a type
    /// that has one compressed against it. Fails with Io when the output cannot be opened or a
    /// dictionary written, BinRead (carrying the I/O error) when the header cannot be written, Other
    /// when zstd refuses a dictionary or there are more than 255.
    static DatResult<QvaStreamWriter> create(const std::filesystem::path& path, bool compress,
                                             std::vector<QvaDictionary> dictionaries = {});

    QvaStreamWriter(QvaStreamWriter&&) noexcept;
    QvaStreamWriter& operator=(QvaStreamWriter&&) noexcept;
    ~QvaStreamWriter();

    /// `write_entry` with pruned false.
    DatResult<void> add(std::string_view label, std::uint32_t file_id, std::uint32_t type_id,
                        std::vector<std::uint8_t>&& payload);

    /// `write_entry` with pruned true.
    DatResult<void> add_pruned(std::string_view label, std::uint32_t file_id, std::uint32_t type_id,
                               std::vector<std::uint8_t>&& payload);

    /// Stores the payload (as a zstd frame when compression is on and the frame is shorter) at the
    /// end of the output and records its index entry. Fails with InvalidNamespace for a bad label,
    /// DuplicateNamespacedId when the key was seen before (even in a call that failed later), Other
    /// when the payload is 4 GiB or longer or the archive would exceed its entry limit, Io when
    /// writing fails: small payloads are collected and written in runs of about 1 MiB, so the failure
    /// may show one or more entries later, or in `finish`. A compression failure is logged and the
    /// payload stored raw.
    DatResult<void> write_entry(std::string_view label, std::uint32_t file_id, std::uint32_t type_id,
                                std::vector<std::uint8_t>&& payload, bool pruned);

    /// `write_entry` from bytes the caller keeps, so one buffer can serve every entry. Fails the same way.
    DatResult<void> write_entry(std::string_view label, std::uint32_t file_id, std::uint32_t type_id,
                                std::span<const std::uint8_t> payload, bool pruned);

    /// `write_entry` of a payload already prepared (compressed or not, as it says; whether this writer
    /// compresses plays no part). Fails the same way.
    DatResult<void> write_prepared(std::string_view label, std::uint32_t file_id, std::uint32_t type_id,
                                   const PreparedPayload& payload, bool pruned);

    /// A compressor for another thread that prepares payloads exactly as this writer would, with its
    /// dictionaries; it may outlive the writer.
    QvaPayloadCompressor payload_compressor() const { return QvaPayloadCompressor(dictionaries_); }

    /// Writes the sorted index (version 3: as compressed blocks), the namespace metadata (version 3:
    /// then the directory) and the real header, then renames the file into place. Fails with BinRead
    /// (carrying the I/O error) when a record or header write fails, Io when a final flush, an index
    /// block, the seek to the start, the close or the rename fails, Other when an index block cannot
    /// be compressed. Consumes the writer either way.
    DatResult<void> finish() &&;

private:
    QvaStreamWriter(AtomicFile file, bool compress, std::shared_ptr<const QvaCompressor> dictionaries,
                    std::vector<QvaDictionaryRecord> dictionary_records)
        : file_(std::move(file)),
          compress_(compress),
          dictionaries_(dictionaries),
          dictionary_records_(std::move(dictionary_records)),
          compressor_(std::move(dictionaries)) {}

    bool blocked_index() const { return !dictionary_records_.empty(); }
    /// Writes the index blocks of the sorted entries and returns their records.
    DatResult<std::vector<QvaIndexBlockRecord>> write_index_blocks();

    /// The checks of write_entry before anything is stored; the index record to fill on success.
    DatResult<QvaEntry> start_entry(std::string_view label, std::uint32_t file_id, std::uint32_t type_id,
                                    std::uint64_t size, bool pruned);
    /// Sets the compressed flag as `payload` says, logs its compression failure, and stores it.
    DatResult<void> write_prepared_entry(QvaEntry entry, const PreparedPayload& payload);
    /// Writes the stored bytes and records the entry.
    DatResult<void> store(QvaEntry entry, std::span<const std::uint8_t> stored);

    AtomicFile file_;
    bool compress_;
    std::shared_ptr<const QvaCompressor> dictionaries_;
    std::vector<QvaDictionaryRecord> dictionary_records_;
    std::vector<QvaEntry> entries_;
    std::unordered_set<QvaEntryKey, QvaEntryKeyHash> seen_;
    QvaPayloadCompressor compressor_;
    /// Stored payloads not yet written: they go to the file in large runs.
    std::vector<std::uint8_t> pending_payloads_;
    /// Holds each prepared payload in turn; reused so that compressing allocates nothing per entry.
    PreparedPayload prepared_;
};

}  // namespace quorvel
