#pragma once

#include "run_model.h"

#include <QString>

#include <array>

namespace kestrova {

struct AppSettings;
struct RunStatistics;

/// One row of the statistics panel as a number in the row's unit (ms, kB/s, ks/s, kB,
/// ks), and the text the row shows in its place where the settings leave nothing to
/// measure: "0.00" and "0.0" for the disk rows with streaming disabled (the number is then
/// 0), "n/a" for the expected interval with acquisition disabled (NaN).
struct RunFigure {
    double value = 0.0;
    const QString* fixedText = nullptr;  ///< the row's text instead of the number; null: none
};

using RunFigures = std::array<RunFigure, kStatRowCount>;

/// The twelve figures of a run, in StatRow order, computed once from the run's statistics
/// and settings: the window's texts (and through them the results report), the runner's
/// report and its JSON are formatters over these. Stage averages are 0 before the first
/// buffer. A figure that would divide by zero (a SamplingRate of 0, a sample size not
/// known before the first start) is NaN without a text: it has no number, and the
/// statistics display fails there as the division does. Any thread that owns the
/// arguments; allocates nothing.
RunFigures ComputeRunFigures(const RunStatistics& stats, const AppSettings& settings);

}  // namespace kestrova
