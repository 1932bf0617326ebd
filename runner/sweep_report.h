#pragma once

#include "sweep.h"

#include <QJsonArray>
#include <QList>
#include <QString>

#include <cstdint>

namespace kestrova::runner {

/// The runner's report of a sweep: a heading with the headroom asked, the machine and the
/// date, then a table of the highest rate sustained with one row per samples-per-buffer
/// value asked and one column per set-up ("-" where the sweep ended before that point).
QString SweepText(const SweepResult& sweep, const QList<std::int32_t>& sampleNumbers,
                  double headroomAsked);

/// A sweep: one object per set-up, with the search of each of its points and the
/// samples per buffer it ran at.
QJsonArray SweepJson(const SweepResult& sweep, double headroomAsked);

}  // namespace kestrova::runner
