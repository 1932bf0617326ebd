#include "latency_histogram.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace kestrova::runner {

namespace {

constexpr std::uint64_t kSubBuckets = std::uint64_t{1} << LatencyHistogram::kSubBucketBits;
// Values below 2 x kSubBuckets have a bucket each; every further power of two has
// kSubBuckets buckets, up to the top of 64 bits.
constexpr std::size_t kBucketCount =
    2 * kSubBuckets + (63 - LatencyHistogram::kSubBucketBits) * kSubBuckets;

}  // namespace

LatencyHistogram::LatencyHistogram() : m_counts(kBucketCount, 0) {}

std::size_t LatencyHistogram::BucketOf(std::uint64_t ns) noexcept {
    if (ns < 2 * kSubBuckets) {
        return static_cast<std::size_t>(ns);
    }
    // The shift that brings the value to [kSubBuckets, 2 x kSubBuckets): its top seven bits.
    const int shift = std::bit_width(ns) - 1 - kSubBucketBits;
    const std::uint64_t mantissa = ns >> shift;
    return static_cast<std::size_t>(kSubBuckets * static_cast<std::uint64_t>(shift) + mantissa);
}

std::uint64_t LatencyHistogram::BucketLow(std::size_t bucket) {
    if (bucket < 2 * kSubBuckets) {
        return bucket;
    }
    const std::uint64_t shift = bucket / kSubBuckets - 1;
    const std::uint64_t mantissa = bucket % kSubBuckets + kSubBuckets;
    return mantissa << shift;
}

std::uint64_t LatencyHistogram::BucketHigh(std::size_t bucket) {
    if (bucket < 2 * kSubBuckets) {
        return bucket;
    }
    const std::uint64_t shift = bucket / kSubBuckets - 1;
    return BucketLow(bucket) + ((std::uint64_t{1} << shift) - 1);
}

Percentiles LatencyHistogram::Summary() const {
    Percentiles result;
    result.count = m_count;
    if (m_count == 0) {
        return result;
    }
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
