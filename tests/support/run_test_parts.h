#pragma once

#include "app_settings.h"
#include "recording_control.h"
#include "run_hooks.h"

#include <QList>

#include <array>

namespace kestrova::testing {

/// The settings of a fresh store, written out by hand: the oracle the loading is checked
/// against, and a realistic starting point for runs.
inline AppSettings DefaultSettings() {
    AppSettings s;
    s.codex = 0;
    s.SampleNumber = 10;
    s.BufferNumber = 10;
    s.SamplingRate = 100;
    s.FileName = QStringLiteral("vantor.dat");
    s.Driver = QStringLiteral("ZB7710");
    s.Device = 0;
    s.SequentialWrite = false;
    s.NoCache = false;
    s.OverlappedWrite = true;
    s.EnableDataConversion = 1;
    s.WriteThrough = true;
    s.LastBufferIntervalHisto = 1;
    s.DiskWriteHisto = 1;
    s.TotalTimeHisto = 1;
    s.ShowRealTimeResult = 1;
    return s;
}

/// Hands out one recording chart per histogram window and counts the window loads.
class FakeHistogramHost : public HistogramChartHost {
public:
    Control& HistogramChart(HistogramKind kind) override {
        ++loads;
        return charts[static_cast<std::size_t>(kind)];
    }
    std::array<RecordingControl, 3> charts;
    int loads = 0;
};

/// Records the passes and statistics displays the run asks for.
class CountingPipeline : public RunPipeline {
public:
    void DoBufferFilledEvent(std::int32_t bufIndex) override { passes.append(bufIndex); }
    void ShowStatistics() override { ++statistics; }
    QList<std::int32_t> passes;
    int statistics = 0;
};

}  // namespace kestrova::testing
