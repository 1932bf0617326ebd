/*
 * Wraps the run's own pipeline to time each buffer pass from outside. Every filled buffer is
 * forwarded to the inner pipeline between two counter readings; the growth of the run's time sums
 * gives the pass its sample for the record. The same readings feed the largest gap between passes,
 * the backlog against the buffer period, and the cost of this measuring itself. State carries over
 * from one pass to the next, so passes must come one at a time and in order.
 */
#include "recording_pipeline.h"

#include "acquisition_time_source.h"
#include "run.h"

#include <algorithm>
#include <cmath>

namespace kestrova::runner {

namespace {

constexpr double kNsPerUs = 1e3;
constexpr double kNsPerMs = 1e6;
constexpr double kUsPerMs = 1e3;

}  // namespace

// The cast gives null when the source does not report its fill pace; fill lateness is then NaN.
RecordingPipeline::RecordingPipeline(Run& run, PassRecord& record)
    : m_run(run), m_record(record), m_pace(dynamic_cast<const FillPace*>(&run.Sr())) {
    // What one counter reading costs, so that the reading at the entry of a pass (which
    // cannot time itself) is counted in the runner's cost too.
    constexpr int kReadings = 1000;
    const std::int64_t start = m_counter.Count();
    std::int64_t last = start;
    for (int i = 0; i < kReadings; ++i) {
        last = m_counter.Count();
    }
    // The mean of back-to-back readings: 25,000 ns over 1000 readings gives 25 ns each.
    m_readingNs = static_cast<double>(last - start) / kReadings;
}

void RecordingPipeline::DoBufferFilledEvent(std::int32_t bufIndex) noexcept {
    const std::int64_t entry = m_counter.Count();
    const RunStatistics& stats = m_run.Statistics();
    // These sums grow over the whole run, so they are copied before the call and subtracted after
    // it.
    const double total = stats.TotalTimeSum;
    const double conversion = stats.ConversionTimeSum;
    const double display = stats.DisplayTimeSum;
    const double disk = stats.DiskWriteTimeSum;

    m_run.Pipeline().DoBufferFilledEvent(bufIndex);

    const std::int64_t exit = m_counter.Count();
    PassSample sample;
    sample.passUs = static_cast<float>((stats.TotalTimeSum - total) * 1e6);
    sample.conversionUs = static_cast<float>((stats.ConversionTimeSum - conversion) * 1e6);
    sample.displayUs = static_cast<float>((stats.DisplayTimeSum - display) * 1e6);
    sample.diskUs = static_cast<float>((stats.DiskWriteTimeSum - disk) * 1e6);
    // What remains of the pass once the three timed parts are taken out.
    sample.processingUs = sample.passUs - sample.conversionUs - sample.displayUs - sample.diskUs;
    sample.intervalUs = static_cast<float>(stats.LastBufferInterval * 1e3);
    m_record.Add(sample);
    const double fillLateMs = m_pace != nullptr && m_periodUs > 0.0
                                  ? m_pace->FillLatenessS(bufIndex) * 1e3
                                  : std::nan("");

    if (m_passes == 0) {
        m_firstEntry = entry;
        m_worstSlackUs = m_periodUs;
    } else {
        const auto gapNs = static_cast<double>(entry - m_lastEntry);
        // The gap runs from entry to entry and splits into pass and wait: entries at 0 and 12 ms
        // with an exit at 5 ms give 5 + 7. Of equal gaps the first is kept.
        if (gapNs / kNsPerMs > m_gap.gapMs) {
            m_gap.gapMs = gapNs / kNsPerMs;
            m_gap.atS = static_cast<double>(entry - m_firstEntry) / 1e9;
            m_gap.passMs = static_cast<double>(m_lastExit - m_lastEntry) / kNsPerMs;
            m_gap.waitMs = static_cast<double>(entry - m_lastExit) / kNsPerMs;
            m_gap.earlierDiskMs = m_lastDiskMs;
            m_gap.earlierFillLateMs = m_lastFillLateMs;
            m_gap.fillLateMs = fillLateMs;
        }
    }
    // Set only after the gap check, which needs the values of the pass before.
    m_lastFillLateMs = fillLateMs;
    m_lastDiskMs = static_cast<double>(sample.diskUs) / kUsPerMs;
    if (m_periodUs > 0.0) {
        const auto passUs = static_cast<double>(sample.passUs);
        // Negative once a pass outlasts the period.
        m_worstSlackUs = std::min(m_worstSlackUs, m_periodUs - passUs);
        m_slowBeforeLast = m_slow;
        // Buffers arrive one period apart: a pass longer than that leaves the next ones
        // waiting in the ring until shorter passes have worked the backlog off.
        m_backlogUs = std::max(0.0, m_backlogUs + passUs - m_periodUs);
        // With a period of 1000 µs, passes of 1500, 1200 and 600 µs leave backlogs of 500, 700 and
        // 300 µs.
        m_slow.largestBacklogMs = std::max(m_slow.largestBacklogMs, m_backlogUs / kUsPerMs);
        if (passUs > m_periodUs) {
            ++m_slow.count;
            if (passUs / kUsPerMs > m_slow.slowestMs) {
                m_slow.slowestMs = passUs / kUsPerMs;
                // Counted from 1, as m_passes has not yet been raised for this pass.
                m_slow.slowestBuffer = m_passes + 1;
            }
        }
    }
    ++m_passes;
    m_lastEntry = entry;
    m_lastExit = exit;
    m_insideNs += exit - entry;
    m_costNs += m_counter.Count() - exit;
    // The stop closes the data file: not the runner's measuring cost, so it comes last.
    if (m_bufferLimit > 0 && m_passes >= m_bufferLimit && m_run.Controller().IsRunning()) {
        // Reached only with a limit above 0 and while the run is still going.
        m_run.Controller().StopRun();
    }
}

void RecordingPipeline::ShowStatistics() {
    m_run.Pipeline().ShowStatistics();
}

double RecordingPipeline::CostNsPerPass() const {
    if (m_passes == 0) {
        return 0.0;
    }
    // Adds the one reading that m_costNs misses, at the entry of the pass.
    return static_cast<double>(m_costNs) / static_cast<double>(m_passes) + m_readingNs;
}

double RecordingPipeline::CostFraction() const {
    if (m_insideNs <= 0) {
        return 0.0;
    }
    // Measuring cost relative to time inside the wrapped call: 200 ns over 100 passes against
    // 2,000,000 ns gives 0.01.
    return CostNsPerPass() * static_cast<double>(m_passes) / static_cast<double>(m_insideNs);
}

}  // namespace kestrova::runner
