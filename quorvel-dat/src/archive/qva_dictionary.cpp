// Dictionary training and dictionary-aware compression for QVA archives.
#include "quorvel/dat/archive/qva_dictionary.hpp"

#include <algorithm>
#include <new>
#include <numeric>

#define ZDICT_STATIC_LINKING_ONLY
#include <zdict.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <fmt/format.h>

#include "quorvel/dat/archive/qva_format.hpp"

namespace quorvel {

namespace {

// The one level for training, for digesting dictionaries and for every frame, so that a dictionary
// is tuned and digested at the level its frames are made at.
constexpr int compression_level = 3;
// Below this many entries a dictionary costs about as much as it saves.
constexpr std::size_t min_training_entries = 64;
// A megabyte of samples per type trains dictionaries about as good as six do, in a sixth of the time.
constexpr std::uint64_t sample_budget = 1u << 20;
// Upper bound on a dictionary's capacity, whatever the type's size suggests.
constexpr std::size_t max_dictionary_size = 64u << 10;
// Smaller capacities make `train` give up and return no dictionary.
constexpr std::size_t min_dictionary_size = 256;
// Every fourth sample is kept back to judge the dictionary on entries it was not trained on.
constexpr std::size_t evaluation_stride = 4;

DatError out_of_memory() { return DatError::other("Out of memory while training dictionaries"); }

// Null when zstd cannot allocate a context; the caller checks before use.
std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> new_cctx() { return {ZSTD_createCCtx(), &ZSTD_freeCCtx}; }

/// The dictionary trained on `training`, at most `capacity` bytes and carrying id `dict_id`; empty
/// when zstd cannot train one.
std::vector<std::uint8_t> train(const std::vector<const std::vector<std::uint8_t>*>& training, std::size_t capacity,
                                std::uint32_t dict_id) {
    // zdict takes the samples back to back in one buffer, with `sizes` marking where each ends.
    std::vector<std::uint8_t> joined;
    std::vector<std::size_t> sizes;
    for (const auto* sample : training) {
        joined.insert(joined.end(), sample->begin(), sample->end());
        sizes.push_back(sample->size());
    }
    // At most a quarter of the sample bytes: 100 KiB of samples allow 25 KiB, while 800 bytes
    // allow 200, below the minimum, so no dictionary.
    capacity = std::min(capacity, joined.size() / 4);
    if (capacity < min_dictionary_size) return {};

    // Fixed parameters and one thread: the result depends on the samples alone.
    ZDICT_fastCover_params_t params{};
    // `d` fixes the d-mer length, `steps` bounds how many segment sizes the optimizer tries, and
    // `splitPoint` has zdict train on three quarters of the samples and score on the rest.
    params.d = 8;
    params.steps = 4;
    params.nbThreads = 1;
    params.splitPoint = 0.75;
    params.zParams.compressionLevel = compression_level;
    // Written into the dictionary header; it equals the 1-based place the dictionary takes in
    // `kept` if it is kept.
    params.zParams.dictID = dict_id;
    std::vector<std::uint8_t> dictionary(capacity);
    const std::size_t n = ZDICT_optimizeTrainFromBuffer_fastCover(dictionary.data(), capacity, joined.data(), sizes.data(),
                                                                  static_cast<unsigned>(sizes.size()), &params);
    if (ZDICT_isError(n)) return {};
    // The dictionary buffer shrinks to the bytes zdict actually wrote.
    dictionary.resize(n);
    return dictionary;
}

/// The bytes `samples` take as stored: the shorter of the frame and the payload.
std::uint64_t stored_size(const QvaCompressor& compressor, ZSTD_CCtx* cctx, std::uint8_t dictionary,
                          const std::vector<const std::vector<std::uint8_t>*>& samples, std::vector<std::uint8_t>& frame) {
    std::uint64_t total = 0;
    for (const auto* sample : samples) {
        const auto n = compressor.compress(cctx, *sample, dictionary, frame);
        // A failed compression counts the sample at its raw size, as it would be stored
        // uncompressed.
        total += n ? std::min(*n, sample->size()) : sample->size();
    }
    return total;
}

}  // namespace

std::vector<std::size_t> qva_training_positions(std::span<const std::uint64_t> sizes) {
    // Fewer than 64 files give no samples at all, and the type gets no dictionary.
    if (sizes.size() < min_training_entries) return {};
    const std::uint64_t total = std::accumulate(sizes.begin(), sizes.end(), std::uint64_t{0});
    // Keeps about a megabyte of samples: files totalling 3.5 MiB give a step of 4 and positions 0,
    // 4, 8 and so on, while anything under 1 MiB gives a step of 1. 100 files of 10 MiB give a
    // step of 10, which is only 10 samples, and that set is then skipped for having too few.
    const std::uint64_t step = std::max<std::uint64_t>(1, (total + sample_budget - 1) / sample_budget);
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < sizes.size(); i += step) positions.push_back(i);
    return positions;
}

