#include "chart_control.h"

#include "app_error.h"
#include "dispids.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kestrova {

namespace {

namespace chart = dispid::chart;

// 60 repaints a second at most: a display that paints faster than a screen refreshes
// only takes time from the acquisition it is meant to show.
constexpr int kMinFrameMs = 16;
// Preallocation on request of member 103 stops here; larger traces still work, their
// storage simply grows at the first hand-over of that size.
constexpr std::int32_t kMaxPreallocatedPoints = 1 << 20;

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

}  // namespace

ChartControl::ChartControl(QWidget* parent) : QWidget(parent) {
    SetUpPainting();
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

namespace {

// What a caller may do with a member: read it, set it, call it.
enum Access : unsigned {
    kGet = 1u,
    kSet = 2u,
    kInvoke = 4u,
};

// Numbers handed out for the named members (MemberIdOfName): far from every numbered
// member, so that put, get and invoke tell them apart by range.
constexpr int kNamedMemberBase = 0x4b430001;

// Numbered members below this are found through a table indexed by the number.
constexpr int kDirectNumbers = 128;

}  // namespace

/// One member of the chart: reached by number or by name, what a caller may do with it,
/// and how it is set and read.
struct ChartControl::Member {
    int number;        ///< the member number; 0 for a named member
    const char* name;  ///< the name of a member reached by name; nullptr for a numbered one
    unsigned access;   ///< Access bits
    void (*set)(ChartControl& chart, const Variant& value);
    Variant (*get)(ChartControl& chart);
};

/// The chart's members: the one table that put, get and invoke, by number and by name,
/// consult. Every member that is set reads back through get.
struct ChartControl::Members {
    using C = ChartControl;
    using V = const Variant&;

    static constexpr auto kTable = std::to_array<Member>({
        // 0 repaint when idle, -1 repaint inside the call, n > 0 every n ms (at most 60/s).
        {chart::kDisplayMode, nullptr, kGet | kSet,
         [](C& c, V v) { c.SetDisplayMode(v.ToInt32()); },
         [](C& c) -> Variant { return c.m_displayMode; }},
        // The axis selector, kept (the callers always send 1).
        {chart::kScaleSelect, nullptr, kGet | kSet,
         [](C& c, V v) { c.m_scaleSelect = v.ToInt16(); },
         [](C& c) -> Variant { return c.m_scaleSelect; }},
        // Horizontal and vertical start and span; a span <= 0 draws as 1.
        {chart::kHorizontalStart, nullptr, kGet | kSet,
         [](C& c, V v) { c.SetScale(c.m_horizontal.start, v); },
         [](C& c) -> Variant { return c.m_horizontal.start; }},
        {chart::kHorizontalSpan, nullptr, kGet | kSet,
         [](C& c, V v) { c.SetScale(c.m_horizontal.span, v); },
         [](C& c) -> Variant { return c.m_horizontal.span; }},
        {chart::kVerticalStart, nullptr, kGet | kSet,
         [](C& c, V v) { c.SetScale(c.m_vertical.start, v); },
         [](C& c) -> Variant { return c.m_vertical.start; }},
        {chart::kVerticalSpan, nullptr, kGet | kSet,
         [](C& c, V v) { c.SetScale(c.m_vertical.span, v); },
         [](C& c) -> Variant { return c.m_vertical.span; }},
        // Redraw with the scales set (they apply at once).
        {chart::kScaleCommit, nullptr, kGet | kSet,
         [](C& c, V v) {
             c.m_scaleCommit = v.ToInt32();
             c.ScalesChanged();
         },
         [](C& c) -> Variant { return c.m_scaleCommit; }},
        {chart::kApplyLayout, nullptr, kGet | kSet,
         [](C& c, V v) {
             c.m_applyLayout = v.ToInt32();
             c.ScalesChanged();
         },
         [](C& c) -> Variant { return c.m_applyLayout; }},
        // 6 volts, 2 raw counts.
        {chart::kSampleFormat, nullptr, kGet | kSet,
         [](C& c, V v) {
             c.m_sampleFormat = v.ToInt32();
             c.ContentChanged();
         },
         [](C& c) -> Variant { return c.m_sampleFormat; }},
        // Trace storage made ready for that many points.
        {chart::kPointsPerTrace, nullptr, kGet | kSet,
         [](C& c, V v) { c.PreallocateTrace(v.ToInt32()); },
         [](C& c) -> Variant { return c.m_pointsPerTrace; }},
        // I2 1; I4& count; R4[] volts or I2[] counts; 0; 0; 0.
        {chart::kTraceData, nullptr, kInvoke, nullptr, nullptr},
        // I4: an identifier, stable for the chart's life.
        {dispid::kWindowHandle, nullptr, kGet, nullptr,
         [](C& c) -> Variant { return c.WindowHandle(); }},
        // The chart's own flag (see SetChartVisible).
        {0, chart::kVisible, kGet | kSet, [](C& c, V v) { c.SetChartVisible(v.ToBool()); },
         [](C& c) -> Variant { return c.m_visible; }},
        // I2 1; I4& count; I4[] bins; 0; 0; 0.
        {0, chart::kChartData, kInvoke, nullptr, nullptr},
        // Kept.
        {0, chart::kChnSelect, kGet | kSet, [](C& c, V v) { c.m_chnSelect = v.ToInt32(); },
         [](C& c) -> Variant { return c.m_chnSelect; }},
        {0, chart::kChnDataDimension, kGet | kSet,
         [](C& c, V v) { c.m_chnDataDimension = v.ToInt32(); },
         [](C& c) -> Variant { return c.m_chnDataDimension; }},
        {0, chart::kChnDataXform, kGet | kSet, [](C& c, V v) { c.m_chnDataXform = v.ToInt32(); },
         [](C& c) -> Variant { return c.m_chnDataXform; }},
        {0, chart::kChnXformSelect, kGet | kSet,
         [](C& c, V v) { c.m_chnXformSelect = v.ToInt32(); },
         [](C& c) -> Variant { return c.m_chnXformSelect; }},
        // R8: every drawn value is multiplied by it (1); the same gain again redraws nothing.
        {0, chart::kChnXformGain, kGet | kSet, [](C& c, V v) { c.SetGain(v); },
         [](C& c) -> Variant { return c.m_gain; }},
        // Kept (a changed gain is what redraws).
        {0, chart::kChnDspAction, kGet | kSet, [](C& c, V v) { c.m_chnDspAction = v.ToInt32(); },
         [](C& c) -> Variant { return c.m_chnDspAction; }},
    });

    // The row of each numbered member below kDirectNumbers; -1 where there is none.
    static constexpr auto kByNumber = [] {
        std::array<std::int8_t, kDirectNumbers> rows{};
        rows.fill(-1);
        for (std::size_t i = 0; i < kTable.size(); ++i) {
            const Member& member = kTable[i];
            // Number 0 marks a named row (no numbered member is 0): the name's pointer is
            // not compared here, which a sanitizing build does not take as constant.
            if (member.number > 0 && member.number < kDirectNumbers) {
                rows[static_cast<std::size_t>(member.number)] = static_cast<std::int8_t>(i);
            }
        }
        return rows;
    }();

    // Each row has a setter and a getter exactly where its access says so.
    static constexpr bool kWellFormed = [] {
        for (const Member& member : kTable) {
            if ((member.set != nullptr) != ((member.access & kSet) != 0) ||
                (member.get != nullptr) != ((member.access & kGet) != 0)) {
                return false;
            }
        }
        return true;
    }();
    static_assert(kWellFormed);

    // The member that put, get and invoke reach by `member`: a named one by the number
    // MemberIdOfName handed out, a numbered one by its number. Null for none.
    static const Member* Find(int member) {
        const unsigned named =
            static_cast<unsigned>(member) - static_cast<unsigned>(kNamedMemberBase);
        if (named < kTable.size()) {
            return kTable[named].name != nullptr ? &kTable[named] : nullptr;
        }
        if (member >= 0 && member < kDirectNumbers) {
            const int row = kByNumber[static_cast<std::size_t>(member)];
            return row < 0 ? nullptr : &kTable[static_cast<std::size_t>(row)];
        }
        for (const Member& row : kTable) {
            if (row.name == nullptr && row.number == member) {
                return &row;
            }
        }
        return nullptr;
    }

    // Late-bound names are matched without regard to case, as the callers' language does.
    static const Member* FindName(const QString& name) {
        for (const Member& row : kTable) {
            if (row.name != nullptr &&
                name.compare(QLatin1String(row.name), Qt::CaseInsensitive) == 0) {
                return &row;
            }
        }
        return nullptr;
    }

    static int IdOf(const Member& row) {
        return kNamedMemberBase + static_cast<int>(&row - kTable.data());
    }
};

void ChartControl::put(int member, const Variant& value) {
    const Member* row = Members::Find(member);
    if (row == nullptr || (row->access & kSet) == 0) {
        if (row != nullptr && (row->access & kGet) != 0) {
            throw AppError(QStringLiteral("Property is read-only: %1").arg(member));
        }
        RaiseMemberNotFound(member);
    }
    row->set(*this, value);
}

Variant ChartControl::get(int member) {
    const Member* row = Members::Find(member);
    if (row == nullptr || (row->access & kGet) == 0) {
        RaiseMemberNotFound(member);
    }
    return row->get(*this);
}

Variant ChartControl::invoke(int member, std::span<Variant> args) {
    const Member* row = Members::Find(member);
    if (row == nullptr || (row->access & kInvoke) == 0) {
        RaiseMemberNotFound(member);
    }
    HandOver(args);
    return Variant();
}

void ChartControl::putByName(const QString& name, const Variant& value) {
    const Member* row = Members::FindName(name);
    if (row == nullptr || (row->access & kSet) == 0) {
        RaiseMemberNotFound(name);
    }
    row->set(*this, value);
}

Variant ChartControl::getByName(const QString& name) {
    const Member* row = Members::FindName(name);
    if (row == nullptr || (row->access & kGet) == 0) {
        RaiseMemberNotFound(name);
    }
    return row->get(*this);
}

Variant ChartControl::invokeByName(const QString& name, std::span<Variant> args) {
    const Member* row = Members::FindName(name);
    if (row == nullptr || (row->access & kInvoke) == 0) {
        RaiseMemberNotFound(name);
    }
    HandOver(args);
    return Variant();
}

int ChartControl::MemberIdOfName(const QString& name) {
    const Member* row = Members::FindName(name);
    return row != nullptr ? Members::IdOf(*row) : kNoMemberId;
}

void ChartControl::SetScale(double& field, const Variant& value) {
    field = FiniteValue(value);
    ScalesChanged();
}

void ChartControl::SetGain(const Variant& value) {
    // A gain put again unchanged (each new maximum re-sends it) draws nothing new.
    const double gain = FiniteValue(value);
    if (gain != m_gain) {
        m_gain = gain;
        ContentChanged();
    }
}

std::int32_t ChartControl::WindowHandle() const {
    // An identifier rather than a native handle: asking Qt for winId() would turn the
    // chart into a native child window, which costs on every repaint.
    const auto address = static_cast<std::uint64_t>(reinterpret_cast<quintptr>(this));
    auto handle = static_cast<std::uint32_t>(address ^ (address >> 32));
    if (handle == 0) {
        handle = 1;
    }
    return static_cast<std::int32_t>(handle);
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
    // With a source that can hand the trace over again, the chart notes the count and
    // keeps nothing: off screen, copying what nobody sees would only cost the caller, whose
    // time of the call is measured; on screen in a deferred mode, only the hand-over last
    // before a paint is seen, so the paint asks the source for it then (one copy a frame,
    // not one per hand-over). Showing the chart asks the source again too. Mode -1 draws
    // inside the hand-over and keeps what it is handed.
    const bool keep =
        !m_traceSource || m_askingSource || (isVisible() && m_displayMode == chart::kDisplayAtOnce);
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
    Describe(m_traceCount);
}

void ChartControl::Describe(std::size_t count) {
    m_described = true;
    m_describedCount = count;
    m_describedStyle = m_style;
    setAccessibleDescription(m_style == ChartStyle::Bars
                                 ? QStringLiteral("Histogram of %1 bins").arg(count)
                                 : QStringLiteral("Trace of %1 points").arg(count));
}

void ChartControl::PrepareForTraces() {
    if (m_pointsPerTrace > 0) {
        Describe(static_cast<std::size_t>(m_pointsPerTrace));
    }
}

void ChartControl::showEvent(QShowEvent* event) {
    // Coming on screen: a trace noted off screen is fetched before the first paint.
    TakeTraceFromSource();
    QWidget::showEvent(event);
}

}  // namespace kestrova
