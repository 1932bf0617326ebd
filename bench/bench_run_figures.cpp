// The run's own figures against ground truth, with their upper bounds (tests only check
// the lower ones on a shared machine):
//  - Interval/<rate>: a driver run on the simulated driver; the average buffer interval
//    shown against the expected one (SampleNumber / SamplingRate). Counters:
//    avg_interval_ms, expected_ms, excess_ms (shown minus expected).
//  - Accuracy/<buffers per s>: a driver run of KESTROVA_RUN_SECONDS (default 20) at 10
//    samples a buffer; the average buffer interval against the expected one. Counters:
//    avg_interval_ms, expected_ms, error_pct ((shown - expected) / expected in percent),
//    buffers, survived (1 when the run was still going at the end).
//  - Load/<us>: the simulated loop with an injected load of <us> µs per buffer; the
//    processing time shown against the load. Load/0 is the bare baseline: the pass's own
//    cost outside its timed stages. Counters: processing_ms, load_ms, excess_ms.
//
//   QT_QPA_PLATFORM=offscreen bench_run_figures [google benchmark options]
//
// Goals: Interval excess_ms within 1% of expected_ms; Accuracy error_pct within 0.02 at
// 1,000 and 3,000 buffers a second; Load/<us> excess_ms within
// Load/0's processing_ms plus 0.05 ms.

#include "bench_environment.h"
#include "window_rig.h"

#include <QApplication>
#include <QTest>

#include <benchmark/benchmark.h>

using namespace kestrova;

namespace {

/// A shown main window on a run of the simulated driver and the real components, in a
/// folder of its own.
const testing::WindowOptions kWindow{.settings = {.bufferNumber = 100,
                                                  .samplingRate = 1000,
                                                  .fileName = QStringLiteral("bench.dat"),
                                                  .writeThrough = false},
                                     .settingsFile = QStringLiteral("settings.ini"),
                                     .messageBoxes = true};

void BM_Interval(benchmark::State& state) {
    const auto rate = static_cast<std::int32_t>(state.range(0));
    double shown = 0.0;
    double expected = 0.0;
    for (auto _ : state) {
        testing::WindowRig w(kWindow);
        w.data.Settings.SamplingRate = rate;
        w.controller.StartRun();
        QTest::qWait(1000);
        w.controller.StopRun();
        shown = w.stats.AvgBufferInterval;
        expected = 10.0 / rate * 1000.0;
        if (w.stats.BufferCount < 10) {
            state.SkipWithError("the run did not get going");
        }
    }
    state.counters["avg_interval_ms"] = shown;
    state.counters["expected_ms"] = expected;
    state.counters["excess_ms"] = shown - expected;
}

void BM_Accuracy(benchmark::State& state) {
    const auto buffersPerSecond = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        testing::WindowRig w(kWindow);
        w.data.Settings.SampleNumber = 10;
        w.data.Settings.SamplingRate = buffersPerSecond * 10;
        w.controller.StartRun();
        QTest::qWait(bench::RunSeconds() * 1000);
        const bool survived = w.controller.IsRunning();
        w.controller.StopRun();
        const double expected = 1000.0 / buffersPerSecond;
        const double shown = w.stats.AvgBufferInterval;
        state.counters["avg_interval_ms"] = shown;
        state.counters["expected_ms"] = expected;
        state.counters["error_pct"] = (shown - expected) / expected * 100.0;
        state.counters["buffers"] = static_cast<double>(w.stats.BufferCount);
        state.counters["survived"] = survived ? 1.0 : 0.0;
        if (!survived) {
            state.SetLabel(w.Panel(StatusPanel::Message).toStdString());
        }
    }
}

void BM_Load(benchmark::State& state) {
    const auto loadUs = static_cast<float>(state.range(0));
    double processing = 0.0;
    for (auto _ : state) {
        testing::WindowRig w(kWindow);
        AppSettings& s = w.data.Settings;
        s.AddCPUOverhead = 1;
        s.BufferOverhead = loadUs;
        w.SimulatedRun(500);
        processing = w.stats.ProcessingTime;
    }
    state.counters["processing_ms"] = processing;
    state.counters["load_ms"] = static_cast<double>(loadUs) / 1000.0;
    state.counters["excess_ms"] = processing - static_cast<double>(loadUs) / 1000.0;
}

}  // namespace

BENCHMARK(BM_Interval)
    ->Name("Interval")
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Accuracy)
    ->Name("Accuracy")
    ->Arg(1000)
    ->Arg(3000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_Load)->Name("Load")->Arg(0)->Arg(1000)->Arg(5000)->Iterations(1)->Unit(
    benchmark::kMillisecond);
