#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace kestrova::runner {

/// How late the system woke a thread that slept to absolute 1 ms deadlines: what the
/// user-interface thread of a run meets when the machine stops it (another process, an
/// interrupt storm, or the host of a virtual machine running something else). Times in
/// the units their names say; percentiles from log-linear buckets (within 0.8%), the
/// largest and the counts exact.
struct WakeUpLateness {
    double worstMs = 0.0;         ///< the latest wake-up past its deadline
    double worstAtSeconds = 0.0;  ///< when it came, from the start of the measurement
    int wakes = 0;                ///< deadlines slept to
    double watchedSeconds = 0.0;  ///< how long the measurement watched
    double p50Us = 0.0;
    double p99Us = 0.0;
    double p999Us = 0.0;
    /// The time the run's ring absorbs (BufferNumber x buffer period), counted against;
    /// 0: the run has no ring (no sampling rate), and the two counts are 0.
    double ringMs = 0.0;
    std::int64_t laterThanRing = 0;      ///< wake-ups later than ringMs
    std::int64_t laterThanHalfRing = 0;  ///< wake-ups later than half of it
};

/// The clock the measurement sleeps on: the machine's monotonic clock, or a scripted one
/// in the tests (a real machine cannot be made to stall on demand). Nanoseconds.
class WakeClock {
public:
    virtual ~WakeClock() = default;
    virtual std::int64_t NowNs() = 0;
    /// Returns at `deadlineNs` or later (at once for a deadline already past).
    virtual void SleepUntilNs(std::int64_t deadlineNs) = 0;
};

/// Sleeps to a deadline every millisecond for `seconds` on the calling thread, on the
/// machine's clock or on `clock`. A deadline woken more than 2 ms late restarts the
/// schedule from now, so one stall is counted once and not again as a burst of missed
/// deadlines. `ringMs` is the time the run's ring absorbs (0: none).
WakeUpLateness MeasureWakeUps(double seconds, double ringMs);
WakeUpLateness MeasureWakeUps(double seconds, double ringMs, WakeClock& clock);

/// What a watch beside a run keeps: every wake-up later than `keepAboveMs` (into `late`,
/// milliseconds, reserved beforehand by the caller), and a flag that ends it early.
struct WakeUpWatch {
    const std::atomic<bool>* stop = nullptr;
    std::vector<double>* late = nullptr;
    double keepAboveMs = 0.2;
};
/// MeasureWakeUps, kept going until `watch.stop` is set (or `seconds` pass), keeping the
/// late wake-ups. For a thread of its own. With `clock`, on that clock.
WakeUpLateness MeasureWakeUps(double seconds, const WakeUpWatch& watch);
WakeUpLateness MeasureWakeUps(double seconds, double ringMs, WakeClock& clock,
                              const WakeUpWatch& watch);

}  // namespace kestrova::runner
