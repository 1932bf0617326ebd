/*
 * Reads percentiles and the ordered gap series back out of what Add stored: percentiles from one
 * histogram per field, the gaps from a ring that stays empty until KeepIntervals sizes it.
 */
#include "pass_record.h"

#include <algorithm>
#include <iterator>

namespace kestrova::runner {

Percentiles PassRecord::Of(float PassSample::*field) const {
    const auto found = std::find(kFields.begin(), kFields.end(), field);
    if (found == kFields.end()) {
        return {};
    }
    return m_series[static_cast<std::size_t>(found - kFields.begin())].Summary();
}

void PassRecord::KeepIntervals(std::size_t capacity) {
    // The pass count is not reset here, so this belongs before the first Add.
    m_intervals.assign(std::max<std::size_t>(capacity, 1), 0.0f);
    m_next = 0;
}

std::vector<double> PassRecord::IntervalsInOrder() const {
    std::vector<double> intervals;
    if (m_intervals.empty()) {
        return intervals;
    }
    const auto kept = static_cast<std::size_t>(
        std::min<std::int64_t>(m_total, static_cast<std::int64_t>(m_intervals.size())));
    intervals.reserve(kept);
    const auto put = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            intervals.push_back(static_cast<double>(m_intervals[i]));
        }
    };
    // After a wrap m_next is the oldest slot: 6 passes in 4 slots leave it at 2, giving 2, 3, 0,
    // 1.
    if (IntervalsWrapped()) {
        put(m_next, m_intervals.size());
        put(0, m_next);
    } else {
        // The first pass's interval is timed from Start: the start-up, not a gap.
        put(std::min<std::size_t>(1, kept), kept);
    }
    return intervals;
}

std::size_t PassRecord::CapacityFor(double passes) {
    if (!(passes > 0.0)) {
        return 1024;
    }
    const double wanted = passes * 1.25 + 1024.0;
    // Compared as doubles first, since casting an oversized double is undefined. 1000 passes ask
    // for 2274 slots.
    return wanted >= static_cast<double>(kMaxKeptIntervals) ? kMaxKeptIntervals
                                                            : static_cast<std::size_t>(wanted);
}

}  // namespace kestrova::runner
