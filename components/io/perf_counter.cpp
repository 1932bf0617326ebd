#include "perf_counter.h"

#include <time.h>

namespace kestrova {

namespace {

std::int64_t MonotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * PerfCounter::kFrequency + now.tv_nsec;
}

}  // namespace

PerfCounter::PerfCounter() : m_origin(MonotonicNanoseconds()) {}

std::int64_t PerfCounter::Count() {
    return MonotonicNanoseconds() - m_origin;
}

std::int64_t PerfCounter::Frequency() {
    return kFrequency;
}

}  // namespace kestrova
