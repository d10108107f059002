// QVA lookups by binary search over positional index reads, and the chunked index walk.
#include <benchmark/benchmark.h>

#include "bench_files.hpp"
#include "payload.hpp"
#include "quorvel/dat/archive/qva_reader.hpp"
#include "quorvel/dat/archive/qva_index_walk.hpp"

namespace {

using namespace quorvel;

// Ids are drawn from qva_entries(100'000) with a fixed-seed Rng, so every run looks up the same
// sequence; an id the reader does not find marks the run as an error.
void BM_qva_find_entry(benchmark::State& state) {
    auto reader = QvaReader::open(bench::micro_qva());
    if (!reader) {
        state.SkipWithError("open failed");
        return;
    }
    // Built before the timed loop, so only lookups are timed.
    const auto entries = bench::qva_entries(100'000);
    bench::Rng rng(1);
    for (auto _ : state) {
        auto found = reader->find_entry(entries[rng.below(static_cast<std::uint32_t>(entries.size()))].id);
        if (!found) state.SkipWithError("lookup failed");
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_qva_find_entry);

void BM_qva_open(benchmark::State& state) {
    for (auto _ : state) {
        // Each iteration times a full open, including reading what the header requires.
        auto reader = QvaReader::open(bench::micro_qva());
        benchmark::DoNotOptimize(reader);
    }
}
BENCHMARK(BM_qva_open);

void BM_qva_index_walk(benchmark::State& state) {
    auto reader = QvaReader::open(bench::micro_qva());
    if (!reader) {
        state.SkipWithError("open failed");
        return;
    }
    std::uint64_t sum = 0;
    for (auto _ : state) {
        // The sizes add up across all iterations and are passed to DoNotOptimize, so the walk
        // cannot be dropped as unused.
        auto walked = for_each_index_entry(*reader, [&](const QvaEntry& e) -> DatResult<void> {
            sum += e.size;
            return {};
        });
        if (!walked) state.SkipWithError("walk failed");
    }
    benchmark::DoNotOptimize(sum);
    // Items are counted as every index entry once per iteration, as the header's entry_count
    // gives.
    state.SetItemsProcessed(state.iterations() * reader->header().entry_count);
}
BENCHMARK(BM_qva_index_walk)->Unit(benchmark::kMillisecond);

}  // namespace
