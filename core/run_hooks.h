#pragma once

#include "control.h"
#include "run_model.h"

#include <cstdint>

namespace kestrova {

/// Gives the run the chart control of a histogram window, loading the window hidden when
/// it is not loaded. Implemented by the user interface; a fake in tests.
class HistogramChartHost {
public:
    virtual ~HistogramChartHost() = default;
    virtual Control& HistogramChart(HistogramKind kind) = 0;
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
};

}  // namespace kestrova
