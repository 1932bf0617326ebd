#pragma once

#include "latency_histogram.h"

#include <array>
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

/// The passes of a whole run in constant memory: one LatencyHistogram per field of
/// PassSample, all taken before the run, so adding a pass never allocates and a run of any
/// length keeps all its passes. The first buffer interval is timed from Start, not from a
/// buffer before it: it is kept apart as the start-up and left out of the interval
/// percentiles. User-interface thread only.
class PassRecord {
public:
    void Add(const PassSample& sample) noexcept {
        for (std::size_t i = 0; i < kFields.size(); ++i) {
            if (kFields[i] == &PassSample::intervalUs && m_total == 0) {
                m_startUpUs = static_cast<double>(sample.intervalUs);
                continue;
            }
            m_series[i].Add(static_cast<double>(sample.*kFields[i]));
        }
        if (!m_intervals.empty()) {
            m_intervals[m_next] = sample.intervalUs;
            m_next = m_next + 1 == m_intervals.size() ? 0 : m_next + 1;
        }
        ++m_total;
    }

    /// Keeps the buffer intervals of the latest `capacity` passes in order as well (the
    /// gap series of a run is saved and replayed from them). Taken here, before the run.
    void KeepIntervals(std::size_t capacity);
    /// The kept intervals, oldest first, µs; the start-up is left out while it is kept.
    std::vector<double> IntervalsInOrder() const;
    /// More passes came than the kept intervals hold: the oldest are gone.
    bool IntervalsWrapped() const {
        return !m_intervals.empty() && m_total > static_cast<std::int64_t>(m_intervals.size());
    }
    /// Room for the intervals of `passes` passes with a margin, at most kMaxKeptIntervals.
    static std::size_t CapacityFor(double passes);
    static constexpr std::size_t kMaxKeptIntervals = std::size_t{1} << 21;

    /// Passes added.
    std::int64_t Total() const { return m_total; }
    /// The first pass's buffer interval (from Start), µs; 0 before the first pass.
    double StartUpUs() const { return m_startUpUs; }

    /// Percentiles of one field over the whole run (the interval's without the start-up).
    Percentiles Of(float PassSample::*field) const;

private:
    static constexpr std::array<float PassSample::*, 6> kFields{
        &PassSample::passUs, &PassSample::conversionUs, &PassSample::displayUs,
        &PassSample::diskUs, &PassSample::processingUs, &PassSample::intervalUs};

    std::array<LatencyHistogram, kFields.size()> m_series;
    std::vector<float> m_intervals;  ///< a ring of the latest intervals; empty: none kept
    std::size_t m_next = 0;
    std::int64_t m_total = 0;
    double m_startUpUs = 0.0;
};

}  // namespace kestrova::runner
