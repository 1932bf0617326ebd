#pragma once

#include "app_error.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrova {

/// The two sample arrays a run works on, created by the start of every run with
/// SampleNumber + 1 elements each (only the first SampleNumber are used). They hold the
/// synthetic test signal until a driver fetch replaces it. Owned by AcqData; used on the
/// user-interface thread.
struct SampleBuffers {
    std::vector<float> VoltBuffer;          ///< volts, single precision
    std::vector<std::int16_t> CountBuffer;  ///< raw 16-bit counts
};

/// The guard before a sample count is handed on with one of the arrays: a count that is
/// negative or reaches past the array would let a control or the writer touch memory
/// beyond it (a buffer event that arrives before any start finds the arrays empty).
inline void RequireSamples(std::size_t available, std::int32_t count) {
    if (count < 0 || static_cast<std::size_t>(count) > available) {
        throw AppError(QStringLiteral("Subscript out of range"));
    }
}

}  // namespace kestrova
