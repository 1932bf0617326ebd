#include "pass_record.h"

#include <algorithm>
#include <cmath>

namespace kestrova::runner {

PassRecord::PassRecord(std::size_t capacity) : m_samples(std::max<std::size_t>(capacity, 1)) {}

std::size_t PassRecord::Kept() const {
    return std::min<std::size_t>(static_cast<std::size_t>(m_total), m_samples.size());
}

Percentiles PassRecord::Of(float PassSample::*field) const {
    Percentiles result;
    const std::size_t kept = Kept();
    result.count = static_cast<std::int64_t>(kept);
    if (kept == 0) {
        return result;
    }
    std::vector<float> values(kept);
    for (std::size_t i = 0; i < kept; ++i) {
        values[i] = m_samples[i].*field;
    }
    std::sort(values.begin(), values.end());
    const auto rank = [&](double p) {
        // Nearest rank: the smallest value with at least p of the values at or below it.
        const auto n = static_cast<double>(kept);
        const auto index = static_cast<std::size_t>(std::max(0.0, std::ceil(p * n) - 1.0));
        return static_cast<double>(values[std::min(index, kept - 1)]);
    };
    result.p50 = rank(0.50);
    result.p90 = rank(0.90);
    result.p99 = rank(0.99);
    result.p999 = rank(0.999);
    result.max = static_cast<double>(values.back());
    return result;
}

std::vector<PassSample> PassRecord::InOrder() const {
    std::vector<PassSample> passes;
    passes.reserve(Kept());
    if (Wrapped()) {
        passes.insert(passes.end(), m_samples.begin() + static_cast<std::ptrdiff_t>(m_next),
                      m_samples.end());
    }
    passes.insert(passes.end(), m_samples.begin(),
                  m_samples.begin() + static_cast<std::ptrdiff_t>(m_next));
    return passes;
}

std::size_t PassRecord::CapacityFor(double passes) {
    if (!(passes > 0.0)) {
        return 1024;
    }
    const double wanted = passes * 1.25 + 1024.0;
    return wanted >= static_cast<double>(kMaxCapacity) ? kMaxCapacity
                                                       : static_cast<std::size_t>(wanted);
}

}  // namespace kestrova::runner
