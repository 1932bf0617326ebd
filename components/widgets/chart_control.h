#pragma once

#include "chart_geometry.h"
#include "control.h"
#include "dispids.h"

#include <QBrush>
#include <QElapsedTimer>
#include <QList>
#include <QPen>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

namespace kestrova {

/// How the chart draws what it is handed.
enum class ChartStyle {
    Trace,  ///< a line through the samples (the main chart)
    Bars,   ///< one bar per bin from zero up (the histogram charts)
};

/// The real-time chart: draws the latest trace or histogram it was handed, on a black
/// plot with a dim green grid, tick labels and axis titles, and is driven through the
/// late-bound Control interface. Horizontal units are sample indices (bin numbers for a
/// histogram); vertical units are those of the samples: volts, raw counts, or bin counts
/// times the gain. The main chart is owned by the program's main(), which hands it to the
/// Run (that draws on it) and to the main window (that only places it); the runner keeps
/// one offscreen. A histogram window owns its own. User-interface thread only.
///
/// Members: one table in chart_control.cpp lists each member, by number or by name, with
/// what a caller may do with it (get, put, invoke) and its value; any numeric kind the
/// Variant converts is accepted. The trace hand-over is member 112 kTraceData (volts or
/// counts) or "ChartData" (bins): I2 1; I4& count; the samples; 0; 0; 0. -515
/// kWindowHandle reads an identifier stable for the chart's life, never a native handle.
///
/// Every put member also reads back through get (by number or name). Anything else
/// raises "Member not found: <member>". A hand-over keeps a copy of the samples (the
/// caller reuses its array); a count beyond the array is clamped to the array, a negative
/// one raises. Either hand-over member takes any of the three array kinds. Sample i is
/// drawn at horizontal position i (a bin covers [i, i + 1)).
///
/// Raw counts: in sample format 2 a 16-bit trace is drawn as count + 32768 (offset
/// binary), so the 0 .. 65535 vertical range the main window sets shows 0 counts (0 V)
/// at mid-height and the full negative scale at the bottom.
///
/// Repainting: in the deferred modes a hand-over only copies the samples; the widget
/// then repaints from the latest copy at most ~60 times a second. Only mode -1 pays for
/// drawing inside the hand-over. A paint reduces the samples to their lowest and highest
/// value per pixel column, so its cost follows the width, not the point count.
class ChartControl : public QWidget, public Control {
    Q_OBJECT

public:
    explicit ChartControl(QWidget* parent = nullptr);
    ~ChartControl() override;

    void put(int member, const Variant& value) override;
    Variant get(int member) override;
    Variant invoke(int member, std::span<Variant> args) override;
    void putByName(const QString& name, const Variant& value) override;
    Variant getByName(const QString& name) override;
    Variant invokeByName(const QString& name, std::span<Variant> args) override;
    /// Every named member has a number: put, get and invoke by it skip the name lookup.
    int MemberIdOfName(const QString& name) override;

    /// Axis titles drawn under the plot and along its left edge; empty draws none.
    void SetAxisTitles(const QString& horizontal, const QString& vertical);
    void SetStyle(ChartStyle style);
    ChartStyle CurrentStyle() const { return m_style; }

    /// The chart's own "Visible" flag. It does not follow the window: a chart whose
    /// window is merely hidden stays Visible. Clearing it hides the widget; setting it
    /// shows the widget again when it sits in a parent (a top-level chart is shown by
    /// its owner).
    void SetChartVisible(bool visible);
    bool ChartVisible() const { return m_visible; }

    /// Lets the owner pace the deferred display modes (0 and n > 0) from its own frame
    /// timer, so that the chart repaints together with the rest of the window: the chart
    /// then schedules no repaint of its own, emits frameNeeded when new content arrives
    /// while none was pending, and repaints at the owner's PaintPending. Mode -1 still
    /// draws inside the hand-over.
    void SetOwnerPaced(bool paced);
    /// Schedules a repaint of what changed, if anything did and the chart is on screen;
    /// returns whether it did.
    bool PaintPending();

    /// Lets a chart that is not on screen keep no copy of what it is handed: it notes
    /// only the count, and when it is shown (or its points are asked for) it calls
    /// `handOverAgain`, which must hand it the current trace at once. Meant for an owner
    /// that can always hand the latest data again (a histogram window); a chart without
    /// one copies every hand-over, shown or not.
    void SetTraceSource(std::function<void()> handOverAgain);
    /// Readies the chart for a run about to hand it traces of the points per trace it was
    /// set up for, without drawing: the description of such a trace is built now, and the
    /// run's first hand-over, whose time the caller measures, finds it already made.
    void PrepareForTraces();
    /// Hand-overs received so far, kept or not.
    std::uint64_t HandOverCount() const { return m_handOvers; }

