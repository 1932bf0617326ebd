#pragma once

#include "run_model.h"

#include <array>

namespace kestrova {

/// One row of the statistics panel: its caption, the name of its value label, its unit
/// and the caption's tool tip.
struct StatRowInfo {
    const char* caption;
    const char* valueName;
    const char* unit;
    const char* toolTip;
};

/// The twelve rows, top to bottom (index = StatRow). Groups: rows 0-4 stage times, 5-7
/// buffer intervals, 8-11 disk figures.
inline constexpr std::array<StatRowInfo, kStatRowCount> kStatRows{{
    {"Data conversion time:", "lbConversion", "ms", "Average time converting one data buffer"},
    {"Processing time:", "lbOverhead", "ms", "Average time processing data for one buffer"},
    {"Data display time:", "lbDisplay", "ms", "Average time displaying one buffer"},
    {"Disk write time:", "lbDiskWrite", "ms", "Average time writing one buffer to disk"},
    {"Total time:", "lbTotal", "ms", "Average total time processing one buffer"},
    {"Last buffer interval:", "lbAcquisition", "ms",
     "Start-to-start interval between last two buffers"},
    {"Average buffer interval:", "lbAvgBufferInterval", "ms", "Average interval between buffers"},
    {"Expected buffer interval:", "lbBFTheory", "ms", "Expected interval between buffers"},
    {"Disk write rate:", "lbDiskWritePerSec", "kb/s",
     "Average kilobytes per second written to disk"},
    {"Disk sample rate:", "lbDiskWriteSampleRate", "ks/s",
     "Average samples per second written to disk"},
    {"Total data:", "lbTotalData", "kb", "Total kilobytes currently written to disk"},
    {"Total samples:", "lbTotalSample", "ks", "Total samples currently written to disk"},
}};

/// Rows after which a separating line is drawn (a line is also drawn above row 0).
inline constexpr std::array<int, 3> kStatGroupEnds{4, 7, 11};

}  // namespace kestrova
