#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace kestrova {

/// The bucket geometry of every latency count: whole nanoseconds, one bucket per value
/// below 128 and then 64 buckets per power of two, so that no bucket is wider than 1/64
/// of the values it holds. Buckets are numbered from 0 in the order of their values;
/// the numbering does not depend on how many buckets a count keeps.
struct LogLinearBuckets {
    static constexpr int kSubBits = 6;
    static constexpr std::uint64_t kSubBuckets = std::uint64_t{1} << kSubBits;

    /// How many buckets hold every value below 2^topBit (topBit from 7 to 64).
    static constexpr std::size_t CountBelow(int topBit) noexcept {
        return static_cast<std::size_t>(kSubBuckets) *
               static_cast<std::size_t>(topBit - kSubBits + 1);
    }

    static constexpr std::size_t BucketOf(std::uint64_t nanos) noexcept {
        if (nanos < 2 * kSubBuckets) {
            return static_cast<std::size_t>(nanos);
        }
        // The shift that brings the value to [64, 128): its top seven bits pick the bucket.
        const int shift = std::bit_width(nanos) - 1 - kSubBits;
        return static_cast<std::size_t>(kSubBuckets * static_cast<std::uint64_t>(shift) +
                                        (nanos >> shift));
    }

    /// The smallest value of a bucket; it holds [Lowest, Lowest + Width).
    static constexpr std::uint64_t Lowest(std::size_t bucket) noexcept {
        if (bucket < 2 * kSubBuckets) {
            return bucket;
        }
        return (bucket % kSubBuckets + kSubBuckets) << (bucket / kSubBuckets - 1);
    }

    static constexpr std::uint64_t Width(std::size_t bucket) noexcept {
        return bucket < 2 * kSubBuckets ? 1 : std::uint64_t{1} << (bucket / kSubBuckets - 1);
    }
};

}  // namespace kestrova