DatResult<std::vector<QvaDictionary>> train_qva_dictionaries(std::span<const QvaTrainingSet> sets) {
    try {
        std::vector<const QvaTrainingSet*> ordered;
        for (const auto& set : sets) ordered.push_back(&set);
        // Ordering by type id makes dictionary numbers independent of the order of `sets`; stable,
        // so sets sharing an id keep their given order.
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const auto* a, const auto* b) { return a->type_id < b->type_id; });

        const auto cctx = new_cctx();
        if (!cctx) return std::unexpected(out_of_memory());
        // The baseline without dictionaries, which each candidate must beat.
        auto plain = QvaCompressor::create({});
        if (!plain) return std::unexpected(std::move(plain.error()));

        std::vector<QvaDictionary> kept;
        std::vector<std::uint8_t> frame;
        for (const auto* set : ordered) {
            // Lower type ids take the limited dictionary numbers first.
            if (kept.size() == QvaDirectoryHeader::max_dictionaries) break;
            if (set->samples.size() < min_training_entries) continue;
            std::vector<const std::vector<std::uint8_t>*> training, evaluation;
            // Indices 3, 7, 11 and so on go to evaluation: 64 samples give 48 to train on and 16
            // to judge with.
            for (std::size_t i = 0; i < set->samples.size(); ++i)
                (i % evaluation_stride == evaluation_stride - 1 ? evaluation : training).push_back(&set->samples[i]);

            // 1-based, because 0 means no dictionary in `compress` and `dictionary_for`.
            const auto number = static_cast<std::uint8_t>(kept.size() + 1);
            // A dictionary pays back its size over all of the type's entries: allow it about 1/64 of them.
            std::uint64_t sample_bytes = 0;
            for (const auto& sample : set->samples) sample_bytes += sample.size();
            // Mean sample size times the type's entry count: 2000-byte samples and 5000 entries
            // estimate 10,000,000 bytes, and 1/64 of that is 156,250, which is capped at 65,536.
            const double type_bytes = static_cast<double>(sample_bytes) / static_cast<double>(set->samples.size()) *
                                      static_cast<double>(set->entry_count);
            const auto capacity = static_cast<std::size_t>(std::min(static_cast<double>(max_dictionary_size), type_bytes / 64));
            auto bytes = train(training, capacity, number);
            if (bytes.empty()) continue;
            // The candidate holds only this dictionary, so it is number 1 in the `stored_size`
            // call below.
            auto candidate = QvaCompressor::create({QvaDictionary{set->type_id, bytes}});
            if (!candidate) continue;

            // The saving on the held-back samples, scaled to all entries of the type, must beat the
            // dictionary's own size.
            const std::uint64_t without = stored_size(*plain, cctx.get(), 0, evaluation, frame);
            const std::uint64_t with = stored_size(*candidate, cctx.get(), 1, evaluation, frame);
            if (with >= without) continue;
            // Example: 40,000 bytes without and 30,000 with over 16 evaluation samples, for 5000
            // entries, give 10,000 × 5000 / 16 = 3,125,000, which must exceed the dictionary's
            // size.
            const double saving = static_cast<double>(without - with) * static_cast<double>(set->entry_count) /
                                  static_cast<double>(evaluation.size());
            if (saving <= static_cast<double>(bytes.size())) continue;
            kept.push_back(QvaDictionary{set->type_id, std::move(bytes)});
        }
        return kept;
    } catch (const std::bad_alloc&) {
        return std::unexpected(out_of_memory());
    }
}

void QvaCompressor::CDictDeleter::operator()(ZSTD_CDict_s* cdict) const noexcept { ZSTD_freeCDict(cdict); }

