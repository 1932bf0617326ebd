#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrova::runner {

/// What the runner keeps of one pass, in microseconds: the pass time and its stages as
/// the pipeline's own sums grew in that pass, and the buffer interval the pass measured.
struct PassSample {
    float passUs = 0.0f;
    float conversionUs = 0.0f;
    float displayUs = 0.0f;
    float diskUs = 0.0f;
    float processingUs = 0.0f;  ///< the pass minus the three timed stages
    float intervalUs = 0.0f;
};

/// Percentiles of one series, in microseconds.
struct Percentiles {
    std::int64_t count = 0;
    double p50 = 0.0;
    double p90 = 0.0;
    double p99 = 0.0;
    double p999 = 0.0;
    double max = 0.0;
};

/// A fixed-size record of the last passes: all memory is taken before the run, so
/// adding a pass never allocates. When more passes come than it holds it keeps the
/// latest (Wrapped() tells). User-interface thread only.
class PassRecord {
public:
    explicit PassRecord(std::size_t capacity);

    void Add(const PassSample& sample) noexcept {
        m_samples[m_next] = sample;
        m_next = m_next + 1 == m_samples.size() ? 0 : m_next + 1;
        ++m_total;
    }

    std::int64_t Total() const { return m_total; }
    std::size_t Kept() const;
    bool Wrapped() const { return m_total > static_cast<std::int64_t>(m_samples.size()); }

    /// Percentiles of one field over the kept passes (nearest rank).
    Percentiles Of(float PassSample::*field) const;
    /// The kept passes, oldest first.
    std::vector<PassSample> InOrder() const;

    /// The capacity a run of `passes` expected passes asks for, bounded.
    static std::size_t CapacityFor(double passes);
    static constexpr std::size_t kMaxCapacity = std::size_t{1} << 21;

private:
    std::vector<PassSample> m_samples;
    std::size_t m_next = 0;
    std::int64_t m_total = 0;
};

}  // namespace kestrova::runner
