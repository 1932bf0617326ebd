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
#include <QStringList>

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
        double markerPen = 2.5;     ///< the width of a marker's outline
        bool hollow = false;        ///< markers drawn as rings
    };
    QList<Line> lines;
    QList<PlacedText> legend;
    QList<QRectF> legendSwatches;
    PlacedText corner;
};

/// What a picture of lines over two log scales shows: the sweep's map, and the
/// distributions of saved runs set side by side.
struct LinePlot {
    QString title;
    QString xTitle;
    QString yTitle;
    QString legendTitle;
    struct Point {
        double x = 0.0;
        double y = 0.0;  ///< 0 or less: no place on a log scale (still counts for x)
        QString label;   ///< beside the point; may be empty
    };
    struct Series {
        QString label;
        QList<Point> points;
    };
    QList<Series> lines;
    QStringList notes;                                      ///< under the legend
    QString corner;                                         ///< bottom right
    QString widestPointLabel = QStringLiteral("0.00 dev");  ///< room kept right of the plot
    /// The ranges shown when there is no point to show.
    double emptyXMin = 10.0, emptyXMax = 1e4, emptyYMin = 100.0, emptyYMax = 1e6;
};

/// Lays a line plot out on a picture of `size` with `font`.
SweepPlotLayout LayOutLinePlot(const LinePlot& plot, QSize size, const QFont& font);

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

/// Writes the layouts, one below the other, to `fileName` (.png, or .svg when the build
/// has SVG); returns an empty text or one line saying why it failed.
QString SavePlots(const QList<SweepPlotLayout>& layouts, const QFont& font,
                  const QString& fileName);

/// Writes the sweep's picture to `fileName` (SavePlots).
QString SaveSweepPlot(const SweepResult& sweep, const QString& fileName);

/// The font of the pictures.
QFont PlotFont();

/// The picture's size in pixels.
inline constexpr QSize kSweepPlotSize{1200, 800};

}  // namespace kestrova::runner
