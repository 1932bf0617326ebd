#pragma once

// The one way tests and benchmarks build a run: a Run on recording fakes (RunRig), on
// the real simulated driver family (SimulatedRunParts), or already running on quiet
// controls (RunningRig), with the settings from one builder (TestSettings) and a fake host
// in place of the window (FakeRunHost).
#include "acq_data.h"
#include "buffer_pipeline.h"
#include "component_factory.h"
#include "driver_catalog.h"
#include "kestrova_ldd.h"
#include "kestrova_sr.h"
#include "perf_counter.h"
#include "quiet_control.h"
#include "recording_control.h"
#include "recording_stream_writer.h"
#include "run.h"
#include "run_controller.h"
#include "run_hooks.h"
#include "run_model.h"
#include "run_statistics.h"
#include "scripted_perf_counter.h"
#include "simulated_components.h"
#include "stream_writer.h"
#include "test_settings.h"

#include <QList>

#include <array>
#include <memory>

namespace kestrova::testing {

/// Stands in for the window: one chart per histogram window; counts the window loads and
/// the unloads.
template <class Chart = RecordingControl>
class FakeRunHost : public RunHost {
public:
    Control& HistogramChart(HistogramKind kind) override {
        ++loads;
        return charts[static_cast<std::size_t>(kind)];
    }
    void UnloadHistogramWindows() override { ++unloads; }
    void SettleDisplay() override { ++settles; }

    std::array<Chart, 3> charts;
    int loads = 0;
    int unloads = 0;
    int settles = 0;
};

/// Records the passes and statistics displays the run asks for, in place of the real
/// pass (RunRig::CountPasses).
class CountingPipeline : public RunPipeline {
public:
    void DoBufferFilledEvent(std::int32_t bufIndex) override { passes.append(bufIndex); }
    void ShowStatistics() override { ++statistics; }
    QList<std::int32_t> passes;
    int statistics = 0;
};

/// A whole Run on the controls, writer and counter a test chooses (recording or scripted
/// fakes, or the real ones), with a fake host. The references reach the run's parts by
/// their concrete types.
template <class Writer = RecordingStreamWriter, class Counter = ScriptedPerfCounter,
          class Controls = RecordingControl, class Chart = Controls>
class RunRig {
    // Made first and handed to the run, which owns them from then on.
    std::unique_ptr<Controls> m_sr = std::make_unique<Controls>();
    std::unique_ptr<Controls> m_ldd = std::make_unique<Controls>();
    std::unique_ptr<Writer> m_writer = std::make_unique<Writer>();
    std::unique_ptr<Counter> m_counter = std::make_unique<Counter>();

public:
    explicit RunRig(AppSettings settings = TestSettings{}.Build())
        : run(RunParts{std::move(settings), std::move(m_sr), std::move(m_ldd), std::move(m_writer),
                       std::move(m_counter), chart}) {
        run.SetHost(&host);
    }
    ~RunRig() { run.SetHost(nullptr); }
    RunRig(const RunRig&) = delete;
    RunRig& operator=(const RunRig&) = delete;

    /// The controller hands its passes and statistics displays to `counting` instead of
    /// the real pass, for tests of the run control alone.
    void CountPasses() { controller.SetPipeline(&counting); }

    Controls& sr = *m_sr;
    Controls& ldd = *m_ldd;
    Writer& writer = *m_writer;
    Counter& counter = *m_counter;
    Chart chart;
    FakeRunHost<Controls> host;
    CountingPipeline counting;
    Run run;
    AcqData& data = run.Data();
    RunStatistics& stats = run.Statistics();
    RunModel& model = run.Model();
    RunController& controller = run.Controller();
    BufferPipeline& pipeline = run.Pipeline();
};

/// A RunRig on the settings of the pass tests: a small driver run with counts on the
/// disk, plain file flags and the live texts off.
template <class Writer, class Counter, class Controls = RecordingControl>
struct PassRig : RunRig<Writer, Counter, Controls> {
    PassRig()
        : RunRig<Writer, Counter, Controls>(TestSettings{.overlappedWrite = false,
                                                         .writeThrough = false,
                                                         .enableDataConversion = 0,
                                                         .showRealTimeResult = 0}
                                                .Build()) {}
};

/// A RunRig of the real pipeline, writer and counter on quiet controls, already running:
/// started on the driver path (which returns at once on quiet controls), then switched to
/// simulated acquisition, so that passes called directly meet no overrun check against a
/// clock. With `histograms`, the histogram commands are enabled before the start. The run
/// is stopped when the rig goes.
struct RunningRig : RunRig<StreamWriter, PerfCounter, QuietControl> {
    explicit RunningRig(const TestSettings& settings, bool histograms = false)
        : RunRig(settings.Build()) {
        if (histograms) {
            controller.EnableHistos();
        }
        controller.StartRun();
        data.Settings.DisableDataAcquisition = 1;
    }
    ~RunningRig() { controller.StopRun(); }
    RunningRig(const RunningRig&) = delete;
    RunningRig& operator=(const RunningRig&) = delete;
};

/// The parts of a run on the real simulated driver family, writer and counter, as the
/// program builds them.
inline RunParts SimulatedRunParts(AppSettings settings, Control& chart) {
    return SimulatedDriverParts(std::move(settings),
                                std::make_shared<const DriverCatalog>(DriverCatalog::BuiltIn()),
                                chart);
}

/// Installs the simulated components created by identifier (the configuration locator
/// and the properties dialog's probe) on the built-in drivers, as the program does: a
/// window's load sequence lists the drivers through them.
inline void RegisterSimulatedFactory(ComponentFactory& factory) {
    RegisterSimulatedComponents(factory, DriverCatalog::BuiltIn());
}

}  // namespace kestrova::testing
