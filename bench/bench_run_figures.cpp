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

#include "acq_data.h"
#include "chart_control.h"
#include "component_factory.h"
#include "main_window.h"
#include "run.h"
#include "run_controller.h"
#include "run_rig.h"
#include "settings_store.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

using namespace kestrova;

namespace {

/// A shown main window on a run of the simulated driver and the real components.
struct Window {
    Window()
        : run(testing::SimulatedRunParts(
              testing::TestSettings{.bufferNumber = 100,
                                    .samplingRate = 1000,
                                    .fileName = dir.filePath(QStringLiteral("bench.dat")),
                                    .writeThrough = false}
                  .Build(),
              chart)),
          window(std::make_unique<MainWindow>(run, chart, store, factory)) {
        testing::RegisterSimulatedFactory(factory);
        window->ShowAndLoad();
    }
    ~Window() { run.Controller().StopRun(); }

    QTemporaryDir dir;
    SettingsStore store{dir.filePath(QStringLiteral("settings.ini"))};
    ComponentFactory factory;
    ChartControl chart;
    Run run;
    AcqData& data = run.Data();
    std::unique_ptr<MainWindow> window;
};

void BM_Interval(benchmark::State& state) {
    const auto rate = static_cast<std::int32_t>(state.range(0));
    double shown = 0.0;
    double expected = 0.0;
    for (auto _ : state) {
        Window w;
        w.data.Settings.SamplingRate = rate;
        w.run.Controller().StartRun();
        QTest::qWait(1000);
        w.run.Controller().StopRun();
        shown = w.run.Statistics().AvgBufferInterval;
        expected = 10.0 / rate * 1000.0;
        if (w.run.Statistics().BufferCount < 10) {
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
        Window w;
        AppSettings& s = w.data.Settings;
        s.DisableDataAcquisition = 1;
        s.AddCPUOverhead = 1;
        s.BufferOverhead = loadUs;
        QTimer::singleShot(500, w.window.get(), [&w] { w.run.Controller().StopRun(); });
        w.run.Controller().StartRun();  // the simulated loop; returns once stopped
        processing = w.run.Statistics().ProcessingTime;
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
