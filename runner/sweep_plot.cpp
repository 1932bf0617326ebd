/*
 * Works out where each part of a line picture on two log scales goes, then paints it to an image
 * or an SVG file. A sweep result first becomes a LinePlot, the layout step turns that into pixel
 * boxes and points, and the painting step only reads those, so one routine serves both outputs.
 * Text boxes are measured with the font given to the layout, so painting must use the same font.
 * Legend swatches and drawn lines are matched by index, which the layout has to keep in step.
 */
#include "sweep_plot.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#ifdef KESTROVA_HAS_SVG
#include <QSvgGenerator>
#endif

#include <algorithm>
#include <array>
#include <cmath>

namespace kestrova::runner {

namespace {

// Colours that stay apart for readers with the common colour-vision deficiencies.
const std::array<QColor, 8> kPalette{
    QColor(0, 114, 178),  QColor(230, 159, 0), QColor(0, 158, 115),  QColor(204, 121, 167),
    QColor(86, 180, 233), QColor(213, 94, 0),  QColor(240, 228, 66), QColor(0, 0, 0)};

}  // namespace

// The palette repeats after its eight colours: index 8 gets the colour of index 0 again.
QColor PlotColor(qsizetype index) {
    return kPalette[static_cast<std::size_t>(index) % kPalette.size()];
}

QString DecadeText(int exponent) {
    // 10, 100, 1k, 10k, 100k, 1M, 10M ...
    static const char* const kSuffix[] = {"", "k", "M", "G"};
    // Exponent 5 gives group 1 and rest 2, so 100k. The clamp keeps larger exponents on the last
    // suffix: 12 gives group 3 and rest 3, so 1000G.
    const int group = std::clamp(exponent / 3, 0, 3);
    const int rest = exponent - group * 3;
    return QString::number(static_cast<int>(std::pow(10, rest))) + QLatin1String(kSuffix[group]);
}

// The anchor is the point of the box that `align` names: with right and vertical centre it is the
// middle of the right edge. Left and top need no shift, since the box extends right and down from
// its corner. The height is the font's line height whatever the letters, so texts placed at the
// same y line up.
PlacedText PlaceText(const QFontMetricsF& metrics, const QString& text, QPointF anchor,
                     Qt::Alignment align) {
    const QSizeF size(metrics.horizontalAdvance(text), metrics.height());
    QPointF topLeft = anchor;
    if (align & Qt::AlignHCenter) {
        topLeft.rx() -= size.width() / 2;
    } else if (align & Qt::AlignRight) {
        topLeft.rx() -= size.width();
    }
    if (align & Qt::AlignVCenter) {
        topLeft.ry() -= size.height() / 2;
    } else if (align & Qt::AlignBottom) {
        topLeft.ry() -= size.height();
    }
    return {text, QRectF(topLeft, size)};
}

SweepPlotLayout LayOutSweepPlot(const SweepResult& sweep, QSize size, const QFont& font) {
    LinePlot plot;
    plot.title = QStringLiteral("Highest sampling rate a trial sustained");
    plot.xTitle = QStringLiteral("Samples per buffer (log scale)");
    plot.yTitle = QStringLiteral("Rate, samples per second (log scale)");
    plot.legendTitle = QStringLiteral("Set-up");
    for (const SweepLine& l : sweep.lines) {
        LinePlot::Series series{l.label, {}};
        for (const SweepPoint& p : l.points) {
            QString text = QStringLiteral("%1").arg(p.headroom, 0, 'f', 2);
            if (p.boundedByDevice) {
                text += QStringLiteral(" dev");
            }
            // A rate of 0 is passed on as it is: the layout leaves such a point out but still lets
            // its sample number widen the x range.
            series.points.append({double(p.sampleNumber), double(p.maxSamplingRate), text});
        }
        plot.lines.append(series);
    }
    plot.notes = {QStringLiteral("Numbers: headroom at the point"),
                  QStringLiteral("dev: bounded by the device")};
    plot.corner = QStringLiteral("%1, %2").arg(sweep.machine, sweep.date);
    return LayOutLinePlot(plot, size, font);
}

SweepPlotLayout LayOutLinePlot(const LinePlot& data, QSize size, const QFont& font) {
    SweepPlotLayout layout;
    layout.size = size;
    const QFontMetricsF metrics(font);
    const double line = metrics.height();

    // The decades the data spans, at least one in each direction.
    double xMin = 1e300, xMax = 0, yMin = 1e300, yMax = 0;
    // The x range takes in points that cannot be drawn, the y range only those above 0. A maximum
    // still at 0 afterwards means that no positive value came, and that axis alone falls back to
    // its empty range.
    for (const LinePlot::Series& l : data.lines) {
        for (const LinePlot::Point& p : l.points) {
            xMin = std::min(xMin, p.x);
            xMax = std::max(xMax, p.x);
            if (p.y > 0) {
                yMin = std::min(yMin, p.y);
                yMax = std::max(yMax, p.y);
            }
        }
    }
    if (xMax <= 0) {
        xMin = data.emptyXMin, xMax = data.emptyXMax;
    }
    if (yMax <= 0) {
        yMin = data.emptyYMin, yMax = data.emptyYMax;
    }
    // Values from 512 to 65536 have logarithms of about 2.7 and 4.8, so the axis runs from decade
    // 2 to 5. A lone 1000 gives 3 for both floor and ceiling; the max then widens the axis to 4.
    const int x0 = static_cast<int>(std::floor(std::log10(xMin)));
    const int x1 = std::max(x0 + 1, static_cast<int>(std::ceil(std::log10(xMax))));
    const int y0 = static_cast<int>(std::floor(std::log10(yMin)));
    const int y1 = std::max(y0 + 1, static_cast<int>(std::ceil(std::log10(yMax))));

    // Margins: title on top, tick texts and axis titles left and below, legend right.
    double legendWidth = metrics.horizontalAdvance(data.legendTitle);
    for (const LinePlot::Series& l : data.lines) {
        // The extra 1.5 lines are the swatch and the gap after it, the same offset at which the
        // entry's text is placed further down.
        legendWidth = std::max(legendWidth, metrics.horizontalAdvance(l.label) + line * 1.5);
    }
    for (const QString& note : data.notes) {
        legendWidth = std::max(legendWidth, metrics.horizontalAdvance(note));
    }
    legendWidth += line;
    // The labels of the rightmost points stand beside them: keep them clear of the legend.
    const double labelWidth = metrics.horizontalAdvance(data.widestPointLabel) + line;
    const double left = line * 2 + metrics.horizontalAdvance(QStringLiteral("10M")) + line;
    const double top = line * 3;
    // Counted in lines below the frame, the tick texts take 0.4 to 1.4, the axis title 1.8 to 2.8
    // and the corner text 3.5 to 4.5. Changing one of these offsets means checking the others
    // against this margin.
    const double bottom = line * 5;
    const double right = legendWidth + labelWidth + line;
    layout.plot = QRectF(left, top, size.width() - left - right, size.height() - top - bottom);
    const QRectF& plot = layout.plot;

    // A little room beyond the outer decades, so that points on them and their labels
    // stay inside the frame.
    const double xLow = x0 - 0.08, xHigh = x1 + 0.08;
    const double yLow = y0 - 0.05, yHigh = y1 + 0.12;
    // Linear in the logarithm: with decades 2 to 5 the axis spans 1.92 to 5.08, so 1000 lands (3 -
    // 1.92) / 3.16, about 34 %, of the way across. The value must be above 0.
    const auto xAt = [&](double v) {
        return plot.left() + (std::log10(v) - xLow) / (xHigh - xLow) * plot.width();
    };
    // Measured up from the bottom edge, because pixel rows count downwards while rates grow
    // upwards.
    const auto yAt = [&](double v) {
        return plot.bottom() - (std::log10(v) - yLow) / (yHigh - yLow) * plot.height();
    };

    layout.title = PlaceText(metrics, data.title, QPointF(plot.center().x(), line),
                             Qt::AlignHCenter | Qt::AlignTop);
    for (int e = x0; e <= x1; ++e) {
        const double x = xAt(std::pow(10, e));
        layout.xTickPositions.append(x);
        layout.xTicks.append(PlaceText(metrics, DecadeText(e),
                                       QPointF(x, plot.bottom() + line * 0.4),
                                       Qt::AlignHCenter | Qt::AlignTop));
    }
    for (int e = y0; e <= y1; ++e) {
        const double y = yAt(std::pow(10, e));
        layout.yTickPositions.append(y);
        layout.yTicks.append(PlaceText(metrics, DecadeText(e), QPointF(plot.left() - line * 0.4, y),
                                       Qt::AlignRight | Qt::AlignVCenter));
    }
    layout.xTitle =
        PlaceText(metrics, data.xTitle, QPointF(plot.center().x(), plot.bottom() + line * 1.8),
                  Qt::AlignHCenter | Qt::AlignTop);
    const QString& yTitle = data.yTitle;
    const double yTitleWidth = metrics.horizontalAdvance(yTitle);
    // The box already has the shape of the turned text: one line wide and as tall as the text is
    // long. Painting swaps the two sides back before it draws.
    layout.yTitle = {yTitle,
                     QRectF(line * 0.5, plot.center().y() - yTitleWidth / 2, line, yTitleWidth)};

    QList<QRectF> placedLabels;
    for (qsizetype i = 0; i < data.lines.size(); ++i) {
        // A series without a drawable point still gets its entry, so that lines, swatches and
        // colours keep the same index. A point left out makes no gap: the polyline joins its
        // neighbours directly.
        SweepPlotLayout::Line drawn;
        drawn.color = PlotColor(i);
        for (const LinePlot::Point& p : data.lines[i].points) {
            if (p.y <= 0) {
                continue;  // nothing to show (nothing sustained): no place on a log scale
            }
            const QPointF at(xAt(p.x), yAt(p.y));
            drawn.points.append(at);
            if (p.label.isEmpty()) {
                continue;
            }
            const QString& text = p.label;
            // Points of several set-ups often coincide (at the device's maximum): move a
            // label down until it overlaps no label placed before it.
            PlacedText label = PlaceText(metrics, text, at + QPointF(line * 0.4, -line * 0.3),
                                         Qt::AlignLeft | Qt::AlignBottom);
            // Each move calls for another pass, since the new place may hit a label already
            // checked. The loop ends because an overlapping label only ever moves down, to one
            // pixel below the one it hit. The list spans all series, so a label at the same point
            // as an earlier one goes directly beneath it if that place is free.
            for (bool moved = true; moved;) {
                moved = false;
                for (const QRectF& taken : placedLabels) {
                    if (taken.intersects(label.box)) {
                        label.box.moveTop(taken.bottom() + 1);
                        moved = true;
                    }
                }
            }
            placedLabels.append(label.box);
            drawn.labels.append(label);
        }
        layout.lines.append(drawn);
    }

    // The legend starts after the strip kept for the labels of the rightmost points, which may
    // reach past the frame.
    const double legendX = plot.right() + labelWidth;
    double legendY = plot.top();
    layout.legend.append(PlaceText(metrics, data.legendTitle, QPointF(legendX, legendY),
                                   Qt::AlignLeft | Qt::AlignTop));
    for (qsizetype i = 0; i < data.lines.size(); ++i) {
        legendY += line * 1.4;
        // Half a line high and a quarter line down, so the swatch is centred on the text beside
        // it.
        layout.legendSwatches.append(QRectF(legendX, legendY + line * 0.25, line, line * 0.5));
        layout.legend.append(PlaceText(metrics, data.lines[i].label,
                                       QPointF(legendX + line * 1.5, legendY),
                                       Qt::AlignLeft | Qt::AlignTop));
    }
    legendY += line * 2;
    for (qsizetype i = 0; i < data.notes.size(); ++i) {
        layout.legend.append(PlaceText(metrics, data.notes[i],
                                       QPointF(legendX, legendY + line * 1.2 * i),
                                       Qt::AlignLeft | Qt::AlignTop));
    }

    layout.corner =
        PlaceText(metrics, data.corner, QPointF(size.width() - line, size.height() - line * 0.5),
                  Qt::AlignRight | Qt::AlignBottom);
    return layout;
}

// Pen and brush carry over from one step to the next, and from one plot to the next when several
// share a painter. The brush therefore has to be empty again at the end, or the frame of the
// following plot would be filled and hide its grid.
void PaintSweepPlot(QPainter& painter, const SweepPlotLayout& layout, const QFont& font) {
    painter.fillRect(QRect(QPoint(0, 0), layout.size), Qt::white);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font);

