#pragma once

#include "acq_data.h"
#include "app_settings.h"
#include "buffer_pipeline.h"
#include "control.h"
#include "perf_counter.h"
#include "run_controller.h"
#include "run_model.h"
#include "run_statistics.h"
#include "stream_writer.h"

#include <memory>

namespace kestrova {

class AcquisitionSetup;
class DriverCatalog;
class RunHost;

/// What a Run is built from. The controls, the writer and the counter become the run's;
/// the chart stays its owner's (a window places it, a program without a window keeps an
/// offscreen one) and must outlive the run.
struct RunParts {
    AppSettings settings;          ///< the settings record the run starts with
    std::unique_ptr<Control> sr;   ///< the service-request control
    std::unique_ptr<Control> ldd;  ///< the logical-device control
    std::unique_ptr<StreamWriter> writer;
    std::unique_ptr<PerfCounter> counter;
    Control& chart;  ///< the main chart
};

/// The parts of a run as the programs build them: the simulated driver family on
/// `catalog`, a StreamWriter and a PerfCounter.
RunParts SimulatedDriverParts(AppSettings settings,
                              const std::shared_ptr<const DriverCatalog>& catalog, Control& chart);

/// One acquisition run and everything it needs: the settings record and the acquisition
/// data, the presentation model, the statistics, the controls, the writer, the counter,
/// the run controller (with its acquisition set-up) and the per-buffer pass, wired once
/// here. A window shows the run and registers itself as its host; a program without a
/// window drives the same run through Controller(). User-interface thread only.
class Run {
public:
    explicit Run(RunParts parts);
    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    AppSettings& Settings() { return m_data.Settings; }
    AcqData& Data() { return m_data; }
    RunModel& Model() { return m_model; }
    RunStatistics& Statistics() { return m_statistics; }
    RunController& Controller() { return m_controller; }
    AcquisitionSetup& Acquisition() { return m_controller.Acquisition(); }
    BufferPipeline& Pipeline() { return m_pipeline; }
    Control& Sr() { return *m_sr; }
    StreamWriter& Writer() { return *m_writer; }
    Control& Chart() { return m_chart; }

    /// Registers the window side of the run (histogram windows); null detaches it.
    void SetHost(RunHost* host) { m_controller.SetHost(host); }

private:
    RunComponents Components();

    AcqData m_data;
    RunStatistics m_statistics;
    RunModel m_model;
    std::unique_ptr<Control> m_sr;
    std::unique_ptr<Control> m_ldd;
    std::unique_ptr<StreamWriter> m_writer;
    std::unique_ptr<PerfCounter> m_counter;
    Control& m_chart;
    RunController m_controller;
    BufferPipeline m_pipeline;
};

}  // namespace kestrova
