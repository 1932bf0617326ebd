/*
 * Reads percentiles back out of the bucket counts that Add gathers. Summary walks the buckets
 * upward until enough values have been seen, then answers with the middle of that bucket. The
 * bucket layout comes wholly from LogLinearBuckets, so counting and reading back agree.
 */
#include "latency_histogram.h"

#include "log_linear_buckets.h"

#include <algorithm>
#include <cmath>

namespace kestrova::runner {

namespace {

// Every 64-bit value has its bucket.
constexpr std::size_t kBucketCount = LogLinearBuckets::CountBelow(64);

}  // namespace

LatencyHistogram::LatencyHistogram() : m_counts(kBucketCount, 0) {}

std::size_t LatencyHistogram::BucketOf(std::uint64_t ns) noexcept {
    return LogLinearBuckets::BucketOf(ns);
}

std::uint64_t LatencyHistogram::BucketLow(std::size_t bucket) {
    return LogLinearBuckets::Lowest(bucket);
}

std::uint64_t LatencyHistogram::BucketHigh(std::size_t bucket) {
    // The highest value is inclusive: the bucket that starts at 256 is 4 wide and ends at 259.
    return LogLinearBuckets::Lowest(bucket) + (LogLinearBuckets::Width(bucket) - 1);
}

Percentiles LatencyHistogram::Summary() const {
    Percentiles result;
    result.count = m_count;
    if (m_count == 0) {
        return result;
    }
    // With 3 values the median has rank ceil(1.5) = 2.
    const auto valueAt = [&](double p) {
        // Nearest rank: the smallest value with at least p of the values at or below it.
        const auto rank = std::max<std::int64_t>(
            1, static_cast<std::int64_t>(std::ceil(p * static_cast<double>(m_count))));
        std::int64_t seen = 0;
        for (std::size_t bucket = 0; bucket < m_counts.size(); ++bucket) {
            seen += m_counts[bucket];
            if (seen >= rank) {
                const double middle = (static_cast<double>(BucketLow(bucket)) +
                                       static_cast<double>(BucketHigh(bucket))) /
                                      2.0;
                // The clamp matters for few values: a lone 300 ns lies in bucket 300 to 303, whose
                // middle is 301.5, and comes out as 0.3 µs.
                return std::clamp(middle, static_cast<double>(m_min), static_cast<double>(m_max)) /
                       1e3;
            }
        }
        return static_cast<double>(m_max) / 1e3;
    };
    result.p50 = valueAt(0.50);
    result.p90 = valueAt(0.90);
    result.p99 = valueAt(0.99);
    result.p999 = valueAt(0.999);
    result.max = static_cast<double>(m_max) / 1e3;
    return result;
}

}  // namespace kestrova::runner
