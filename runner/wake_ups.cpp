#include "wake_ups.h"

#include <time.h>

namespace kestrova::runner {

namespace {

constexpr long kNanosPerSecond = 1'000'000'000;
constexpr long kPeriodNanos = 1'000'000;

double Seconds(const timespec& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

timespec Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

}  // namespace

WakeUpLateness MeasureWakeUps(double seconds) {
    return MeasureWakeUps(seconds, WakeUpWatch{});
}

WakeUpLateness MeasureWakeUps(double seconds, const WakeUpWatch& watch) {
    WakeUpLateness result;
    const double start = Seconds(Now());
    timespec deadline = Now();
    for (;;) {
        deadline.tv_nsec += kPeriodNanos;
        if (deadline.tv_nsec >= kNanosPerSecond) {
            deadline.tv_nsec -= kNanosPerSecond;
            ++deadline.tv_sec;
        }
        // Absolute deadlines: the time spent between two sleeps does not add up.
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) != 0) {
        }
        const timespec woken = Now();
        const double lateMs = (Seconds(woken) - Seconds(deadline)) * 1000.0;
        ++result.wakes;
        if (lateMs > result.worstMs) {
            result.worstMs = lateMs;
            result.worstAtSeconds = Seconds(woken) - start;
        }
        if (watch.late != nullptr && lateMs > watch.keepAboveMs) {
            watch.late->push_back(lateMs);
        }
        if (Seconds(woken) - start >= seconds ||
            (watch.stop != nullptr && watch.stop->load(std::memory_order_relaxed))) {
            return result;
        }
        if (lateMs > 2.0) {
            deadline = woken;
        }
    }
}

}  // namespace kestrova::runner
