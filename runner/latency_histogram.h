#pragma once

#include <cstdint>
#include <vector>

namespace kestrova::runner {

/// Percentiles of one series, in microseconds.
struct Percentiles {
    std::int64_t count = 0;
    double p50 = 0.0;
    double p90 = 0.0;
    double p99 = 0.0;
    double p999 = 0.0;
    double max = 0.0;
};

/// Whole-run percentiles of a series of times in constant memory: the log-linear buckets of
/// the latency counts (LogLinearBuckets), exact below 128 ns and 64 buckets per power of two
/// above, so that a bucket is at most 1/64 of its values wide. A percentile is the middle of its
/// bucket (kept within the smallest and largest value seen), within 1/128 (0.8%) of the value
/// nearest rank would give; the maximum is exact. All memory (about 30 KB) is taken at
/// construction; Add never allocates. Negative values count as 0. One thread.
class LatencyHistogram {
public:
    LatencyHistogram();

    void Add(double us) noexcept {
        const double nsValue = us * 1e3 + 0.5;
        const std::uint64_t ns = !(nsValue >= 1.0)       ? 0
                                 : nsValue >= kLargestNs ? static_cast<std::uint64_t>(kLargestNs)
                                                         : static_cast<std::uint64_t>(nsValue);
        ++m_counts[BucketOf(ns)];
        if (m_count == 0 || ns < m_min) {
            m_min = ns;
        }
        if (ns > m_max) {
            m_max = ns;
        }
        ++m_count;
    }

    std::int64_t Count() const { return m_count; }
    /// Nearest-rank percentiles and the maximum, in microseconds; all 0 when empty.
    Percentiles Summary() const;

    static constexpr double kLargestNs = 9.0e18;  ///< larger values count as this
    /// The bucket of a value in ns, and the smallest and largest value it holds.
    static std::size_t BucketOf(std::uint64_t ns) noexcept;
    static std::uint64_t BucketLow(std::size_t bucket);
    static std::uint64_t BucketHigh(std::size_t bucket);

private:
    std::vector<std::int64_t> m_counts;
    std::int64_t m_count = 0;
    std::uint64_t m_min = 0;
    std::uint64_t m_max = 0;
};

}  // namespace kestrova::runner
