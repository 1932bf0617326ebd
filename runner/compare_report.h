#pragma once

#include "compare.h"
#include "sweep_plot.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace kestrova::runner {

/// The runner's report of a comparison: the runs with their machine and date, the
/// settings that differ, then every row with one column per run; a row whose values
/// differ is marked "*", with the last run's change against the first where both are
/// numbers.
QString CompareText(const Comparison& comparison);

/// A comparison: the runs, the settings that differ and every row with its values, the
/// texts shown, whether they differ and the change.
QJsonObject CompareJson(const Comparison& comparison);

/// The distributions of the buffer interval and of the pass time, one line per run:
/// each percentile at the count of passes of which one is slower (p50 at 2, p99 at 100,
/// p99.9 at 1,000, the maximum at all the passes), in microseconds, on log scales.
QList<LinePlot> CompareLinePlots(const Comparison& comparison);

/// The two plots, one below the other, written to `fileName` (SavePlots).
QString SaveComparePlot(const Comparison& comparison, const QString& fileName);

/// The size of each of the two plots.
inline constexpr QSize kComparePlotSize{1200, 600};

}  // namespace kestrova::runner
