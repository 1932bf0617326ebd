/*
 * Sleeps on a condition variable that a mutex-guarded flag can end early.
 */
#include "acquisition_time_source.h"

namespace kestrova {

bool SteadyTimeSource::SleepUntil(TimePoint deadline) {
    std::unique_lock lock(m_mutex);
    // The predicate ignores spurious wakes and returns at once when already interrupted.
    return m_wake.wait_until(lock, deadline, [this] { return m_interrupted; });
}

void SteadyTimeSource::Interrupt() {
    {
        const std::lock_guard lock(m_mutex);
        m_interrupted = true;
    }
    m_wake.notify_all();
}

void SteadyTimeSource::Rearm() {
    const std::lock_guard lock(m_mutex);
    m_interrupted = false;
}

}  // namespace kestrova
