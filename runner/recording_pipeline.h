#pragma once

#include "pass_record.h"
#include "perf_counter.h"
#include "run_hooks.h"

#include <cstdint>

namespace kestrova {
class Run;
}

namespace kestrova::runner {

/// The largest gap between the starts of two handled buffers and what filled it: the
/// earlier pass itself, or the wait until the user-interface thread handled the next
/// buffer. Milliseconds; `atS` is seconds from the first pass.
struct LargestGap {
    double gapMs = 0.0;
    double atS = 0.0;
    double passMs = 0.0;
    double waitMs = 0.0;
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
    LargestGap m_gap;
};

}  // namespace kestrova::runner
