#pragma once

#include "histogram_window_traits.h"
#include "run_model.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QScrollBar;

namespace kestrova {

class CHistogram;
class ChartControl;
class Control;
class TextDragSource;

/// One of the three histogram windows: shows a run's histogram as percentages in a bar
/// chart, zoomed by three scroll bars (start and range in ms, frequency range in %), and
/// keeps its View command checked in the run model while open. A top-level window that
/// deletes itself when closed; its owner watches it through a QPointer. The histogram is
/// looked up through `currentHistogram` on load, activation and close, because each Start
/// replaces it. Close the window (which unbinds the chart) rather than deleting it while
/// a histogram may still hold its chart. User-interface thread only.
class HistogramWindow : public QWidget {
    Q_OBJECT

public:
    /// Load: binds the chart to the current histogram, if there is one. `model` and
    /// `currentHistogram` must stay usable as long as the window may be shown or closed.
    HistogramWindow(HistogramKind kind, RunModel& model,
                    std::function<CHistogram*()> currentHistogram, QWidget* parent = nullptr);

    /// The chart the run binds its histogram to.
    Control& Histo();
    HistogramKind Kind() const { return m_kind; }
    const HistogramWindowTraits& Traits() const { return m_traits; }
    /// What a drag from the handle carries now: the histogram's text, or before the
    /// first Start the first column's name alone.
    QString DragText() const;
    TextDragSource& DragSource() { return *m_drag; }

signals:
    /// The left button alone is held while the mouse moves over the drag handle: the
    /// place where the histogram's text is offered for dragging.
    void dragRequested();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* BuildReadouts();
    QWidget* BuildControlStrip();
    QScrollBar* AddBar(QWidget* strip, const char* name, const QString& caption, int minimum,
                       int maximum, int pageStep, int value, int column);
    QLabel* BuildDragSource();
    void SetInitialChartScales();
    CHistogram* CurrentHistogram() const;

    /// Full view: start to its minimum, then range and frequency range to their maxima.
    /// A bar already there sends nothing to the chart.
    void ResetScales();

    void OnActivate();
    void OnUnload();
    /// One scale change: select, value, commit, then the read-out.
    void SendScale(int member, int value, QLabel* readout, const QString& text);
    void OnOffsetX(int value);
    void OnRescaleX(int value);
    void OnRescaleY(int value);

    const HistogramKind m_kind;
    const HistogramWindowTraits m_traits;
    RunModel& m_model;
    std::function<CHistogram*()> m_currentHistogram;
    bool m_centred = false;

    ChartControl* m_histo = nullptr;
    QScrollBar* m_rescaleY = nullptr;
    QScrollBar* m_offsetX = nullptr;
    QScrollBar* m_rescaleX = nullptr;
    QPushButton* m_reset = nullptr;
    QLabel* m_freqRange = nullptr;
    QLabel* m_timeStart = nullptr;
    QLabel* m_timeRange = nullptr;
    QLabel* m_dragSource = nullptr;
    TextDragSource* m_drag = nullptr;
};

}  // namespace kestrova
