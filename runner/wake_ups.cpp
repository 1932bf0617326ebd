/*
 * Measures how late a thread wakes from sleeps to deadlines 1 ms apart. The shorter overloads
 * supply a monotonic clock, an empty watch or a ring of 0 and end in the last one, which holds the
 * loop. Each pass sleeps, reads the clock, records the lateness and then decides whether to stop
 * or to restart the schedule. The calling thread is blocked throughout.
 */
#include "wake_ups.h"

#include "perf_counter.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace kestrova::runner {

namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
constexpr std::int64_t kPeriodNanos = 1'000'000;
// A wake-up this late restarts the schedule: one stall, not a burst of missed deadlines.
constexpr std::int64_t kRestartNanos = 2'000'000;

// Reads and sleeps on the same system clock, so deadlines and readings compare directly, and
// setting the wall clock does not disturb them.
class MonotonicClock : public WakeClock {
public:
    std::int64_t NowNs() override {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<std::int64_t>(now.tv_sec) * kNanosPerSecond + now.tv_nsec;
    }
    void SleepUntilNs(std::int64_t deadlineNs) override {
        // The nanosecond part must stay below one second: 1,500,000,000 becomes 1 s and
        // 500,000,000 ns.
        const timespec deadline{static_cast<time_t>(deadlineNs / kNanosPerSecond),
                                static_cast<long>(deadlineNs % kNanosPerSecond)};
        // Absolute deadlines: the time spent between two sleeps does not add up. Only a
        // signal interrupts the sleep; any other answer would repeat itself for ever.
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
        }
    }
};

}  // namespace

WakeUpLateness MeasureWakeUps(double seconds, double ringMs) {
    MonotonicClock clock;
    return MeasureWakeUps(seconds, ringMs, clock, WakeUpWatch{});
}

WakeUpLateness MeasureWakeUps(double seconds, double ringMs, WakeClock& clock) {
    return MeasureWakeUps(seconds, ringMs, clock, WakeUpWatch{});
}

WakeUpLateness MeasureWakeUps(double seconds, const WakeUpWatch& watch) {
    MonotonicClock clock;
    return MeasureWakeUps(seconds, 0.0, clock, watch);
}

WakeUpLateness MeasureWakeUps(double seconds, double ringMs, WakeClock& clock,
                              const WakeUpWatch& watch) {
    WakeUpLateness result;
    // A NaN, infinite or negative ring becomes 0, which turns off both ring counts below.
    result.ringMs = std::isfinite(ringMs) && ringMs > 0.0 ? ringMs : 0.0;
    const auto ringNanos = static_cast<std::int64_t>(std::llround(result.ringMs * 1e6));
    const auto watchNanos = static_cast<std::int64_t>(std::llround(seconds * 1e9));
    LatencyBuckets lateness;  // constant memory, however long the look
    std::int64_t worst = 0;
    std::int64_t worstAt = 0;
    const std::int64_t start = clock.NowNs();
    std::int64_t deadline = start;
    std::int64_t woken = start;
    for (;;) {
        deadline += kPeriodNanos;
        clock.SleepUntilNs(deadline);
        woken = clock.NowNs();
        const std::int64_t late = std::max<std::int64_t>(0, woken - deadline);
        lateness.Add(late);
        ++result.wakes;
        // The strict comparison keeps the time of the first of several equally late wake-ups.
        if (late > worst) {
            worst = late;
            worstAt = woken - start;
        }
        if (ringNanos > 0) {
            result.laterThanRing += late > ringNanos ? 1 : 0;
            // Doubling the lateness avoids rounding half of the ring: with a 5 ms ring, 3 ms late
            // counts here (6 > 5) but not above.
            result.laterThanHalfRing += 2 * late > ringNanos ? 1 : 0;
        }
        if (watch.late != nullptr && static_cast<double>(late) / 1e6 > watch.keepAboveMs) {
            watch.late->push_back(static_cast<double>(late) / 1e6);
        }
        // The flag is read after the sleep, so at least one wake-up is recorded even if it was set
        // beforehand. Relaxed order makes the flag a signal only; another thread needs its own
        // synchronisation, such as a join, before it reads the kept values.
        if (watch.stop != nullptr && watch.stop->load(std::memory_order_relaxed)) {
            break;
        }
        if (woken - start >= watchNanos) {
            break;
        }
        // Woken at 15 ms for a deadline of 10 ms, the next deadline becomes 16 ms. Without the
        // restart, 11, 12, 13 and 14 ms would already be past and count as late too.
        if (late > kRestartNanos) {
            deadline = woken;
        }
    }
    result.worstMs = static_cast<double>(worst) / 1e6;
    result.worstAtSeconds = static_cast<double>(worstAt) / 1e9;
    // Taken from the last wake-up, so it can exceed the time asked for, or fall short after an
    // early stop.
    result.watchedSeconds = static_cast<double>(woken - start) / 1e9;
    result.p50Us = lateness.PercentileNanos(0.50) / 1e3;
    result.p99Us = lateness.PercentileNanos(0.99) / 1e3;
    result.p999Us = lateness.PercentileNanos(0.999) / 1e3;
    return result;
}

}  // namespace kestrova::runner
