// Trained zstd dictionaries for QVA archives: choosing samples, training one dictionary per entry
// type where it pays, and compressing payloads against them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "quorvel/dat/error.hpp"

struct ZSTD_CCtx_s;
struct ZSTD_CDict_s;

namespace quorvel {

/// A trained dictionary in zstd's dictionary format, for the entries of one type. Its number in the
/// archive (1-based, the entries' storage_id) is also the id its contents carry.
struct QvaDictionary {
    std::uint32_t type_id = 0;
    std::vector<std::uint8_t> bytes;

    bool operator==(const QvaDictionary&) const = default;
};

/// The entries of one type offered for training: how many will be packed and the samples read.
struct QvaTrainingSet {
    std::uint32_t type_id = 0;
    std::uint64_t entry_count = 0;
    std::vector<std::vector<std::uint8_t>> samples;
};

/// Which entries of one type to read as training samples, given the sizes of all its entries in
/// packing order: evenly spread positions, at most a few megabytes of them; none when the type has
/// too few entries for a dictionary to pay. Depends only on `sizes`.
std::vector<std::size_t> qva_training_positions(std::span<const std::uint64_t> sizes);

/// Trains a dictionary for each set, in ascending type order, and keeps those whose expected saving
/// over all of the type's entries exceeds their own size; at most 255. Single-threaded and a pure
/// function of `sets`, so the same entries always give the same dictionaries. Fails with Other when
/// memory runs out; a type that cannot be trained simply gets no dictionary.
DatResult<std::vector<QvaDictionary>> train_qva_dictionaries(std::span<const QvaTrainingSet> sets);

/// Compresses payloads at zstd level 3, against their type's dictionary where the set has one. Each
/// dictionary is digested once; `compress` depends only on the payload and its dictionary, so any
/// number of contexts (one per worker) give the same frames. Move-only.
class QvaCompressor {
public:
    /// Digests `dictionaries` (dictionary k + 1 is dictionaries[k]). Fails with Other when zstd
    /// refuses one or memory runs out.
    static DatResult<QvaCompressor> create(std::vector<QvaDictionary> dictionaries);

    QvaCompressor(QvaCompressor&&) noexcept;
    QvaCompressor& operator=(QvaCompressor&&) noexcept;
    ~QvaCompressor();

    /// The dictionaries, in archive order.
    const std::vector<QvaDictionary>& dictionaries() const { return dictionaries_; }
    /// The number (1-based) of the dictionary for entries of `type_id`; 0 when there is none.
    std::uint8_t dictionary_for(std::uint32_t type_id) const;

    /// Compresses `payload` into one frame at the start of `frame` (which only grows, so that it can
    /// serve every payload in turn) against dictionary `dictionary` (0: none), and returns the
    /// frame's length, or zstd's error text.
    std::expected<std::size_t, std::string> compress(ZSTD_CCtx_s* cctx, std::span<const std::uint8_t> payload,
                                                     std::uint8_t dictionary, std::vector<std::uint8_t>& frame) const;

private:
    struct CDictDeleter {
        void operator()(ZSTD_CDict_s* cdict) const noexcept;
    };

    QvaCompressor() = default;

    std::vector<QvaDictionary> dictionaries_;
    std::vector<std::unique_ptr<ZSTD_CDict_s, CDictDeleter>> digested_;
};

}  // namespace quorvel
