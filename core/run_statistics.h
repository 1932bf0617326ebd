#pragma once

#include <cstdint>

namespace kestrova {

/// Every accumulator and result of a run. Sums are in seconds, intervals and averages in
/// ms, disk figures in kB (1000 bytes) and kB/s; counter values are PerfCounter counts.
/// Counts are 64-bit and marks, sums and averages double precision, so that long or fast
/// runs keep their figures exact (a buffer count or a sum in single precision stops
/// growing after hours). Owned by the Run for its whole life; the start of a run
/// resets the fields marked "reset" below. User-interface thread only.
struct RunStatistics {
    std::int64_t StartCount = 0;      ///< counter value just before acquisition starts
    std::int64_t BufferCount = 0;     ///< buffers that entered the pipeline (reset)
    double IntervalMark = 0.0;        ///< counter value the next interval runs from (reset)
    double LastBufferInterval = 0.0;  ///< ms
    double BufferIntervalSum = 0.0;   ///< ms (reset)
    double AvgBufferInterval = 0.0;   ///< ms (reset)
    double ConversionTimeSum = 0.0;   ///< s (reset)
    double DisplayTimeSum = 0.0;      ///< s (reset)
    double DiskWriteTimeSum = 0.0;    ///< s (reset)
    double TotalTimeSum = 0.0;        ///< s (reset)
    double ProcessingTime = 0.0;      ///< ms per buffer
    double LargestInterval = 0.0;     ///< ms, the longest buffer interval so far (reset)
    double LargestIntervalEnd = 0.0;  ///< s from StartCount to that interval's end (reset)
    std::int32_t DiskWriteRate = 0;   ///< kB/s
    std::int32_t TotalDataKB = 0;     ///< kB
    std::int32_t BytesPerSample = 0;  ///< 4 for volts, 2 for counts

    /// Resets the accumulators at the start of a run; the figures that are not reset keep
    /// the previous run's values until the pipeline first recomputes them.
    void ResetForRun() {
        BufferCount = 0;
        BufferIntervalSum = 0.0;
        AvgBufferInterval = 0.0;
        IntervalMark = 0.0;
        ConversionTimeSum = 0.0;
        DisplayTimeSum = 0.0;
        DiskWriteTimeSum = 0.0;
        TotalTimeSum = 0.0;
        LargestInterval = 0.0;
        LargestIntervalEnd = 0.0;
    }
};

}  // namespace kestrova
