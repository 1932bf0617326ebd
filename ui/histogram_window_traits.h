#pragma once

#include "run_model.h"

#include <QString>

namespace kestrova {

/// What differs between the three histogram windows, in one place: texts, the chart's
/// initial scales (ms horizontally, % vertically) and the scroll-bar ranges. Plain values,
/// usable from any thread.
struct HistogramWindowTraits {
    QString caption;
    QString horizontalTitle;        ///< the chart's horizontal axis title
    int initialHorizontalSpan = 0;  ///< the chart shows 0 .. this many ms before any scroll
    int initialVerticalSpan = 0;    ///< and 0 .. this many %
    int offsetXMaximum = 0;         ///< highest "Time Start" (ms)
    int rescaleXMaximum = 0;        ///< widest "Time Range" (ms)
    int rescaleXInitial = 0;        ///< "Time Range" before the first activation (ms)
    QString chartToolTip;           ///< may be empty: that window's chart has none
    QString firstColumn;            ///< the first column's name in the dragged text

    static HistogramWindowTraits For(HistogramKind kind);
};

}  // namespace kestrova
