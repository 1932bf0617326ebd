#pragma once

#include "pass_record.h"
#include "perf_counter.h"
#include "run_hooks.h"

#include <cstdint>
#include <limits>

namespace kestrova {
class FillPace;
class Run;
}  // namespace kestrova

namespace kestrova::runner {

/// The largest gap between the starts of two handled buffers and what filled it: the
/// earlier pass itself (and the disk write in it), or the wait until the user-interface
/// thread handled the next buffer; and how late the driver filled the buffers on either
/// side of the gap (NaN when the driver does not tell). Milliseconds; `atS` is seconds
/// from the first pass.
struct LargestGap {
    double gapMs = 0.0;
    double atS = 0.0;
    double passMs = 0.0;
    double waitMs = 0.0;
    double earlierDiskMs = 0.0;  ///< the disk write in the pass before the gap
    double earlierFillLateMs = std::numeric_limits<double>::quiet_NaN();
    double fillLateMs = std::numeric_limits<double>::quiet_NaN();  ///< the buffer after it
};

/// The passes longer than the buffer period and the backlog they built: how far the
/// passes ran behind the buffers arriving one period apart, which the ring must hold.
struct SlowPasses {
    std::int64_t count = 0;
    double slowestMs = 0.0;
    std::int64_t slowestBuffer = 0;  ///< counted from 1
    double largestBacklogMs = 0.0;
};

/// Sits between the run control and the run's own pass: hands every buffer on to the
/// pass unchanged and, after the pass, records what the pass's sums grew by (a fixed
/// PassRecord, no allocation), the gaps between passes, and its own cost. Ends the run
/// after a given number of buffers. User-interface thread only.
class RecordingPipeline : public RunPipeline {
public:
    RecordingPipeline(Run& run, PassRecord& record);

    /// Ends the run through the Stop command after `buffers` passes; 0 never.
    void SetBufferLimit(std::int64_t buffers) { m_bufferLimit = buffers; }
    /// The period one buffer takes to fill, seconds (0: no period, no slack kept).
    void SetBufferPeriod(double seconds) { m_periodUs = seconds * 1e6; }

    void DoBufferFilledEvent(std::int32_t bufIndex) noexcept override;
    void ShowStatistics() override;

    const LargestGap& Gap() const { return m_gap; }
    /// The slow passes of the run, and of the run without its last pass (the pass that
    /// ended the run also closed the data file).
    const SlowPasses& Slow() const { return m_slow; }
    const SlowPasses& SlowBeforeLast() const { return m_slowBeforeLast; }
    /// The driver's own pace, or null when the run's driver does not tell it.
    const FillPace* Pace() const { return m_pace; }
    /// The smallest period minus pass time seen, microseconds (the period when none).
    double WorstSlackUs() const { return m_worstSlackUs; }
    /// The runner's own nanoseconds per pass (counter readings and bookkeeping).
    double CostNsPerPass() const;
    /// The runner's cost against the time inside the passes.
    double CostFraction() const;
    std::int64_t Passes() const { return m_passes; }

private:
    Run& m_run;
    PassRecord& m_record;
    const FillPace* m_pace = nullptr;
    PerfCounter m_counter;
    std::int64_t m_bufferLimit = 0;
    double m_periodUs = 0.0;
    std::int64_t m_passes = 0;
    std::int64_t m_firstEntry = 0;
    std::int64_t m_lastEntry = 0;
    std::int64_t m_lastExit = 0;
    std::int64_t m_costNs = 0;
    std::int64_t m_insideNs = 0;
    double m_readingNs = 0.0;
    double m_worstSlackUs = 0.0;
    double m_lastFillLateMs = std::numeric_limits<double>::quiet_NaN();
    double m_lastDiskMs = 0.0;
    double m_backlogUs = 0.0;
    LargestGap m_gap;
    SlowPasses m_slow;
    SlowPasses m_slowBeforeLast;
};

}  // namespace kestrova::runner
