#pragma once

#include "number_text.h"
#include "run_components.h"
#include "stat_rows.h"

namespace kestrova {

/// Turns RunStatistics into the twelve value texts of the statistics panel (stage
/// averages and intervals in ms, disk figures in kB, kB/s, ks and ks/s), in the user's
/// locale, through the run's model. Owned by the BufferPipeline; user-interface thread
/// only. Texts are built in place and only a changed one is copied into the model, so a
/// pass whose figures keep their shown texts allocates nothing here.
class StatisticsDisplay {
public:
    explicit StatisticsDisplay(const RunComponents& parts);

    /// Writes every row but, with live texts on, "Processing time:", which the pass keeps.
    /// Raises on failure, leaving the rows after the failing one as they were.
    void ShowStatistics();

    /// The two rows the pass refreshes once its own time is in: the average total time
    /// and the processing time, in the locale the ShowStatistics before it looked up.
    void ShowPassFigures();

private:
    /// A sum of seconds as ms per buffer; 0 while no buffer has entered the run.
    double AverageMs(double sumSeconds) const;
    /// The separators of the user's locale, looked up again only when it changed.
    const NumberLocale& Numbers();
    /// Hands the text to the model unless the row already shows it.
    void Show(StatRow row, const NumberText& text);

    RunComponents m_parts;
    NumberLocale m_numbers;
};

}  // namespace kestrova
