// What the headless runner's per-pass record costs, beside the pass it records.
//
//   bench_runner [google benchmark options]
//
// - Pass/Bare: one pass of the real pipeline at the default settings (conversion of 10
//   samples to volts, display through a quiet chart, 10 samples streamed to a file, live
//   texts on), called directly.
// - Pass/Recorded: the same pass through the runner's RecordingPipeline (two counter
//   readings, the sums' differences into the PassRecord's whole-run histograms, the fill
//   timing, the gap, slack and backlog).
//   Goal: Recorded − Bare under 1% of Bare.
// - Part/Record: the record's own step (PassRecord::Add) alone.
//
// Files go to $KESTROVA_BENCH_DIR (default /var/tmp), truncated by restarting the run.

#include "bench_environment.h"
#include "pass_record.h"
#include "recording_pipeline.h"
#include "run_rig.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace kestrova;
using kestrova::bench::BenchDirectory;
using kestrova::testing::RunningRig;
using kestrova::testing::TestSettings;

namespace {

/// The default settings, the data file in `fileName`, written plainly.
TestSettings Defaults(const QString& fileName) {
    return {.fileName = fileName, .overlappedWrite = false, .writeThrough = false};
}

// The runner enables the histogram commands before its run starts.
constexpr bool kHistograms = true;

void PassBare(benchmark::State& state) {
    QTemporaryDir dir(BenchDirectory() + QStringLiteral("/kestrova-bench-XXXXXX"));
    RunningRig rig(Defaults(dir.filePath(QStringLiteral("bare.dat"))), kHistograms);
    for (auto _ : state) {
        rig.pipeline.DoBufferFilledEvent(0);
    }
}
BENCHMARK(PassBare)->Name("Pass/Bare")->Iterations(200000);

void PassRecorded(benchmark::State& state) {
    QTemporaryDir dir(BenchDirectory() + QStringLiteral("/kestrova-bench-XXXXXX"));
    RunningRig rig(Defaults(dir.filePath(QStringLiteral("recorded.dat"))), kHistograms);
    runner::PassRecord record;
    runner::RecordingPipeline recorder(rig.run, record);
    recorder.SetBufferPeriod(0.1);
    for (auto _ : state) {
        recorder.DoBufferFilledEvent(0);
    }
    state.counters["cost_ns"] = recorder.CostNsPerPass();
}
BENCHMARK(PassRecorded)->Name("Pass/Recorded")->Iterations(200000);

void PartRecord(benchmark::State& state) {
    runner::PassRecord record;
    runner::PassSample sample{1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f};
    for (auto _ : state) {
        record.Add(sample);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(PartRecord)->Name("Part/Record");

}  // namespace
