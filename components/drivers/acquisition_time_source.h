#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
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

/// How far a run's fills came after their deadlines, in seconds, from the timestamps the
/// acquisition clock takes as it fills.
struct FillPaceFigures {
    std::int64_t fills = 0;           ///< buffers filled in the run
    double largestLatenessS = 0.0;    ///< the latest fill (or the fill still due at the stop)
    double largestLatenessAtS = 0.0;  ///< that fill's deadline, seconds from the start
};

/// What a simulated driver tells of its own pace: its clock runs on this machine, so a
/// fill can come late (the clock thread woke late, or the fill itself took longer than a
/// buffer period), and a clock that catches up in a burst afterwards has still been late.
/// A real device fills on time whatever the machine does; a run whose simulated device fell
/// behind says nothing about the machine. The driver's thread writes, any thread reads.
class FillPace {
public:
    virtual ~FillPace() = default;
    /// How late the last fill of ring buffer `index` came after its deadline, seconds
    /// (0 on time, or for an index outside the ring). Valid while that buffer's event is
    /// handled, when the clock cannot refill it.
    virtual double FillLatenessS(std::int32_t index) const = 0;
    /// The figures of the current run, or of the last one once it stopped.
    virtual FillPaceFigures Pace() const = 0;
};

}  // namespace kestrova