    // The grid goes first so that the frame, lines and labels lie over it.
    painter.setPen(QPen(QColor(225, 225, 225), 1));
    for (double x : layout.xTickPositions) {
        painter.drawLine(QPointF(x, layout.plot.top()), QPointF(x, layout.plot.bottom()));
    }
    for (double y : layout.yTickPositions) {
        painter.drawLine(QPointF(layout.plot.left(), y), QPointF(layout.plot.right(), y));
    }
    painter.setPen(QPen(Qt::black, 1));
    painter.drawRect(layout.plot);

    const auto text = [&](const PlacedText& placed) {
        painter.drawText(placed.box, Qt::AlignCenter, placed.text);
    };
    text(layout.title);
    text(layout.xTitle);
    for (const PlacedText& tick : layout.xTicks) {
        text(tick);
    }
    for (const PlacedText& tick : layout.yTicks) {
        text(tick);
    }
    // Moves the origin to the middle of the box and turns the axes, so the text rectangle is
    // centred on the origin with width and height swapped. The restore brings back the caller's
    // transform, including the shift of a plot stacked below another.
    painter.save();
    painter.translate(layout.yTitle.box.center());
    painter.rotate(-90);
    const QRectF turned(-layout.yTitle.box.height() / 2, -layout.yTitle.box.width() / 2,
                        layout.yTitle.box.height(), layout.yTitle.box.width());
    painter.drawText(turned, Qt::AlignCenter, layout.yTitle.text);
    painter.restore();

