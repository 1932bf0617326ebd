#pragma once

#include "sweep_plot.h"

#include <QList>
#include <QPointF>
#include <QString>

#include <cstdint>

namespace kestrova::runner {

struct HoldReport;

/// What the --hold picture shows: ring size against the expected time to the first loss,
/// both on log scales; the model as a line, the replay's seconds per loss as points (rings
/// that lost nothing in the replay as rings at its length), the duration asked as a
/// dashed line across, and the current and advised rings as dashed lines up.
struct HoldPlot {
    QList<QPointF> model;     ///< (buffers, seconds); finite only
    QList<QPointF> observed;  ///< (buffers, replayed seconds per loss)
    QList<QPointF> censored;  ///< (buffers, the replay's length): no loss came
    double holdSeconds = 0.0;
    std::int32_t current = 0;
    std::int32_t advised = 0;  ///< 0: none advised at this SampleNumber
    QString subtitle;          ///< the settings and where the model was fitted
    QString machine;
    QString date;
};

/// The picture of a --hold answer.
HoldPlot HoldPlotOf(const HoldReport& report);

/// Lays the picture out on `size` with `font`, in the sweep picture's terms (lines 0 to
/// 5: the model, the replay's losses, the replay's rings without loss, the duration asked,
/// the current ring, the advised ring; the legend names each).
SweepPlotLayout LayOutHoldPlot(const HoldPlot& plot, QSize size, const QFont& font);

/// Writes the picture (.png, or .svg when the build has SVG); an empty text or why not.
QString SaveHoldPlot(const HoldPlot& plot, const QString& fileName);

/// The time ticks of the y axis, seconds and their texts, from 1 ms to 1,000 years.
struct TimeTick {
    double seconds;
    const char* text;
};
QList<TimeTick> TimeTicksBetween(double low, double high);

}  // namespace kestrova::runner
