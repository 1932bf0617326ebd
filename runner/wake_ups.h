#pragma once

#include <atomic>
#include <vector>

namespace kestrova::runner {

/// How late the system woke a thread that slept to absolute 1 ms deadlines: what the
/// user-interface thread of a run meets when the machine stops it (another process, an
/// interrupt storm, or the host of a virtual machine running something else).
struct WakeUpLateness {
    double worstMs = 0.0;         ///< the latest wake-up past its deadline
    double worstAtSeconds = 0.0;  ///< when it came, from the start of the measurement
    int wakes = 0;                ///< deadlines slept to
};

/// Sleeps to a deadline every millisecond for `seconds` on the calling thread. A deadline
/// woken more than 2 ms late restarts the schedule from now, so one stall is counted once
/// and not again as a burst of missed deadlines.
WakeUpLateness MeasureWakeUps(double seconds);

/// What a watch beside a run keeps: every wake-up later than `keepAboveMs` (into `late`,
/// milliseconds, reserved beforehand by the caller), and a flag that ends it early.
struct WakeUpWatch {
    const std::atomic<bool>* stop = nullptr;
    std::vector<double>* late = nullptr;
    double keepAboveMs = 0.2;
};
/// MeasureWakeUps, kept going until `watch.stop` is set (or `seconds` pass), keeping the
/// late wake-ups. For a thread of its own.
WakeUpLateness MeasureWakeUps(double seconds, const WakeUpWatch& watch);

}  // namespace kestrova::runner
