// The chart's layout and painting: axes, ticks, grid and titles on a background pixmap,
// and the held trace reduced to one span per pixel column (chart_geometry) on top.
#include "chart_control.h"

#include "dispids.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace kestrova {

namespace {

const QColor kBackgroundColor(0, 0, 0);
const QColor kGridColor(0, 72, 0);
const QColor kFrameColor(0, 110, 0);
const QColor kLabelColor(0, 170, 0);
const QColor kTitleColor(0, 210, 0);
const QColor kTraceColor(0, 255, 0);

constexpr int kPadding = 4;
constexpr int kMinBarWidth = 3;
// Offset binary: signed 16-bit counts shown on the 0 .. 65535 range.
constexpr double kCountsOffset = 32768.0;

QString TickLabel(double value, double step) {
    // Sums of steps leave crumbs such as 1e-17 where the label must read 0.
    if (std::abs(value) < step * 1e-6) {
        value = 0.0;
    }
    return QString::number(value, 'g', 6);
}

}  // namespace

void ChartControl::SetUpPainting() {
    // Every pixel is painted from the background pixmap: Qt need not erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_gridBrush = QBrush(kGridColor);
    m_traceBrush = QBrush(kTraceColor);
    m_tracePen = QPen(kTraceColor, 0);
}

double ChartControl::Offset() const {
    return m_traceKind == TraceKind::Counts && m_sampleFormat == dispid::chart::kSampleFormatCounts
               ? kCountsOffset
               : 0.0;
}

void ChartControl::resizeEvent(QResizeEvent* event) {
    m_layoutStale = true;
    QWidget::resizeEvent(event);
}

void ChartControl::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        ScalesChanged();
    }
    QWidget::changeEvent(event);
}

void ChartControl::EnsureLayout() {
    if (!m_layoutStale) {
        return;
    }
    m_layoutStale = false;
    m_backgroundStale = true;

    const QFontMetrics metrics(font());
    const int lineHeight = metrics.height();
    const int top = lineHeight / 2 + kPadding;
    const int bottom =
        kPadding + lineHeight + (m_horizontalTitle.isEmpty() ? 0 : lineHeight + kPadding);
    const int plotHeight = std::max(0, height() - top - bottom);
    m_verticalTicks = ComputeTicks(m_vertical, std::max(1, plotHeight / (2 * lineHeight)));

    int labelWidth = 0;
    for (int i = 0; i < m_verticalTicks.count; ++i) {
        labelWidth = std::max(labelWidth, metrics.horizontalAdvance(TickLabel(
                                              m_verticalTicks.At(i), m_verticalTicks.step)));
    }
    const int left =
        kPadding + labelWidth + kPadding + (m_verticalTitle.isEmpty() ? 0 : lineHeight + kPadding);
    // Room for half of the last horizontal label, which is centred on the right edge.
    const double horizontalEnd = m_horizontal.start + EffectiveSpan(m_horizontal.span);
    const int endLabelWidth = metrics.horizontalAdvance(TickLabel(horizontalEnd, 1.0));
    const int right = endLabelWidth / 2 + kPadding;
    const int plotWidth = std::max(0, width() - left - right);
    m_plotRect =
        plotWidth > 0 && plotHeight > 0 ? QRect(left, top, plotWidth, plotHeight) : QRect();
    m_horizontalTicks =
        ComputeTicks(m_horizontal, std::max(1, plotWidth / (2 * endLabelWidth + kPadding)));

    // One span (or polyline point) per column at most: sized here, reused by every paint.
    const auto columns = static_cast<std::size_t>(m_plotRect.width());
    m_columns.resize(columns);
    m_spans.resize(columns);
    m_points.resize(columns);

    m_gridRects.clear();
    if (!m_plotRect.isEmpty()) {
        for (int i = 0; i < m_horizontalTicks.count; ++i) {
            const int x = m_plotRect.left() +
                          ColumnOf(m_horizontalTicks.At(i), m_horizontal, m_plotRect.width());
            m_gridRects.emplace_back(x, m_plotRect.top(), 1, m_plotRect.height());
        }
        for (int i = 0; i < m_verticalTicks.count; ++i) {
            const int y =
                RowOf(m_verticalTicks.At(i), m_vertical, m_plotRect.top(), m_plotRect.height());
            m_gridRects.emplace_back(m_plotRect.left(), y, m_plotRect.width(), 1);
        }
    }
}

