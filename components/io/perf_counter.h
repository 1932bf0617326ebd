#pragma once

#include "log_linear_buckets.h"

#include <array>
#include <atomic>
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

/// Times in nanoseconds counted into log-linear buckets (LogLinearBuckets), so that
/// percentiles of a run of any length take constant memory (18 KB): exact below 128 ns,
/// then 64 buckets per power of two, so a percentile is the middle of a bucket no wider
/// than 1/64 of its value (within 0.8%). The count, the sum and the largest time are exact. Times
/// of 2^40 ns (18 minutes) and longer share the last bucket. Add() is lock-free and never
/// allocates: one thread may add while another reads (a reading taken meanwhile may miss the adds
/// in flight); Reset() only while nobody adds.
class LatencyBuckets {
public:
    static constexpr int kSubBits = LogLinearBuckets::kSubBits;
    static constexpr int kTopBit = 40;
    static constexpr int kBucketCount = static_cast<int>(LogLinearBuckets::CountBelow(kTopBit));

    LatencyBuckets() = default;
    LatencyBuckets(const LatencyBuckets&) = delete;
    LatencyBuckets& operator=(const LatencyBuckets&) = delete;

    /// Counts one time; a negative time counts as 0.
    void Add(std::int64_t nanos) noexcept;
    void Reset() noexcept;

    std::int64_t Count() const noexcept { return m_count.load(std::memory_order_relaxed); }
    std::int64_t SumNanos() const noexcept { return m_sum.load(std::memory_order_relaxed); }
    std::int64_t MaxNanos() const noexcept { return m_max.load(std::memory_order_relaxed); }
    /// The time that `fraction` (0 to 1) of the counted times do not exceed, by nearest
    /// rank: the middle of its bucket, never above the largest time (the largest time itself
    /// for the last rank); 0 when nothing was
    /// counted.
    double PercentileNanos(double fraction) const noexcept;

    /// The bucket of a time and the times a bucket holds, [lowest, lowest + width).
    static int BucketOf(std::int64_t nanos) noexcept;
    static std::int64_t BucketLowest(int bucket) noexcept;
    static std::int64_t BucketWidth(int bucket) noexcept;

private:
    std::array<std::atomic<std::uint64_t>, kBucketCount> m_buckets{};
    std::atomic<std::int64_t> m_count{0};
    std::atomic<std::int64_t> m_sum{0};
    std::atomic<std::int64_t> m_max{0};
};

}  // namespace kestrova
