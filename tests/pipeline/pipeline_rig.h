#pragma once

#include "acq_data.h"
#include "buffer_pipeline.h"
#include "pipeline_components.h"
#include "recording_control.h"
#include "run_controller.h"
#include "run_hooks.h"
#include "run_model.h"
#include "run_statistics.h"

#include <array>

namespace kestrova::testing {

/// Hands out one chart per histogram window.
template <class ChartControl>
class FakeHistogramHost : public HistogramChartHost {
public:
    Control& HistogramChart(HistogramKind kind) override {
        return charts[static_cast<std::size_t>(kind)];
    }
    std::array<ChartControl, 3> charts;
};

/// Settings of a small driver run: 10 samples at 100 Hz (a buffer fills in 0.1 s), every
/// stage on except the simulated load and the live texts, counts on the disk.
inline AppSettings PipelineTestSettings() {
    AppSettings s;
    s.SampleNumber = 10;
    s.SamplingRate = 100;
    s.BufferNumber = 10;
    s.FileName = QStringLiteral("vantor.dat");
    s.Driver = QStringLiteral("ZB7710");
    s.EnableDataConversion = 0;
    s.LastBufferIntervalHisto = 1;
    s.DiskWriteHisto = 1;
    s.TotalTimeHisto = 1;
    return s;
}

/// A whole run: the real run controller and pipeline with the controls, writer and
/// counter a test chooses (recording or scripted fakes, or the real ones).
template <class Writer, class Counter, class Controls = RecordingControl>
struct PipelineRig {
    PipelineRig() {
        data.Settings = PipelineTestSettings();
        run.SetPipeline(&pipeline);
    }
    ~PipelineRig() { run.SetPipeline(nullptr); }

    AcqData data;
    RunStatistics stats;
    RunModel model;
    Controls sr;
    Controls ldd;
    Controls chart;
    Writer writer;
    Counter counter;
    FakeHistogramHost<Controls> host;
    RunController run{RunComponents{data, stats, model, sr, ldd, chart, writer, counter, host}};
    BufferPipeline pipeline{
        PipelineComponents{data, stats, model, sr, chart, writer, counter, run}};
};

}  // namespace kestrova::testing
