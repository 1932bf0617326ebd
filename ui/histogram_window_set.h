#pragma once

#include "control.h"
#include "run_model.h"

#include <QPointer>

#include <array>
#include <functional>

class QWidget;

namespace kestrova {

class CHistogram;
class HistogramWindow;

/// The three histogram windows of the main window: loads a window hidden when the run
/// needs its chart, shows or closes it for the View commands, and unloads all of them
/// when the program ends. A window deletes itself when closed; this set only watches.
/// Owned by the main window, which lends it to the run as its host; user-interface thread only.
class HistogramWindowSet {
public:
    using HistogramLookup = std::function<CHistogram*(HistogramKind)>;

    HistogramWindowSet(RunModel& model, HistogramLookup histograms);
    ~HistogramWindowSet();

    /// The window's chart; loads the window (hidden) when it is not loaded.
    Control& HistogramChart(HistogramKind kind);
    /// The View command: closes the window when it is open (its menu item checked),
    /// otherwise shows it, not modal.
    void ToggleView(HistogramKind kind);
    /// Closes every loaded window, in the order buffer interval, disk write, total time.
    void UnloadAll();

    /// The window when loaded, else null.
    HistogramWindow* Window(HistogramKind kind) const;

private:
    HistogramWindow& Load(HistogramKind kind);

    RunModel& m_model;
    HistogramLookup m_histograms;
    std::array<QPointer<HistogramWindow>, kHistogramKindCount> m_windows;
};

}  // namespace kestrova