void ChartControl::RebuildBackground() {
    m_backgroundStale = false;
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (pixels.isEmpty()) {
        m_background = QPixmap();
        return;
    }
    if (m_background.size() != pixels) {
        m_background = QPixmap(pixels);
    }
    m_background.setDevicePixelRatio(ratio);
    m_background.fill(kBackgroundColor);
    if (m_plotRect.isEmpty()) {
        return;
    }

    QPainter painter(&m_background);
    const QFontMetrics metrics(font());
    const int lineHeight = metrics.height();
    const int columns = m_plotRect.width();
    const int rows = m_plotRect.height();
    const int top = m_plotRect.top();
    const int bottom = m_plotRect.bottom();
    const int left = m_plotRect.left();

    for (const QRect& line : m_gridRects) {
        painter.fillRect(line, kGridColor);
    }
    painter.setFont(font());
    painter.setPen(kLabelColor);
    for (int i = 0; i < m_horizontalTicks.count; ++i) {
        const double tick = m_horizontalTicks.At(i);
        const int x = left + ColumnOf(tick, m_horizontal, columns);
        const QString label = TickLabel(tick, m_horizontalTicks.step);
        const int labelWidth = metrics.horizontalAdvance(label);
        const int labelLeft = std::clamp(x - labelWidth / 2, 0, std::max(0, width() - labelWidth));
        painter.drawText(QRect(labelLeft, bottom + kPadding, labelWidth, lineHeight),
                         Qt::AlignCenter, label);
    }
    for (int i = 0; i < m_verticalTicks.count; ++i) {
        const double tick = m_verticalTicks.At(i);
        const int y = RowOf(tick, m_vertical, top, rows);
        painter.drawText(QRect(0, y - lineHeight / 2, left - kPadding, lineHeight),
                         Qt::AlignRight | Qt::AlignVCenter, TickLabel(tick, m_verticalTicks.step));
    }
    painter.setPen(kFrameColor);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(m_plotRect.adjusted(-1, -1, 0, 0));

    painter.setPen(kTitleColor);
    if (!m_horizontalTitle.isEmpty()) {
        painter.drawText(
            QRect(left, bottom + kPadding + lineHeight + kPadding, columns, lineHeight),
            Qt::AlignCenter, m_horizontalTitle);
    }
    if (!m_verticalTitle.isEmpty()) {
        painter.save();
        painter.translate(kPadding, top + rows / 2);
        painter.rotate(-90);
        painter.drawText(QRect(-rows / 2, 0, rows, lineHeight), Qt::AlignCenter, m_verticalTitle);
        painter.restore();
    }
}

void ChartControl::paintEvent(QPaintEvent* event) {
    // The trace handed over since the last paint, fetched once for this paint.
    TakeTraceFromSource();
    EnsureLayout();
    if (m_backgroundStale) {
        RebuildBackground();
    }
    QPainter painter(this);
    const QRect area = event->rect();
    if (m_plotRect.contains(area)) {
        // A trace repaint: filling black and laying the grid over it moves half the
        // memory a copy of the background would.
        painter.fillRect(area, kBackgroundColor);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_gridBrush);
        painter.drawRects(m_gridRects.data(), static_cast<int>(m_gridRects.size()));
    } else {
        const qreal ratio = m_background.devicePixelRatio();
        painter.drawPixmap(area.topLeft(), m_background,
                           QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio));
    }
    if (m_visible) {
        BuildTraceGeometry();
        if (m_spanCount > 0) {
            // Filled one-pixel rectangles: the raster engine fills these directly, several
            // times faster than it strokes the same spans as lines.
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_traceBrush);
            painter.drawRects(m_spans.data(), static_cast<int>(m_spanCount));
        }
        if (m_pointCount > 1) {
            painter.setPen(m_tracePen);
            painter.setBrush(Qt::NoBrush);
            painter.drawPolyline(m_points.data(), static_cast<int>(m_pointCount));
        }
    }
    m_dirty = false;
    m_sinceLastPaint.restart();
}

