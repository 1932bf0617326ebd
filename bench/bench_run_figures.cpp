// The run's own figures against ground truth, with their upper bounds (tests only check
// the lower ones on a shared machine):
//  - Interval/<rate>: a driver run on the simulated driver; the average buffer interval
//    shown against the expected one (SampleNumber / SamplingRate). Counters:
//    avg_interval_ms, expected_ms, excess_ms (shown minus expected).
//  - Load/<us>: the simulated loop with an injected load of <us> µs per buffer; the
//    processing time shown against the load. Load/0 is the bare baseline: the pass's own
//    cost outside its timed stages. Counters: processing_ms, load_ms, excess_ms.
//
//   QT_QPA_PLATFORM=offscreen bench_run_figures [google benchmark options]
//
// Goals: Interval excess_ms within 1% of expected_ms; Load/<us> excess_ms within
// Load/0's processing_ms plus 0.05 ms.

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
BENCHMARK(BM_Load)->Name("Load")->Arg(0)->Arg(1000)->Arg(5000)->Iterations(1)->Unit(
    benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