    for (const SweepPlotLayout::Line& line : layout.lines) {
        painter.setPen(QPen(line.color, 2.5, line.style));
        if (line.joined && line.points.size() > 1) {
            painter.drawPolyline(line.points.data(), static_cast<int>(line.points.size()));
        }
        // A new pen without the line's style, so that the markers of a dashed line keep an
        // unbroken outline.
        painter.setPen(QPen(line.color, line.markerPen));
        painter.setBrush(line.hollow ? QBrush(Qt::white) : QBrush(line.color));
        if (line.markerRadius > 0.0) {
            for (const QPointF& point : line.points) {
                painter.drawEllipse(point, line.markerRadius, line.markerRadius);
            }
        }
        painter.setBrush(Qt::NoBrush);
        // Labels use a darker shade of the line's colour, which sets the pale ones off better
        // against the white ground.
        painter.setPen(line.color.darker(130));
        for (const PlacedText& label : line.labels) {
            text(label);
        }
    }
    painter.setPen(Qt::black);
    // The legend holds one more text than there are series, its title, and then the notes, so its
    // indices do not match those of the swatches.
    for (qsizetype i = 0; i < layout.legend.size(); ++i) {
        text(layout.legend[i]);
    }
    for (qsizetype i = 0; i < layout.legendSwatches.size(); ++i) {
        // A swatch looks like what it names: a ring for hollow markers, a broken stroke
        // for a dashed or dotted line, a block of colour otherwise.
        const SweepPlotLayout::Line& line = layout.lines[i];
        const QRectF& swatch = layout.legendSwatches[i];
        if (line.hollow) {
            painter.setPen(QPen(line.color, line.markerPen));
            painter.setBrush(Qt::white);
            // The ring takes its size from the line's markers, not from the swatch, which only
            // gives the centre.
            painter.drawEllipse(swatch.center(), line.markerRadius, line.markerRadius);
            painter.setBrush(Qt::NoBrush);
        } else if (line.style != Qt::SolidLine) {
            painter.setPen(QPen(line.color, 2.5, line.style));
            painter.drawLine(QPointF(swatch.left(), swatch.center().y()),
                             QPointF(swatch.right(), swatch.center().y()));
        } else {
            painter.fillRect(swatch, line.color);
        }
    }
    painter.setPen(QColor(90, 90, 90));
    text(layout.corner);
}

