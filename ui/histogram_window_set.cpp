/*
 * Keeps at most one live window per histogram kind, in guarded pointers that become null when a
 * window is deleted. Asking for a chart or toggling a view creates the window on first need and
 * reuses it until it is closed. The run model's checked state, not the slot, decides whether a
 * toggle opens or closes.
 */
#include "histogram_window_set.h"

#include "histogram_window.h"

#include "app_error.h"
#include "c_histogram.h"

namespace kestrova {

namespace {

// Indexes m_windows directly, so the enumerators must stay within 0 .. kHistogramKindCount - 1.
std::size_t Slot(HistogramKind kind) {
    return static_cast<std::size_t>(kind);
}

}  // namespace

HistogramWindowSet::HistogramWindowSet(RunModel& model, HistogramLookup histograms)
    : m_model(model), m_histograms(std::move(histograms)) {}

HistogramWindowSet::~HistogramWindowSet() {
    for (HistogramKind kind :
         {HistogramKind::BufInterval, HistogramKind::DiskWrite, HistogramKind::TotalTime}) {
        HistogramWindow* window = Window(kind);
        if (window == nullptr) {
            continue;
        }
        // The histograms outlive the windows: never leave one bound to a deleted chart.
        CHistogram* histogram = m_histograms ? m_histograms(kind) : nullptr;
        // A histogram bound to another chart, or to none, keeps its binding.
        if (histogram != nullptr && histogram->Chart() == &window->Histo()) {
            RunStep([histogram] { histogram->SetChart(nullptr); });
        }
        delete window;  // top-level windows have no parent to delete them
    }
}

HistogramWindow* HistogramWindowSet::Window(HistogramKind kind) const {
    return m_windows[Slot(kind)].data();
}

HistogramWindow& HistogramWindowSet::Load(HistogramKind kind) {
    QPointer<HistogramWindow>& window = m_windows[Slot(kind)];
    if (window.isNull()) {
        // The lookup runs on each call, so a replaced histogram is found; it captures this set,
        // which must outlive the window.
        window = new HistogramWindow(kind, m_model, [this, kind] { return m_histograms(kind); });
    }
    return *window;
}

Control& HistogramWindowSet::HistogramChart(HistogramKind kind) {
    return Load(kind).Histo();
}

void HistogramWindowSet::ToggleView(HistogramKind kind) {
    // A window loaded hidden for its chart is still unchecked, so it is shown here rather than
    // closed.
    if (m_model.IsChecked(RunModel::MenuOf(kind))) {
        if (HistogramWindow* window = Window(kind)) {
            window->close();
        }
        return;
    }
    HistogramWindow& window = Load(kind);
    window.show();
    window.raise();
    window.activateWindow();
}

void HistogramWindowSet::UnloadAll() {
    for (HistogramKind kind :
         {HistogramKind::BufInterval, HistogramKind::DiskWrite, HistogramKind::TotalTime}) {
        if (HistogramWindow* window = Window(kind)) {
            window->close();
        }
    }
}

}  // namespace kestrova
