// One simulated-loop turn in a shown main window: the pass (every stage off) plus one
// event-loop turn, with the live statistics texts off and on. The labels and the chart
// repaint at the display's pace, so the texts-on turn must stay close to the texts-off
// one instead of paying a repaint per pass.
//
//   QT_QPA_PLATFORM=offscreen bench_main_window [google benchmark options]
//
// Goal: Turn/ShownWindow/LiveTexts within 3x Turn/ShownWindow/TextsOff.

#include "chart_control.h"
#include "component_factory.h"
#include "main_window.h"
#include "perf_counter.h"
#include "run_rig.h"
#include "settings_store.h"
#include "stream_writer.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace kestrova;
using kestrova::testing::RunRig;
using kestrova::testing::TestSettings;

namespace {

/// A control that answers every access without logging, in place of the driver.
class SilentControl : public Control {
public:
    void put(int, const Variant&) override {}
    Variant get(int) override { return Variant(std::int32_t{0}); }
    Variant invoke(int, std::span<Variant>) override { return Variant(std::int32_t{0}); }
};

void Turn(benchmark::State& state, bool liveTexts) {
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("settings.ini")));
    ComponentFactory factory;
    RunRig<StreamWriter, PerfCounter, SilentControl, ChartControl> rig(
        TestSettings{.fileName = dir.filePath(QStringLiteral("bench.dat")),
                     .overlappedWrite = false,
                     .writeThrough = false,
                     .enableDataConversion = 0,
                     .showRealTimeResult = liveTexts ? 1 : 0,
                     .disableDataAcquisition = 1,
                     .disableBufferProcessing = 1,
                     .disableDataDisplay = 1,
                     .disableDiskStream = 1}
            .Build());
    MainWindow window(rig.run, rig.chart, store, factory);
    window.ShowAndLoad();
    // Start on the simulated path, but drive the turns from here instead of the loop.
    rig.controller.Acquisition().SetYield([&rig] { rig.controller.StopRun(); });
    rig.controller.StartRun();  // one pass, then stops; histograms and buffers now exist
    // Passes after the stop still run every stage they would run while running (the
    // stages are off); only the overrun check, off in simulated runs, looks at the state.

    for (auto _ : state) {
        rig.pipeline.DoBufferFilledEvent(0);
        QCoreApplication::processEvents();
    }
    rig.controller.StopRun();
}

void BM_TurnTextsOff(benchmark::State& state) {
    Turn(state, false);
}
void BM_TurnLiveTexts(benchmark::State& state) {
    Turn(state, true);
}

}  // namespace

BENCHMARK(BM_TurnTextsOff)->Name("Turn/ShownWindow/TextsOff");
BENCHMARK(BM_TurnLiveTexts)->Name("Turn/ShownWindow/LiveTexts");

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
