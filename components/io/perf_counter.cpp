/*
 * Measures time as monotonic nanoseconds from an origin, and condenses durations into bucket
 * counts from which percentiles are read back. Add updates the bucket, count, sum and maximum as
 * separate relaxed atomics, so a reader in between can see them disagree. PercentileNanos walks
 * the buckets in order of time.
 */
#include "perf_counter.h"

#include <time.h>

#include <algorithm>
#include <cmath>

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

// 1000 ns needs a shift of 3 and lands in bucket 64 * 3 + 125 = 317, which holds 1000 to 1007. The
// cap sends times from 2^40 ns on to bucket 2239 instead of past the array.
int LatencyBuckets::BucketOf(std::int64_t nanos) noexcept {
    const auto value = static_cast<std::uint64_t>(std::max<std::int64_t>(nanos, 0));
    return static_cast<int>(
        std::min(LogLinearBuckets::BucketOf(value), static_cast<std::size_t>(kBucketCount - 1)));
}

std::int64_t LatencyBuckets::BucketLowest(int bucket) noexcept {
    return static_cast<std::int64_t>(LogLinearBuckets::Lowest(static_cast<std::size_t>(bucket)));
}

std::int64_t LatencyBuckets::BucketWidth(int bucket) noexcept {
    return static_cast<std::int64_t>(LogLinearBuckets::Width(static_cast<std::size_t>(bucket)));
}

void LatencyBuckets::Add(std::int64_t nanos) noexcept {
    // Clamped here too, so that a negative time cannot lower the sum.
    nanos = std::max<std::int64_t>(nanos, 0);
    m_buckets[static_cast<std::size_t>(BucketOf(nanos))].fetch_add(1, std::memory_order_relaxed);
    m_count.fetch_add(1, std::memory_order_relaxed);
    m_sum.fetch_add(nanos, std::memory_order_relaxed);
    std::int64_t seen = m_max.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the loop ends once this time is stored or the maximum is
    // already as large.
    while (nanos > seen && !m_max.compare_exchange_weak(seen, nanos, std::memory_order_relaxed)) {
    }
}

void LatencyBuckets::Reset() noexcept {
    for (std::atomic<std::uint64_t>& bucket : m_buckets) {
        bucket.store(0, std::memory_order_relaxed);
    }
    m_count.store(0, std::memory_order_relaxed);
    m_sum.store(0, std::memory_order_relaxed);
    m_max.store(0, std::memory_order_relaxed);
}

double LatencyBuckets::PercentileNanos(double fraction) const noexcept {
    // The buckets themselves say how many there are: a count read apart could disagree
    // with them while another thread adds.
    std::uint64_t total = 0;
    for (const std::atomic<std::uint64_t>& bucket : m_buckets) {
        total += bucket.load(std::memory_order_relaxed);
    }
    if (total == 0) {
        return 0.0;
    }
    const double clamped = std::clamp(fraction, 0.0, 1.0);
    // Half of 5 times gives rank 3; a fraction of 0 still asks for the first.
    const auto rank = std::max<std::uint64_t>(
        1, static_cast<std::uint64_t>(std::ceil(clamped * static_cast<double>(total))));
    if (rank >= total) {
        return static_cast<double>(MaxNanos());  // the largest time is kept exactly
    }
    std::uint64_t seen = 0;
    for (int i = 0; i < kBucketCount; ++i) {
        seen += m_buckets[static_cast<std::size_t>(i)].load(std::memory_order_relaxed);
        if (seen >= rank) {
            // Bucket 317 holds whole numbers 1000 to 1007, hence the width less one: the middle is
            // 1003.5.
            const double middle = static_cast<double>(BucketLowest(i)) +
                                  static_cast<double>(BucketWidth(i) - 1) / 2.0;
            // If all times were 1000 ns, 1003.5 would exceed the largest one.
            return std::min(middle, static_cast<double>(MaxNanos()));
        }
    }
    return static_cast<double>(MaxNanos());
}

}  // namespace kestrova
