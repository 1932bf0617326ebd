#pragma once

#include <QString>

namespace kestrova {

struct AppSettings;
struct RunStatistics;

/// The time one buffer takes to fill (SampleNumber / SamplingRate), in ms; 0 without a
/// sampling rate.
double BufferPeriodMs(const AppSettings& settings);
/// How long a stall the driver's ring absorbs: BufferNumber x buffer period, in ms.
double RingAbsorbsMs(const AppSettings& settings);

/// The tool tip of status panel 2 after a run lost data or overran: the longest wait
/// between two handled buffers, when it ended, and how long a stall the driver's ring
/// absorbs (BufferNumber x buffer period), so that the user knows what to change. Texts
/// in ms and s; empty before the first buffer.
QString StallReport(const RunStatistics& stats, const AppSettings& settings);

}  // namespace kestrova
