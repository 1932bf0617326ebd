/*
 * Maps each histogram kind to the fixed texts, chart scales and scroll-bar limits of its window,
 * returned by value.
 */
#include "histogram_window_traits.h"

namespace kestrova {

HistogramWindowTraits HistogramWindowTraits::For(HistogramKind kind) {
    const QString dragHint = QStringLiteral(
        "Use the black border to drag and drop the histogram data into another application");
    switch (kind) {
        case HistogramKind::BufInterval:
            // Values are matched to the struct's fields by position; swapping two of the
            // neighbouring integers would still compile. Here the range bar starts at 1023, one
            // below its maximum of 1024, so moving it to full view counts as a change.
            return {QStringLiteral("Buffer Interval Histogram"),
                    QStringLiteral("Buffer Interval Time (ms)"),
                    1024,
                    100,
                    1024,
                    1024,
                    1023,
                    dragHint,
                    QStringLiteral("BufferIntervalTime")};
        case HistogramKind::DiskWrite:
            // Its "Time Range" starts at its top, so the first activation sends no span
            // and the chart keeps its own 0 .. 100 ms view of the 100 bins.
            return {QStringLiteral("Disk Write Time Histogram"),
                    QStringLiteral("Disk Write Time (ms)"),
                    100,
                    100,
                    1023,
                    1023,
                    1023,
                    QString(),
                    QStringLiteral("DiskWriteTime")};
        // The range bar starts at 500 of 1024 although the chart first spans 1024 ms.
        case HistogramKind::TotalTime:
            return {QStringLiteral("Total Time Histogram"),
                    QStringLiteral("Total Processing Time (ms)"),
                    1024,
                    100,
                    1024,
                    1024,
                    500,
                    dragHint,
                    QStringLiteral("TotalProcessingTime")};
    }
    // Reached only for a value outside the enumerators: empty texts and zero ranges.
    return {};
}

}  // namespace kestrova
