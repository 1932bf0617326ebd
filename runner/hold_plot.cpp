/*
 * Turns a finished hold report into a picture with log scales on both axes. HoldPlotOf reduces the
 * report to points in units of buffers and seconds plus a few texts, LayOutHoldPlot turns those
 * into pixel positions without touching the report, and SaveHoldPlot lays out and writes with one
 * font. The first two share kTop: the model line ends there and the y axis reaches at most twice
 * that. The order of the six lines in the layout is also the order of the legend texts, so the two
 * have to change together.
 */
#include "hold_plot.h"

#include "hold_report.h"

#include <QFontMetricsF>
#include <QLocale>

#include <algorithm>
#include <array>
#include <cmath>

namespace kestrova::runner {

namespace {

constexpr double kYear = 365.25 * 86400.0;
// Kept in ascending order: the first entry is also the lowest value the y axis may start at. The
// left margin is measured from the text of the last entry, so a wider text here needs a wider
// margin there.
constexpr std::array<TimeTick, 16> kTimeTicks{{
    {1e-3, "1 ms"},
    {1e-2, "10 ms"},
    {0.1, "100 ms"},
    {1.0, "1 s"},
    {10.0, "10 s"},
    {60.0, "1 min"},
    {600.0, "10 min"},
    {3600.0, "1 h"},
    {36000.0, "10 h"},
    {86400.0, "1 day"},
    {604800.0, "1 week"},
    {kYear / 12, "1 month"},
    {kYear, "1 year"},
    {10 * kYear, "10 years"},
    {100 * kYear, "100 years"},
    {1000 * kYear, "1,000 years"},
}};
constexpr double kTop = 1000 * kYear;  // the model beyond it is drawn to the frame

}  // namespace

QList<TimeTick> TimeTicksBetween(double low, double high) {
    QList<TimeTick> ticks;
    for (const TimeTick& tick : kTimeTicks) {
        // The 0.1% slack keeps a tick that lies on a bound. The bounds arrive through log10 and
        // pow, which can turn 0.001 into a value a hair above it.
        if (tick.seconds >= low * 0.999 && tick.seconds <= high * 1.001) {
            ticks.append(tick);
        }
    }
    return ticks;
}

HoldPlot HoldPlotOf(const HoldReport& report) {
    HoldPlot plot;
    const StallTail& tail = report.Used();
    // The model on 40 steps a decade, from a ring of 2 to the device's largest.
    for (double e = std::log10(2.0); e <= std::log10(double(kMaxBufferNumber)) + 1e-9; e += 0.025) {
        // Steps of 0.025 decade grow the ring by about 6%, which is less than one buffer at the
        // small end: 2.00, 2.12, 2.24 and 2.38 all round to 2, and 2.52 is the first to give 3.
        const auto buffers = static_cast<std::int32_t>(std::lround(std::pow(10.0, e)));
        const double seconds =
            RiskOf(tail, report.periodUs, buffers, report.holdSeconds).expectedSecondsToLoss;
        // Ends the loop at the first ring that is off the scale, so the points kept are finite and
        // no higher than kTop.
        if (!std::isfinite(seconds) || seconds > kTop) {
            // The line leaves the picture at the top: where it crosses it, on the log scales.
            if (!plot.model.isEmpty() && std::isfinite(seconds)) {
                const QPointF last = plot.model.back();
                // The share of the last step, in logarithms, at which the line meets kTop. From
                // 100 years to 10,000 years it is 0.5, so the crossing lies at the geometric mean
                // of the two ring sizes. An infinite time would make the share 0 and draw a
                // vertical stroke, hence the finite test above.
                const double share = (std::log(kTop) - std::log(last.y())) /
                                     (std::log(seconds) - std::log(last.y()));
                plot.model.append(QPointF(
                    std::exp(std::log(last.x()) + share * (std::log(buffers) - std::log(last.x()))),
                    kTop));
            }
            break;
        }
        // Drops the repeats that rounding makes among small rings.
        if (plot.model.isEmpty() || plot.model.back().x() != buffers) {
            plot.model.append(QPointF(buffers, seconds));
        }
    }
    for (const ReplayRow& row : report.replay) {
        if (row.replay.losses > 0) {
            plot.observed.append(QPointF(row.buffers, row.observedSeconds));
        } else {
            // Without a loss the seconds per loss are infinite and have no place on the axis, so
            // the replay's length stands in as a lower bound.
            plot.censored.append(QPointF(row.buffers, row.replay.spanS));
        }
    }
    plot.holdSeconds = report.holdSeconds;
    plot.current = report.bufferNumber;
    // Advice with larger samples counts buffers of another size, which cannot be compared with the
    // rings on this axis. The 0 leaves its upright empty and switches the legend text to "none".
    plot.advised =
        report.advice.found && !report.advice.largerSamples ? report.advice.bufferNumber : 0;
    const QLocale english(QLocale::English);
    plot.subtitle =
        QStringLiteral("%1 samples/s, %2 samples per buffer; model fitted on %3 s")
            .arg(english.toString(report.samplingRate), english.toString(report.sampleNumber))
            .arg(tail.watchedS, 0, 'f', 0);
    if (!report.replay.isEmpty()) {
        plot.subtitle +=
            QStringLiteral(", replayed over the next %1").arg(DurationText(report.replaySpanS));
    }
    plot.machine = report.machine;
    plot.date = report.date;
    return plot;
}

// Margins and gaps are multiples of the font's line height, so the layout follows the font. The
// font measured here has to be the one used for drawing, or texts will not fit their places.
SweepPlotLayout LayOutHoldPlot(const HoldPlot& data, QSize size, const QFont& font) {
    SweepPlotLayout layout;
    layout.size = size;
    const QFontMetricsF metrics(font);
    const double line = metrics.height();

    // The y range: everything drawn and the duration asked, a little beyond, in the ticks'
    // span.
    double yMin = data.holdSeconds;
    double yMax = data.holdSeconds;
    for (const QList<QPointF>* points : {&data.model, &data.observed, &data.censored}) {
        for (const QPointF& p : *points) {
            yMin = std::min(yMin, p.y());
            yMax = std::max(yMax, p.y());
        }
    }
    // Halving and doubling add about 0.3 decade at either end: values from 100 s to 10,000 s give
    // an axis from 50 s to 20,000 s. The floor of 1 ms also keeps a time of 0 out of the
    // logarithm.
    const double yLow = std::log10(std::max(yMin / 2.0, kTimeTicks.front().seconds));
    const double yHigh = std::log10(std::min(yMax * 2.0, kTop * 2.0));
    const double xLow = -0.05;  // the decade tick of 1 inside the frame
    const double xHigh = std::log10(kMaxBufferNumber * 1.5);

    // In the order of layout.lines below, since the legend loop pairs text and line by index.
    const QString legendTexts[] = {
        QStringLiteral("Model: expected time to the first loss"),
        QStringLiteral("Replay: seconds per loss"),
        QStringLiteral("Replay: no loss (drawn at its length)"),
        QStringLiteral("Asked: %1").arg(DurationText(data.holdSeconds)),
        QStringLiteral("Current ring: %1").arg(data.current),
        data.advised > 0 ? QStringLiteral("Advised ring: %1").arg(data.advised)
                         : QStringLiteral("Advised ring: none at this buffer size"),
    };
    double legendWidth = 0.0;
    for (const QString& text : legendTexts) {
        legendWidth = std::max(legendWidth, metrics.horizontalAdvance(text));
    }
    // With the two lines added to the right margin this makes 4.5 line heights beside the widest
    // text: 3 before it for gap and swatch, 1.5 after it.
    legendWidth += line * 2.5;
    const double left = line * 2 + metrics.horizontalAdvance(QStringLiteral("1,000 years")) + line;
    const double top = line * 4;
    const double bottom = line * 5;
    const double right = legendWidth + line * 2;
    layout.plot = QRectF(left, top, size.width() - left - right, size.height() - top - bottom);
    const QRectF& plot = layout.plot;
    const auto xAt = [&](double v) {
        return plot.left() + (std::log10(v) - xLow) / (xHigh - xLow) * plot.width();
    };
    // Pixel y grows downwards, so the value is measured up from the bottom edge. Values must be
    // above 0 here and in xAt.
    const auto yAt = [&](double v) {
        return plot.bottom() - (std::log10(v) - yLow) / (yHigh - yLow) * plot.height();
    };
    const auto at = [&](const QPointF& p) { return QPointF(xAt(p.x()), yAt(p.y())); };

    layout.title =
        PlaceText(metrics,
                  QStringLiteral("How long will it hold: ring size against the "
                                 "expected time to the first data loss"),
                  QPointF(plot.center().x(), line * 0.8), Qt::AlignHCenter | Qt::AlignTop);
    // The subtitle travels as a legend text without a swatch, so the legend holds one text more
    // than there are swatches, and swatch i belongs to text i + 1.
    layout.legend.append(PlaceText(metrics, data.subtitle, QPointF(plot.center().x(), line * 2.1),
                                   Qt::AlignHCenter | Qt::AlignTop));
    for (int e = 0; e <= 4; ++e) {
        const double x = xAt(std::pow(10, e));
        layout.xTickPositions.append(x);
        layout.xTicks.append(PlaceText(metrics, DecadeText(e),
                                       QPointF(x, plot.bottom() + line * 0.4),
                                       Qt::AlignHCenter | Qt::AlignTop));
    }
    // An axis from 50 s to 20,000 s gets the ticks 1 min, 10 min and 1 h.
    for (const TimeTick& tick : TimeTicksBetween(std::pow(10, yLow), std::pow(10, yHigh))) {
        const double y = yAt(tick.seconds);
        layout.yTickPositions.append(y);
        layout.yTicks.append(PlaceText(metrics, QString::fromUtf8(tick.text),
                                       QPointF(plot.left() - line * 0.4, y),
                                       Qt::AlignRight | Qt::AlignVCenter));
    }
    layout.xTitle = PlaceText(
        metrics, QStringLiteral("BufferNumber: buffers in the ring (log scale)"),
        QPointF(plot.center().x(), plot.bottom() + line * 1.8), Qt::AlignHCenter | Qt::AlignTop);
    const QString yTitle = QStringLiteral("Expected time to the first data loss (log scale)");
    const double yTitleWidth = metrics.horizontalAdvance(yTitle);
    layout.yTitle = {yTitle,
                     QRectF(line * 0.5, plot.center().y() - yTitleWidth / 2, line, yTitleWidth)};

    // Model times below the axis floor run along the bottom edge; a time of 0 would otherwise
    // become minus infinity in yAt.
    const auto clipped = [&](double seconds) {
        return std::clamp(seconds, std::pow(10, yLow), std::pow(10, yHigh));
    };
    SweepPlotLayout::Line model;
    model.color = PlotColor(0);
    model.markerRadius = 0.0;
    for (const QPointF& p : data.model) {
        model.points.append(at(QPointF(p.x(), clipped(p.y()))));
    }
    SweepPlotLayout::Line observed;
    observed.color = PlotColor(5);
    observed.joined = false;
    observed.markerRadius = 5.5;
    observed.markerPen = 2.0;
    for (const QPointF& p : data.observed) {
        observed.points.append(at(p));
    }
    // Copied so that both kinds of replay point share colour, size and pen and differ in the
    // hollow marker.
    SweepPlotLayout::Line censored = observed;
    censored.points.clear();
    censored.hollow = true;
    for (const QPointF& p : data.censored) {
        censored.points.append(at(p));
    }
    SweepPlotLayout::Line asked;
    asked.color = PlotColor(7);
    asked.style = Qt::DashLine;
    asked.markerRadius = 0.0;
    asked.points = {QPointF(plot.left(), yAt(data.holdSeconds)),
                    QPointF(plot.right(), yAt(data.holdSeconds))};
    const auto upright = [&](std::int32_t buffers, QColor color) {
        SweepPlotLayout::Line l;
        l.color = color;
        l.style = Qt::DotLine;
        l.markerRadius = 0.0;
        // A ring below 2, such as the 0 for no advice, gives a line without points. It still takes
        // its slot, which keeps the legend indices right.
        if (buffers >= 2) {
            l.points = {QPointF(xAt(buffers), plot.top()), QPointF(xAt(buffers), plot.bottom())};
        }
        return l;
    };
    layout.lines = {model,
                    observed,
                    censored,
                    asked,
                    upright(data.current, PlotColor(3)),
                    upright(data.advised, PlotColor(2))};

    const double legendX = plot.right() + line * 1.5;
    double legendY = plot.top();
    for (qsizetype i = 0; i < layout.lines.size(); ++i) {
        layout.legendSwatches.append(QRectF(legendX, legendY + line * 0.25, line, line * 0.5));
        layout.legend.append(PlaceText(metrics, legendTexts[i],
                                       QPointF(legendX + line * 1.5, legendY),
                                       Qt::AlignLeft | Qt::AlignTop));
        legendY += line * 1.4;
    }
    layout.corner = PlaceText(metrics, QStringLiteral("%1, %2").arg(data.machine, data.date),
                              QPointF(size.width() - line, size.height() - line * 0.5),
                              Qt::AlignRight | Qt::AlignBottom);
    return layout;
}

QString SaveHoldPlot(const HoldPlot& plot, const QString& fileName) {
    // One font serves both measuring and drawing.
    const QFont font = PlotFont();
    return SavePlots({LayOutHoldPlot(plot, kSweepPlotSize, font)}, font, fileName);
}

}  // namespace kestrova::runner
