#pragma once

#include "measurement.h"

#include <QString>

namespace kestrova::runner {

/// A number with `decimals` decimals and a point, or "n/a" where it is not a number.
QString FixedText(double value, int decimals);

/// The runner's report of one measurement: the 33-line results report, a blank line, then
/// the verdict (headroom against the buffer period, or why there is none), the worst
/// slack, the largest gap between two buffers, the stage with the largest share, the
/// runner's own cost and the outcome; lines ended by a line feed after the report's CR LF.
QString MeasurementText(const MeasurementResult& result);

}  // namespace kestrova::runner
