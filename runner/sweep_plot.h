#pragma once

#include "sweep.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>

class QFontMetricsF;
class QPainter;

namespace kestrova::runner {

/// A text placed on the picture, with the box it is drawn in.
struct PlacedText {
    QString text;
    QRectF box;
};

/// Where everything of the sweep picture goes, worked out without painting: the plot
/// area, the log-scaled ticks of both axes, the axis titles, one polyline per set-up with
/// a headroom label per point, the legend and the machine and date in the corner.
/// Pixels, origin top left.
struct SweepPlotLayout {
    QSize size;
    QRectF plot;
    PlacedText title;
    PlacedText xTitle;
    PlacedText yTitle;  ///< drawn turned a quarter to the left, centred on its box
    QList<PlacedText> xTicks;
    QList<PlacedText> yTicks;
    QList<double> xTickPositions;
    QList<double> yTickPositions;
    struct Line {
        QColor color;
        QList<QPointF> points;
        QList<PlacedText> labels;  ///< headroom of each point
        Qt::PenStyle style = Qt::SolidLine;
        bool joined = true;         ///< a line through the points
        double markerRadius = 4.5;  ///< 0: no markers
        bool hollow = false;        ///< markers drawn as rings
    };
    QList<Line> lines;
    QList<PlacedText> legend;
    QList<QRectF> legendSwatches;
    PlacedText corner;
};

/// A text of `metrics` placed at `anchor` by `align` (left, right or centred; top,
/// bottom or centred).
PlacedText PlaceText(const QFontMetricsF& metrics, const QString& text, QPointF anchor,
                     Qt::Alignment align);
/// A power of ten as a tick shows it: 10, 100, 1k, 10k, 100k, 1M ...
QString DecadeText(int exponent);
/// The lines' colours, in order: they stay apart for readers with the common
/// colour-vision deficiencies.
QColor PlotColor(qsizetype index);

/// Lays the sweep out on a picture of `size` with `font`.
SweepPlotLayout LayOutSweepPlot(const SweepResult& sweep, QSize size, const QFont& font);

/// Draws the layout with `painter` (an image, or an SVG generator).
void PaintSweepPlot(QPainter& painter, const SweepPlotLayout& layout, const QFont& font);

/// Draws the layout on an image of its size.
QImage DrawSweepPlot(const SweepPlotLayout& layout, const QFont& font);

/// Writes a laid-out picture to `fileName` (.png, or .svg when the build has SVG); returns
/// an empty text or one line saying why it failed.
QString SavePlot(const SweepPlotLayout& layout, const QFont& font, const QString& fileName);

/// The sweep's picture, written by SavePlot.
QString SaveSweepPlot(const SweepResult& sweep, const QString& fileName);

/// The font the pictures are drawn with.
QFont PlotFont();

/// The picture's size in pixels.
inline constexpr QSize kSweepPlotSize{1200, 800};

}  // namespace kestrova::runner
