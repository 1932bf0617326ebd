#pragma once

#include "acquisition_time_source.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace kestrova::testing {

/// A time source whose time moves only when the test advances it. It keeps every
/// deadline the clock thread slept on, and lets the test wait until that thread has done
/// all that is due and sleeps again, so that pacing, catch-up and data loss are tested
/// without reading a real clock.
class ScriptedTimeSource : public AcquisitionTimeSource {
public:
    TimePoint Now() override {
        const std::lock_guard lock(m_mutex);
        return m_now;
    }
    bool SleepUntil(TimePoint deadline) override {
        std::unique_lock lock(m_mutex);
        m_deadlines.push_back(deadline);
        m_sleeping = true;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_interrupted || m_now >= deadline; });
        m_sleeping = false;
        m_changed.notify_all();
        return m_interrupted;
    }
    void Interrupt() override {
        const std::lock_guard lock(m_mutex);
        m_interrupted = true;
        m_changed.notify_all();
    }
    void Rearm() override {
        const std::lock_guard lock(m_mutex);
        m_interrupted = false;
    }

    /// Moves the time on by `step`.
    void Advance(std::chrono::nanoseconds step) {
        const std::lock_guard lock(m_mutex);
        m_now += step;
        m_changed.notify_all();
    }
    /// Waits until the clock thread sleeps on a deadline still ahead, i.e. it has filled
    /// every buffer that is due; false when that does not happen within a few seconds.
    bool WaitForSleep() {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] {
            return m_sleeping && !m_deadlines.empty() && m_deadlines.back() > m_now;
        });
    }
    /// Whether the clock thread is sleeping now (false once it has ended).
    bool IsSleeping() {
        const std::lock_guard lock(m_mutex);
        return m_sleeping;
    }
    /// The deadlines slept on so far, as offsets from the time source's zero.
    std::vector<std::chrono::nanoseconds> Deadlines() {
        const std::lock_guard lock(m_mutex);
        std::vector<std::chrono::nanoseconds> offsets;
        for (const TimePoint& deadline : m_deadlines) {
            offsets.push_back(deadline - TimePoint{});
        }
        return offsets;
    }

private:
    // All guarded by m_mutex; m_changed tells either side to look again.
    TimePoint m_now{};
    std::vector<TimePoint> m_deadlines;
    bool m_sleeping = false;
    bool m_interrupted = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

}  // namespace kestrova::testing