QvaCompressor::QvaCompressor(QvaCompressor&&) noexcept = default;
QvaCompressor& QvaCompressor::operator=(QvaCompressor&&) noexcept = default;
QvaCompressor::~QvaCompressor() = default;

DatResult<QvaCompressor> QvaCompressor::create(std::vector<QvaDictionary> dictionaries) {
    // The limit is checked before any dictionary is digested.
    if (dictionaries.size() > QvaDirectoryHeader::max_dictionaries)
        return std::unexpected(DatError::other(fmt::format("QVA archives hold at most {} dictionaries",
                                                           QvaDirectoryHeader::max_dictionaries)));
    try {
        QvaCompressor compressor;
        for (const auto& dictionary : dictionaries) {
            // The slot is added before the null check, but on failure the whole compressor is
            // discarded.
            compressor.digested_.emplace_back(
                ZSTD_createCDict(dictionary.bytes.data(), dictionary.bytes.size(), compression_level));
            if (!compressor.digested_.back())
                return std::unexpected(DatError::other("zstd cannot digest a dictionary for compression"));
        }
        // Moved only once all are digested, so `digested_[k]` belongs to `dictionaries_[k]`.
        compressor.dictionaries_ = std::move(dictionaries);
        return compressor;
    } catch (const std::bad_alloc&) {
        return std::unexpected(out_of_memory());
    }
}

std::uint8_t QvaCompressor::dictionary_for(std::uint32_t type_id) const {
    const auto found = std::find_if(dictionaries_.begin(), dictionaries_.end(),
                                    [&](const QvaDictionary& d) { return d.type_id == type_id; });
    // The first dictionary for the type wins; its 1-based position is returned, or 0 when the type
    // has none.
    return found == dictionaries_.end() ? 0 : static_cast<std::uint8_t>(found - dictionaries_.begin() + 1);
}

std::expected<std::size_t, std::string> QvaCompressor::compress(ZSTD_CCtx* cctx, std::span<const std::uint8_t> payload,
                                                                std::uint8_t dictionary,
                                                                std::vector<std::uint8_t>& frame) const {
    const auto zstd_error = [](std::size_t code) { return std::string(ZSTD_getErrorName(code)); };
    try {
        // Resetting parameters too clears a dictionary referenced by an earlier call on the same
        // context, so the level must be set again afterwards.
        if (const auto r = ZSTD_CCtx_reset(cctx, ZSTD_reset_session_and_parameters); ZSTD_isError(r))
            return std::unexpected(zstd_error(r));
        if (const auto r = ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, compression_level); ZSTD_isError(r))
            return std::unexpected(zstd_error(r));
        if (dictionary != 0) {
            // A number beyond the digested dictionaries reports zstd's own wrong-dictionary error.
            if (dictionary > digested_.size())
                return std::unexpected(std::string(ZSTD_getErrorString(ZSTD_error_dictionary_wrong)));
            if (const auto r = ZSTD_CCtx_refCDict(cctx, digested_[dictionary - 1].get()); ZSTD_isError(r))
                return std::unexpected(zstd_error(r));
        }
        // Growing only: shrinking and growing again would zero the tail every time.
        const std::size_t bound = ZSTD_compressBound(payload.size());
        // `ZSTD_compressBound` guarantees the whole frame fits in one output buffer.
        if (frame.size() < bound) frame.resize(bound);
        ZSTD_outBuffer out{frame.data(), bound, 0};
        ZSTD_inBuffer in{payload.data(), payload.size(), 0};
        std::size_t remaining;
        do {
            // With `ZSTD_e_end`, the result is the bytes still to flush; 0 means the frame is
            // complete.
            remaining = ZSTD_compressStream2(cctx, &out, &in, ZSTD_e_end);
            if (ZSTD_isError(remaining)) return std::unexpected(zstd_error(remaining));
        } while (remaining != 0 && out.pos < out.size);
        // Output space ran out before the frame ended.
        if (remaining != 0) return std::unexpected(std::string(ZSTD_getErrorString(ZSTD_error_dstSize_tooSmall)));
        // The frame is `frame[0, pos)`; the vector may be longer from earlier, larger payloads.
        return out.pos;
    } catch (const std::bad_alloc&) {
        return std::unexpected(std::string(ZSTD_getErrorString(ZSTD_error_memory_allocation)));
    }
}

}  // namespace quorvel
