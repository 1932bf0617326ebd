#pragma once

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

}  // namespace kestrova::runner
