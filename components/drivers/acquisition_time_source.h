#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace kestrova {

/// The time the simulated driver's acquisition clock runs on: what time it is, and a
/// sleep until an absolute deadline that the stopping thread can cut short. The clock
/// thread sleeps, the user-interface thread interrupts and re-arms; both are thread-safe.
/// The real source is SteadyTimeSource; tests hand in a scripted one.
class AcquisitionTimeSource {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~AcquisitionTimeSource() = default;

    virtual TimePoint Now() = 0;
    /// Blocks until `deadline` has passed or Interrupt() was called; true when interrupted.
    virtual bool SleepUntil(TimePoint deadline) = 0;
    /// Ends the current sleep and every later one until Rearm().
    virtual void Interrupt() = 0;
    /// Lets sleeps last until their deadline again (before a clock thread starts).
    virtual void Rearm() = 0;
};

/// The monotonic clock, with absolute deadlines.
class SteadyTimeSource : public AcquisitionTimeSource {
public:
    TimePoint Now() override { return std::chrono::steady_clock::now(); }
    bool SleepUntil(TimePoint deadline) override;
    void Interrupt() override;
    void Rearm() override;

private:
    // Guarded by m_mutex; m_wake tells the sleeper to look at it.
    bool m_interrupted = false;
    std::mutex m_mutex;
    std::condition_variable m_wake;
};

}  // namespace kestrova
