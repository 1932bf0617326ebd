#include "chart_control.h"

#include "app_error.h"
#include "dispids.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>
#include <type_traits>

namespace kestrova {

namespace {

namespace chart = dispid::chart;

const QColor kBackgroundColor(0, 0, 0);
const QColor kGridColor(0, 72, 0);
const QColor kFrameColor(0, 110, 0);
const QColor kLabelColor(0, 170, 0);
const QColor kTitleColor(0, 210, 0);
const QColor kTraceColor(0, 255, 0);

// 60 repaints a second at most: a display that paints faster than a screen refreshes
// only takes time from the acquisition it is meant to show.
constexpr int kMinFrameMs = 16;
constexpr int kPadding = 4;
// Preallocation on request of member 103 stops here; larger traces still work, their
// storage simply grows at the first hand-over of that size.
constexpr std::int32_t kMaxPreallocatedPoints = 1 << 20;
// Offset binary: signed 16-bit counts shown on the 0 .. 65535 range.
constexpr double kCountsOffset = 32768.0;

using chart::NamedMember;

// Late-bound names are matched without regard to case, as the callers' language does.
std::optional<NamedMember> Lookup(const QString& name) {
    for (std::size_t i = 0; i < chart::kNamedMembers.size(); ++i) {
        if (name.compare(QLatin1String(chart::kNamedMembers[i]), Qt::CaseInsensitive) == 0) {
            return static_cast<NamedMember>(i);
        }
    }
    return std::nullopt;
}

// Numbers handed out for the named members (MemberIdOfName): far from every numbered
// member, so that put, get and invoke tell them apart by range.
constexpr int kNamedMemberBase = 0x4b430001;

int IdOf(NamedMember member) {
    return kNamedMemberBase + static_cast<int>(member);
}

std::optional<NamedMember> NamedOf(int member) {
    const int offset = member - kNamedMemberBase;
    if (offset < 0 || offset >= static_cast<int>(chart::kNamedMembers.size())) {
        return std::nullopt;
    }
    return static_cast<NamedMember>(offset);
}

[[noreturn]] void RaiseInvalidValue() {
    throw AppError(QStringLiteral("Invalid property value"));
}

double FiniteValue(const Variant& value) {
    const double number = value.ToDouble();
    if (!std::isfinite(number)) {
        RaiseInvalidValue();
    }
    return number;
}

// Copies the first `wanted` samples (at most the whole array) into `storage`, which
// only ever grows, and returns how many were taken.
template <class T>
std::size_t StoreCopy(std::span<const T> source, std::size_t wanted, std::vector<T>& storage) {
    const std::size_t count = std::min(wanted, source.size());
    if (storage.size() < count) {
        storage.resize(count);
    }
    std::copy_n(source.data(), count, storage.data());
    return count;
}

QString TickLabel(double value, double step) {
    // Sums of steps leave crumbs such as 1e-17 where the label must read 0.
    if (std::abs(value) < step * 1e-6) {
        value = 0.0;
    }
    return QString::number(value, 'g', 6);
}

}  // namespace

ChartControl::ChartControl(QWidget* parent)
    : QWidget(parent),
      m_gridBrush(kGridColor),
      m_traceBrush(kTraceColor),
      m_tracePen(kTraceColor, 0) {
    // Every pixel is painted from the background pixmap: Qt need not erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QStringLiteral("Chart"));
    UpdateAccessibleDescription();
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setTimerType(Qt::CoarseTimer);
    m_intervalTimer.setTimerType(Qt::CoarseTimer);
    connect(&m_idleTimer, &QTimer::timeout, this, &ChartControl::OnRepaintTimer);
    connect(&m_intervalTimer, &QTimer::timeout, this, &ChartControl::OnRepaintTimer);
}

ChartControl::~ChartControl() = default;

// --- Late-bound members ---------------------------------------------------------------

void ChartControl::put(int member, const Variant& value) {
    // The named members first: a histogram puts them on every new maximum.
    if (const std::optional<NamedMember> named = NamedOf(member)) {
        if (!PutNamed(*named, value)) {
            RaiseMemberNotFound(member);
        }
        return;
    }
    switch (member) {
        case chart::kDisplayMode:
            SetDisplayMode(value.ToInt32());
            return;
        case chart::kScaleSelect:
            m_scaleSelect = value.ToInt16();
            return;
        case chart::kHorizontalStart:
            m_horizontal.start = FiniteValue(value);
            ScalesChanged();
            return;
        case chart::kHorizontalSpan:
            m_horizontal.span = FiniteValue(value);
            ScalesChanged();
            return;
        case chart::kVerticalStart:
            m_vertical.start = FiniteValue(value);
            ScalesChanged();
            return;
        case chart::kVerticalSpan:
            m_vertical.span = FiniteValue(value);
            ScalesChanged();
            return;
        case chart::kScaleCommit:
            m_scaleCommit = value.ToInt32();
            ScalesChanged();
            return;
        case chart::kApplyLayout:
            m_applyLayout = value.ToInt32();
            ScalesChanged();
            return;
        case chart::kSampleFormat:
            m_sampleFormat = value.ToInt32();
            ContentChanged();
            return;
        case chart::kPointsPerTrace:
            PreallocateTrace(value.ToInt32());
            return;
        case dispid::kWindowHandle:
            throw AppError(QStringLiteral("Property is read-only: %1").arg(member));
        default:
            RaiseMemberNotFound(member);
    }
}

Variant ChartControl::get(int member) {
    // The named members first: a histogram reads Visible on every observation.
    if (const std::optional<NamedMember> named = NamedOf(member)) {
        if (std::optional<Variant> value = GetNamed(*named)) {
            return *std::move(value);
        }
        RaiseMemberNotFound(member);
    }
    switch (member) {
        case chart::kDisplayMode:
            return m_displayMode;
        case chart::kScaleSelect:
            return m_scaleSelect;
        case chart::kHorizontalStart:
            return m_horizontal.start;
        case chart::kHorizontalSpan:
            return m_horizontal.span;
        case chart::kVerticalStart:
            return m_vertical.start;
        case chart::kVerticalSpan:
            return m_vertical.span;
        case chart::kScaleCommit:
            return m_scaleCommit;
        case chart::kApplyLayout:
            return m_applyLayout;
        case chart::kSampleFormat:
            return m_sampleFormat;
        case chart::kPointsPerTrace:
            return m_pointsPerTrace;
        case dispid::kWindowHandle: {
            // An identifier rather than a native handle: asking Qt for winId() would turn
            // the chart into a native child window, which costs on every repaint.
            const auto address = static_cast<std::uint64_t>(reinterpret_cast<quintptr>(this));
            auto handle = static_cast<std::uint32_t>(address ^ (address >> 32));
            if (handle == 0) {
                handle = 1;
            }
            return static_cast<std::int32_t>(handle);
        }
        default:
            RaiseMemberNotFound(member);
    }
}

Variant ChartControl::invoke(int member, std::span<Variant> args) {
    if (member != chart::kTraceData && NamedOf(member) != NamedMember::ChartData) {
        RaiseMemberNotFound(member);
    }
    HandOver(args);
    return Variant();
}

void ChartControl::putByName(const QString& name, const Variant& value) {
    if (const std::optional<NamedMember> named = Lookup(name); !named || !PutNamed(*named, value)) {
        RaiseMemberNotFound(name);
    }
}

Variant ChartControl::getByName(const QString& name) {
    if (const std::optional<NamedMember> named = Lookup(name)) {
        if (std::optional<Variant> value = GetNamed(*named)) {
            return *value;
        }
    }
    RaiseMemberNotFound(name);
}

int ChartControl::MemberIdOfName(const QString& name) {
    const std::optional<NamedMember> member = Lookup(name);
    return member ? IdOf(*member) : kNoMemberId;
}

bool ChartControl::PutNamed(NamedMember member, const Variant& value) {
    switch (member) {
        case NamedMember::Visible:
            SetChartVisible(value.ToBool());
            return true;
        case NamedMember::ChnSelect:
            m_chnSelect = value.ToInt32();
            return true;
        case NamedMember::ChnDataDimension:
            m_chnDataDimension = value.ToInt32();
            return true;
        case NamedMember::ChnDataXform:
            m_chnDataXform = value.ToInt32();
            return true;
        case NamedMember::ChnXformSelect:
            m_chnXformSelect = value.ToInt32();
            return true;
        case NamedMember::ChnXformGain: {
            // A gain put again unchanged (each new maximum re-sends it) draws nothing new.
            const double gain = FiniteValue(value);
            if (gain != m_gain) {
                m_gain = gain;
                ContentChanged();
            }
            return true;
        }
        case NamedMember::ChnDspAction:
            m_chnDspAction = value.ToInt32();
            return true;
        case NamedMember::ChartData:
            break;
    }
    return false;
}

std::optional<Variant> ChartControl::GetNamed(NamedMember member) {
    switch (member) {
        case NamedMember::Visible:
            return m_visible;
        case NamedMember::ChnSelect:
            return m_chnSelect;
        case NamedMember::ChnDataDimension:
            return m_chnDataDimension;
        case NamedMember::ChnDataXform:
            return m_chnDataXform;
        case NamedMember::ChnXformSelect:
            return m_chnXformSelect;
        case NamedMember::ChnXformGain:
            return m_gain;
        case NamedMember::ChnDspAction:
            return m_chnDspAction;
        case NamedMember::ChartData:
            break;
    }
    return std::nullopt;
}

Variant ChartControl::invokeByName(const QString& name, std::span<Variant> args) {
    if (Lookup(name) != NamedMember::ChartData) {
        RaiseMemberNotFound(name);
    }
    HandOver(args);
    return Variant();
}

// --- Configuration from C++ -----------------------------------------------------------

void ChartControl::SetAxisTitles(const QString& horizontal, const QString& vertical) {
    m_horizontalTitle = horizontal;
    m_verticalTitle = vertical;
    ScalesChanged();
}

void ChartControl::SetStyle(ChartStyle style) {
    m_style = style;
    UpdateAccessibleDescription();
    ContentChanged();
}

void ChartControl::SetChartVisible(bool visible) {
    m_visible = visible;
    if (!visible) {
        hide();
    } else if (parentWidget() != nullptr) {
        show();
    }
}

void ChartControl::SetTraceSource(std::function<void()> handOverAgain) {
    m_traceSource = std::move(handOverAgain);
    if (!m_traceSource) {
        TakeTraceFromSource();  // nobody to ask any more: an unheld trace becomes empty
    }
}

void ChartControl::TakeTraceFromSource() {
    if (m_traceHeld || m_askingSource) {
        return;
    }
    if (m_traceSource) {
        m_askingSource = true;
        struct Reset {
            bool& flag;
            ~Reset() { flag = false; }
        } reset{m_askingSource};
        m_traceSource();
    }
    if (!m_traceHeld) {
        // The source handed nothing over: show no trace rather than storage that was
        // never filled for this count.
        m_traceHeld = true;
        m_traceCount = 0;
        m_traceKind = TraceKind::None;
        UpdateAccessibleDescription();
    }
}

QList<double> ChartControl::TracePoints() {
    TakeTraceFromSource();
    QList<double> points;
    points.reserve(static_cast<qsizetype>(m_traceCount));
    const auto append = [&](const auto& storage) {
        for (std::size_t i = 0; i < m_traceCount; ++i) {
            points.append(static_cast<double>(storage[i]));
        }
    };
    switch (m_traceKind) {
        case TraceKind::Volts:
            append(m_volts);
            break;
        case TraceKind::Counts:
            append(m_counts);
            break;
        case TraceKind::Bins:
            append(m_bins);
            break;
        case TraceKind::None:
            break;
    }
    return points;
}

QRect ChartControl::PlotArea() {
    EnsureLayout();
    return m_plotRect;
}

QSize ChartControl::sizeHint() const {
    return QSize(600, 400);
}

QSize ChartControl::minimumSizeHint() const {
    return QSize(160, 120);
}

// --- Hand-over and repaint policy -----------------------------------------------------

void ChartControl::HandOver(std::span<Variant> args) {
    if (args.size() < 3) {
        throw AppError(QStringLiteral("Wrong number of arguments"));
    }
    const std::int32_t requested = args[1].ToInt32();
    if (requested < 0) {
        throw AppError(QStringLiteral("Invalid point count: %1").arg(requested));
    }
    const auto wanted = static_cast<std::size_t>(requested);
    const Variant& samples = args[2];
    // Off screen with a source that can hand the trace over again, the chart notes the
    // count and keeps nothing: copying what nobody sees would only cost the caller, whose
    // time of the call is measured. Showing the chart asks the source again.
    const bool keep = !m_traceSource || m_askingSource || isVisible();
    switch (samples.Type()) {
        case VariantType::SingleArray:
            TakeTrace<float>(samples.SingleArray(), wanted, m_volts, keep);
            m_traceKind = TraceKind::Volts;
            break;
        case VariantType::Int16Array:
            TakeTrace<std::int16_t>(samples.Int16Array(), wanted, m_counts, keep);
            m_traceKind = TraceKind::Counts;
            break;
        case VariantType::Int32Array:
            TakeTrace<std::int32_t>(samples.Int32Array(), wanted, m_bins, keep);
            m_traceKind = TraceKind::Bins;
            break;
        default:
            throw AppError(QStringLiteral("Type mismatch"));
    }
    ++m_handOvers;
    TraceChanged();
}

template <class T>
void ChartControl::TakeTrace(std::span<const T> source, std::size_t wanted, std::vector<T>& storage,
                             bool keep) {
    if (keep) {
        m_traceCount = StoreCopy<T>(source, wanted, storage);
    } else {
        m_traceCount = std::min(wanted, source.size());
    }
    m_traceHeld = keep;
}

void ChartControl::TraceChanged() {
    const bool wasDirty = m_dirty;
    m_dirty = true;
    UpdateAccessibleDescription();
    if (m_displayMode == chart::kDisplayAtOnce) {
        // The one mode that draws inside the hand-over, so the caller's timing of the
        // call includes the drawing. A hidden chart paints nothing and stays dirty.
        EnsureLayout();
        repaint(m_backgroundStale ? rect() : m_plotRect);
        return;
    }
    if (m_ownerPaced) {
        if (!wasDirty) {
            emit frameNeeded();
        }
        return;
    }
    ScheduleDeferredRepaint();
}

void ChartControl::ContentChanged() {
    const bool wasDirty = m_dirty;
    m_dirty = true;
    if (m_displayMode == chart::kDisplayAtOnce) {
        update();
    } else if (m_ownerPaced) {
        if (!wasDirty) {
            emit frameNeeded();
        }
    } else {
        ScheduleDeferredRepaint();
    }
}

void ChartControl::SetOwnerPaced(bool paced) {
    m_ownerPaced = paced;
    m_idleTimer.stop();
    m_intervalTimer.stop();
    if (m_dirty && paced) {
        emit frameNeeded();
    }
}

bool ChartControl::PaintPending() {
    if (!m_dirty || !isVisible()) {
        return false;
    }
    update(m_backgroundStale || m_layoutStale ? rect() : m_plotRect);
    return true;
}

void ChartControl::ScheduleDeferredRepaint() {
    // A chart that is not on screen (a histogram window loaded hidden) schedules nothing:
    // showing it paints the latest data anyway.
    if (!m_dirty || !isVisible()) {
        return;
    }
    if (m_displayMode > 0) {
        if (!m_intervalTimer.isActive()) {
            m_intervalTimer.start(std::max(m_displayMode, kMinFrameMs));
        }
        return;
    }
    // When idle: one repaint on a later event-loop turn, no sooner than a frame after
    // the last one. Further hand-overs meanwhile only replace the copy.
    if (m_idleTimer.isActive()) {
        return;
    }
    const qint64 since = m_sinceLastPaint.isValid() ? m_sinceLastPaint.elapsed() : kMinFrameMs;
    m_idleTimer.start(static_cast<int>(std::max<qint64>(0, kMinFrameMs - since)));
}

void ChartControl::OnRepaintTimer() {
    if (!m_dirty || !isVisible()) {
        // Nothing new, or nothing to show it on: showing the chart paints it anyway.
        m_intervalTimer.stop();
        return;
    }
    update(m_backgroundStale || m_layoutStale ? rect() : m_plotRect);
}

void ChartControl::SetDisplayMode(std::int32_t mode) {
    if (mode < chart::kDisplayAtOnce) {
        RaiseInvalidValue();
    }
    m_displayMode = mode;
    m_idleTimer.stop();
    m_intervalTimer.stop();
    if (m_dirty) {
        ContentChanged();
    }
}

void ChartControl::ScalesChanged() {
    m_layoutStale = true;
    m_dirty = true;
    update();
}

void ChartControl::PreallocateTrace(std::int32_t points) {
    if (points < 0) {
        RaiseInvalidValue();
    }
    m_pointsPerTrace = points;
    const auto wanted = static_cast<std::size_t>(std::min(points, kMaxPreallocatedPoints));
    // The sample format may still change after this member (the main window sets it
    // twice), so both kinds of trace storage are made ready.
    if (m_volts.size() < wanted) {
        m_volts.resize(wanted);
    }
    if (m_counts.size() < wanted) {
        m_counts.resize(wanted);
    }
}

void ChartControl::UpdateAccessibleDescription() {
    if (m_described && m_describedCount == m_traceCount && m_describedStyle == m_style) {
        return;
    }
    m_described = true;
    m_describedCount = m_traceCount;
    m_describedStyle = m_style;
    setAccessibleDescription(m_style == ChartStyle::Bars
                                 ? QStringLiteral("Histogram of %1 bins").arg(m_traceCount)
                                 : QStringLiteral("Trace of %1 points").arg(m_traceCount));
}

double ChartControl::Offset() const {
    return m_traceKind == TraceKind::Counts && m_sampleFormat == chart::kSampleFormatCounts
               ? kCountsOffset
               : 0.0;
}

// --- Layout and painting --------------------------------------------------------------

void ChartControl::showEvent(QShowEvent* event) {
    // Coming on screen: a trace noted off screen is fetched before the first paint.
    TakeTraceFromSource();
    QWidget::showEvent(event);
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

namespace {
constexpr int kMinBarWidth = 3;
}  // namespace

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
