#pragma once

#include "control.h"
#include "run_model.h"

#include <cstdint>

namespace kestrova {

/// The window-side steps of a run: the chart of a histogram window (loading the window
/// hidden when it is not loaded), the display brought up to date before acquisition
/// begins, and the unloading of those windows when the program closes. Implemented by the main
/// window, which registers itself with the run; a run without a host (no window) keeps its
/// histograms without a chart.
class RunHost {
public:
    virtual ~RunHost() = default;
    virtual Control& HistogramChart(HistogramKind kind) = 0;
    virtual void UnloadHistogramWindows() = 0;
    /// Lays out and repaints what the start has changed, now: the run's first buffers
    /// must not wait behind the repaint of a whole window.
    virtual void SettleDisplay() = 0;
};

/// The per-buffer pass and the statistics display, which the run control calls but which
/// live in the pipeline layer above it.
class RunPipeline {
public:
    virtual ~RunPipeline() = default;
    /// One pass for the filled buffer `bufIndex`; contains every error.
    virtual void DoBufferFilledEvent(std::int32_t bufIndex) = 0;
    /// Writes the statistics texts; raises on failure.
    virtual void ShowStatistics() = 0;
    /// Pays once, before the run's first interval begins, what the first pass would
    /// otherwise pay for being first; counts nothing, changes no figure or text, calls no
    /// control and writes nothing. None by default.
    virtual void WarmUp() noexcept {}
};

}  // namespace kestrova