    /// The held samples in their own units (volts, counts, bin counts: before gain and
    /// offset), for inspection. Builds a new list; a chart holding no copy asks its trace
    /// source first.
    QList<double> TracePoints();

    /// The plot's pixel rectangle inside the widget, laid out for the current size.
    QRect PlotArea();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    /// Owner-paced only: content arrived while nothing was waiting to be painted.
    void frameNeeded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    enum class TraceKind { None, Volts, Counts, Bins };

    // The member table (chart_control.cpp) and what its rows call.
    struct Member;
    struct Members;
    void SetScale(double& field, const Variant& value);
    void SetGain(const Variant& value);
    std::int32_t WindowHandle() const;

    void HandOver(std::span<Variant> args);
    /// Takes the count of a hand-over, and with `keep` a copy of the samples.
    template <class T>
    void TakeTrace(std::span<const T> source, std::size_t wanted, std::vector<T>& storage,
                   bool keep);
    /// Asks the trace source for the current trace when the chart holds no copy; holds
    /// an empty trace if the source hands over nothing.
    void TakeTraceFromSource();
    void TraceChanged();
    void ContentChanged();
    void ScheduleDeferredRepaint();
    void OnRepaintTimer();
    void SetDisplayMode(std::int32_t mode);
    void ScalesChanged();
    void PreallocateTrace(std::int32_t points);
    void UpdateAccessibleDescription();
    void Describe(std::size_t count);

    // Layout and painting (chart_painting.cpp).
    void SetUpPainting();
    void EnsureLayout();
    void RebuildBackground();
    void BuildTraceGeometry();
    template <class T>
    void BuildTraceGeometryFor(std::span<const T> samples);
    double Offset() const;

    // Member values as put, so that get reads them back.
    std::int32_t m_displayMode = 0;
    std::int16_t m_scaleSelect = 1;
    std::int32_t m_scaleCommit = 0;
    std::int32_t m_applyLayout = 0;
    std::int32_t m_sampleFormat = dispid::chart::kSampleFormatVolts;
    std::int32_t m_pointsPerTrace = 0;
    std::int32_t m_chnSelect = 1;
    std::int32_t m_chnDataXform = 0;
    std::int32_t m_chnXformSelect = 0;
    std::int32_t m_chnDataDimension = 1;
    std::int32_t m_chnDspAction = 0;
    double m_gain = 1.0;
    bool m_visible = true;
    AxisScale m_horizontal{0.0, 1000.0};
    AxisScale m_vertical{-10.0, 20.0};

    ChartStyle m_style = ChartStyle::Trace;
    QString m_horizontalTitle;
    QString m_verticalTitle;

    // The held trace: one storage per sample kind, grown only when a larger count
    // arrives, so that hand-overs in the steady state copy without allocating.
    TraceKind m_traceKind = TraceKind::None;
    std::size_t m_traceCount = 0;
    std::vector<float> m_volts;
    std::vector<std::int16_t> m_counts;
    std::vector<std::int32_t> m_bins;
    /// False while the count above was noted off screen without its samples.
    bool m_traceHeld = true;
    std::function<void()> m_traceSource;
    bool m_askingSource = false;
    std::uint64_t m_handOvers = 0;
    std::size_t m_describedCount = 0;
    ChartStyle m_describedStyle = ChartStyle::Trace;
    bool m_described = false;

    // Repaint policy.
    bool m_dirty = false;
    bool m_ownerPaced = false;
    QTimer m_idleTimer;
    QTimer m_intervalTimer;
    QElapsedTimer m_sinceLastPaint;

    // Layout, rebuilt when the size, the scales, the titles or the style change; the
    // geometry buffers are sized here so that painting allocates nothing.
    bool m_layoutStale = true;
    bool m_backgroundStale = true;
    QRect m_plotRect;
    AxisTicks m_horizontalTicks;
    AxisTicks m_verticalTicks;
    QPixmap m_background;
    std::vector<QRect> m_gridRects;
    QBrush m_gridBrush;
    QBrush m_traceBrush;
    QPen m_tracePen;
    std::vector<ColumnRange> m_columns;
    std::vector<QRect> m_spans;  ///< one-pixel-wide column spans or bars
    std::vector<QPoint> m_points;
    std::size_t m_spanCount = 0;
    std::size_t m_pointCount = 0;
};

}  // namespace kestrova
