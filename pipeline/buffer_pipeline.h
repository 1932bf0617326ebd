#pragma once

#include "disk_streamer.h"
#include "run_components.h"
#include "run_controller.h"
#include "run_hooks.h"
#include "statistics_display.h"
#include "variant.h"

#include <array>
#include <cstdint>

namespace kestrova {

/// The per-buffer pass: fetches the filled buffer, plots it, streams it to disk,
/// measures the interval since the previous buffer, burns the simulated load, checks
/// for an overrun and shows the figures, timing every stage with the run's PerfCounter
/// (sums in seconds, averages and intervals in ms, into RunStatistics). Owned by the
/// Run beside the run controller; user-interface thread only. A pass never
/// yields and never raises; while the live texts are off it allocates nothing unless a
/// stage fails.
class BufferPipeline : public RunPipeline {
public:
    BufferPipeline(const RunComponents& parts, RunController& run);
    BufferPipeline(const BufferPipeline&) = delete;
    BufferPipeline& operator=(const BufferPipeline&) = delete;

    /// One pass for the filled buffer `bufIndex` (0 from the simulated loop). Every step
    /// runs even when an earlier one failed; a failing stage drops the rest of itself.
    void DoBufferFilledEvent(std::int32_t bufIndex) noexcept override;
    /// Writes the statistics texts; raises on failure.
    void ShowStatistics() override;
    /// Runs the pass's own code once on scratch state: the counter, the sample buffers
    /// into the cache, the argument lists of the device's and the chart's calls filled
    /// (not sent), a histogram not bound to any chart, and every text built and thrown
    /// away. The run's counter, controls, writer, figures and texts are not touched.
    void WarmUp() noexcept override;
    /// Appends the current buffer to the data file; reports its own failures.
    void StreamToDisk() noexcept;

    /// Points handed to the chart when a buffer holds 32768 samples or more.
    static constexpr std::int32_t kMaxChartPoints = RunController::kMaxChartPoints;

private:
    void ConvertBuffer(std::int32_t bufIndex);
    void DisplayBuffer();
    void WriteBuffer();
    void MeasureBufferInterval() noexcept;
    void SimulateCpuLoad();
    void CheckBufferOverrun();
    /// The argument lists of the buffer fetch (volts or counts) and the trace hand-over,
    /// filled for this pass's buffer and settings; raise when a sample array is too short.
    std::array<Variant, 7>& VoltFetchArgs(std::int16_t index);
    std::array<Variant, 3>& CountFetchArgs(std::int16_t index);
    std::array<Variant, 6>& TraceArgs();

    /// Seconds from the reading `start` to a new reading, at the counts per second read
    /// right after it.
    double SecondsSince(std::int64_t start);
    /// Feeds whole ms to a histogram while its View item is enabled and it exists.
    void Feed(HistogramKind kind, double ms);

    RunComponents m_parts;
    RunController& m_run;
    DiskStreamer m_disk;
    StatisticsDisplay m_display;
    // Argument lists kept from pass to pass so that a pass builds none on the heap.
    std::array<Variant, 7> m_voltFetchArgs;
    std::array<Variant, 3> m_countFetchArgs;
    std::array<Variant, 6> m_traceArgs;
    /// What the warm-up read, kept so that reading it is not optimised away.
    std::int64_t m_warmUpSink = 0;
};

}  // namespace kestrova
