// Recording one buffer interval, as the pass's interval stage does once per buffer, beside
// a bare store of the same value into a plain array. Goal: within a few nanoseconds of the
// bare store, so that the record costs nothing measurable next to a pass (microseconds).
// Each run of 4,097 records is followed by a Clear, as a Start would: the first entries
// are the ones a run keeps, the later calls only find the record full.
//
// Run: build-dir/bench/bench_interval_record

#include "interval_record.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>

namespace {

double Interval(std::size_t i) {
    return 10.0 + static_cast<double>(i % 7) * 0.125;
}

void BareArrayStore(benchmark::State& state) {
    std::array<float, kestrova::IntervalRecord::kSize> entries{};
    std::size_t i = 0;
    for (auto _ : state) {
        entries[i % entries.size()] = static_cast<float>(Interval(i));
        ++i;
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(entries.data());
}
BENCHMARK(BareArrayStore);

void RecordWhileThereIsRoom(benchmark::State& state) {
    kestrova::IntervalRecord record;
    std::size_t i = 0;
    for (auto _ : state) {
        if (record.Count() == kestrova::IntervalRecord::kSize) {
            state.PauseTiming();
            record.Clear();
            state.ResumeTiming();
        }
        record.Record(Interval(i++));
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(record.Entries().data());
}
BENCHMARK(RecordWhileThereIsRoom);

void RecordWhenFull(benchmark::State& state) {
    kestrova::IntervalRecord record;
    for (std::size_t i = 0; i < kestrova::IntervalRecord::kSize; ++i) {
        record.Record(Interval(i));
    }
    std::size_t i = 0;
    for (auto _ : state) {
        record.Record(Interval(i++));
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(record.Entries().data());
}
BENCHMARK(RecordWhenFull);

}  // namespace

BENCHMARK_MAIN();
