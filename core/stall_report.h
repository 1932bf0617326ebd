#pragma once

#include <QString>

namespace kestrova {

struct AppSettings;
struct RunStatistics;

/// The time one buffer takes to fill, SampleNumber / SamplingRate, in seconds: the one
/// reading of the buffer period. NaN for a SamplingRate of 0 (there is no period);
/// negative for a negative rate, as the settings give it.
double BufferPeriodSeconds(const AppSettings& settings);
/// The buffer period in ms (BufferPeriodSeconds x 1000).
double BufferPeriodMs(const AppSettings& settings);
/// How long a stall the driver's ring absorbs: BufferNumber x buffer period, in ms; 0
/// without a positive sampling rate.
double RingAbsorbsMs(const AppSettings& settings);

/// The tool tip of status panel 2 after a run lost data or overran: the longest wait
/// between two handled buffers, when it ended, and how long a stall the driver's ring
/// absorbs (BufferNumber x buffer period), so that the user knows what to change. Texts
/// in ms and s; empty before the first buffer.
QString StallReport(const RunStatistics& stats, const AppSettings& settings);

}  // namespace kestrova
