#include "pass_record.h"

#include <algorithm>

namespace kestrova::runner {

Percentiles PassRecord::Of(float PassSample::*field) const {
    const auto found = std::find(kFields.begin(), kFields.end(), field);
    if (found == kFields.end()) {
        return {};
    }
    return m_series[static_cast<std::size_t>(found - kFields.begin())].Summary();
}

}  // namespace kestrova::runner