QImage DrawSweepPlot(const SweepPlotLayout& layout, const QFont& font) {
    // A new QImage has undefined pixels; painting starts by filling the whole layout size with
    // white, so none of them remain.
    QImage image(layout.size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    PaintSweepPlot(painter, layout, font);
    painter.end();
    return image;
}

// Where this family is not installed Qt substitutes another; the layout measures the font it gets,
// so the boxes still follow the text.
QFont PlotFont() {
    return QFont(QStringLiteral("DejaVu Sans"), 11);
}

// Pictures are stacked: the widest sets the width and the heights add up, so 1200 x 800 over 1000
// x 600 gives 1200 x 1400. All layouts must have been made with `font`. An empty list has no area,
// and for a PNG that ends in the "cannot write" text.
QString SavePlots(const QList<SweepPlotLayout>& layouts, const QFont& font,
                  const QString& fileName) {
    QSize size(0, 0);
    for (const SweepPlotLayout& layout : layouts) {
        size = QSize(std::max(size.width(), layout.size.width()),
                     size.height() + layout.size.height());
    }
    const auto paint = [&](QPainter& painter) {
        // Each plot paints its own ground; narrower ones leave a strip to whiten.
        if (std::any_of(layouts.begin(), layouts.end(), [&](const SweepPlotLayout& layout) {
                return layout.size.width() < size.width();
            })) {
            painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
        }
        for (const SweepPlotLayout& layout : layouts) {
            PaintSweepPlot(painter, layout, font);
            // The shifts add up, so each plot starts where the one above it ended and can paint as
            // if it were alone.
            painter.translate(0, layout.size.height());
        }
    };
    // Only the ending .svg is looked at, in either case; a file with another name gets PNG data
    // whatever its ending says.
    if (fileName.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
#ifdef KESTROVA_HAS_SVG
        QSvgGenerator generator;
        generator.setFileName(fileName);
        generator.setSize(size);
        generator.setViewBox(QRect(QPoint(0, 0), size));
        generator.setTitle(layouts.isEmpty() ? QString() : layouts.first().title.text);
        QPainter painter(&generator);
        paint(painter);
        // Ending the painter finishes the SVG; it returns false too when painting could not begin,
        // for example because the file did not open.
        return painter.end() ? QString() : QStringLiteral("cannot write %1").arg(fileName);
#else
        return QStringLiteral("this build draws PNG only (SVG needs qt6-svg-dev)");
#endif
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    paint(painter);
    painter.end();
    if (!image.save(fileName, "PNG")) {
        return QStringLiteral("cannot write %1").arg(fileName);
    }
    return {};
}

QString SaveSweepPlot(const SweepResult& sweep, const QString& fileName) {
    // One font object serves both measuring and painting, as the boxes require.
    const QFont font = PlotFont();
    return SavePlots({LayOutSweepPlot(sweep, kSweepPlotSize, font)}, font, fileName);
}

}  // namespace kestrova::runner
