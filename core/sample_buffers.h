#pragma once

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

}  // namespace kestrova
