#pragma once

#include <cstdint>

namespace kestrova {

/// The high-resolution counter every timing uses: a monotonic clock read in nanoseconds
/// since this instance was created, as a 64-bit count that does not wrap in any run.
/// Count() and Frequency() are cheap and never allocate. Virtual so that tests can script
/// the readings. Each Run owns the one every timing of its run uses (handed in through
/// RunParts); the runner's recorder keeps one of its own. User-interface thread only.
class PerfCounter {
public:
    PerfCounter();
    virtual ~PerfCounter() = default;
    PerfCounter(const PerfCounter&) = delete;
    PerfCounter& operator=(const PerfCounter&) = delete;

    /// Counts since creation (nanoseconds).
    virtual std::int64_t Count();
    /// Counts per second: 1,000,000,000.
    virtual std::int64_t Frequency();

    static constexpr std::int64_t kFrequency = 1'000'000'000;

private:
    std::int64_t m_origin = 0;
};

}  // namespace kestrova
