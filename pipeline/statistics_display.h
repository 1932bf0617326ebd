#pragma once

#include "run_components.h"

namespace kestrova {

/// Turns RunStatistics into the twelve value texts of the statistics panel (stage
/// averages and intervals in ms, disk figures in kB, kB/s, ks and ks/s), in the user's
/// locale, through the run's model. Owned by the BufferPipeline; user-interface thread
/// only. Formatting allocates the texts, so the pass calls it only when live texts are on.
class StatisticsDisplay {
public:
    explicit StatisticsDisplay(const RunComponents& parts);

    /// Writes every row but, with live texts on, "Processing time:", which the pass keeps.
    /// Raises on failure, leaving the rows after the failing one as they were.
    void ShowStatistics();

    /// The two rows the pass refreshes once its own time is in: the average total time
    /// and the processing time.
    void ShowPassFigures();

private:
    /// A sum of seconds as ms per buffer; 0 while no buffer has entered the run.
    double AverageMs(double sumSeconds) const;

    RunComponents m_parts;
};

}  // namespace kestrova