void ChartControl::BuildTraceGeometry() {
    m_spanCount = 0;
    m_pointCount = 0;
    if (m_plotRect.isEmpty() || m_traceCount == 0 || !m_traceHeld) {
        return;
    }
    switch (m_traceKind) {
        case TraceKind::Volts:
            BuildTraceGeometryFor(std::span<const float>(m_volts.data(), m_traceCount));
            break;
        case TraceKind::Counts:
            BuildTraceGeometryFor(std::span<const std::int16_t>(m_counts.data(), m_traceCount));
            break;
        case TraceKind::Bins:
            BuildTraceGeometryFor(std::span<const std::int32_t>(m_bins.data(), m_traceCount));
            break;
        case TraceKind::None:
            break;
    }
}

template <class T>
void ChartControl::BuildTraceGeometryFor(std::span<const T> samples) {
    const int columns = m_plotRect.width();
    const int left = m_plotRect.left();
    const double gain = m_gain;
    const double offset = Offset();
    const RowMap rowOf = MakeRowMap(m_vertical, m_plotRect.top(), m_plotRect.height());
    const auto addSpan = [&](int x, int rowA, int rowB) {
        const auto [upper, lower] = std::minmax(rowA, rowB);
        m_spans[m_spanCount++] = QRect(x, upper, 1, lower - upper + 1);
    };
    const std::span<ColumnRange> reduced(m_columns.data(), static_cast<std::size_t>(columns));

    if (m_style == ChartStyle::Bars) {
        ReduceToColumns(samples, m_horizontal, PointPlacement::SpanningIndex, reduced);
        for (int c = 0; c < columns; ++c) {
            const ColumnRange& range = reduced[static_cast<std::size_t>(c)];
            if (range.IsEmpty()) {
                continue;
            }
            const double a = range.low * gain + offset;
            const double b = range.high * gain + offset;
            // A bar stands on zero; a column whose bins are all zero shows nothing.
            const double barTop = std::max({a, b, 0.0});
            const double barBottom = std::min({a, b, 0.0});
            if (barTop != barBottom) {
                // Bars are at least three pixels wide: a bin narrower than a pixel (1024 ms
                // on a few hundred columns) would otherwise vanish, and the bin at 0 ms
                // would hide under the vertical axis.
                const int rowTop = rowOf(barTop);
                const int rowBottom = rowOf(barBottom);
                const int upper = std::min(rowTop, rowBottom);
                const int lower = std::max(rowTop, rowBottom);
                const int width = std::min(kMinBarWidth, m_plotRect.right() - (left + c) + 1);
                m_spans[m_spanCount++] = QRect(left + c, upper, width, lower - upper + 1);
            }
        }
        return;
    }

    const IndexRange visible = VisibleIndices(samples.size(), m_horizontal);
    if (visible.Size() <= static_cast<std::size_t>(columns)) {
        // Fewer points than columns: a polyline through the points themselves is cheap.
        for (std::size_t i = visible.first; i < visible.end; ++i) {
            if constexpr (std::is_floating_point_v<T>) {
                if (std::isnan(samples[i])) {
                    continue;
                }
            }
            m_points[m_pointCount++] =
                QPoint(left + ColumnOf(static_cast<double>(i), m_horizontal, columns),
                       rowOf(samples[i] * gain + offset));
        }
        if (m_pointCount == 1) {
            // A polyline of one point draws nothing.
            addSpan(m_points[0].x(), m_points[0].y(), m_points[0].y());
            m_pointCount = 0;
        }
        return;
    }

    // More points than columns: one vertical span per column from its lowest to its
    // highest sample, stretched to the previous column's last sample so that the trace
    // stays joined as a polyline would be.
    ReduceToColumns(samples, m_horizontal, PointPlacement::AtIndex, reduced);
    bool joined = false;
    float previous = 0.f;
    for (int c = 0; c < columns; ++c) {
        const ColumnRange& range = reduced[static_cast<std::size_t>(c)];
        if (range.IsEmpty()) {
            joined = false;
            continue;
        }
        float low = range.low;
        float high = range.high;
        if (joined) {
            low = std::min(low, previous);
            high = std::max(high, previous);
        }
        addSpan(left + c, rowOf(low * gain + offset), rowOf(high * gain + offset));
        joined = !std::isnan(range.last);
        previous = range.last;
    }
}

}  // namespace kestrova
