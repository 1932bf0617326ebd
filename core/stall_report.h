#pragma once

#include <QString>

namespace kestrova {

struct AppSettings;
struct FillPaceFigures;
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

/// Whether a simulated device fell behind its rate: one of its fills came later after its
/// deadline than the ring absorbs (`ringAbsorbsMs`), so a real device would have lost data
/// where the simulated one only delivered late. A clock that catches up in a burst after
/// a stall was still late.
bool DeviceFellBehind(double largestLatenessMs, double ringAbsorbsMs);

// The status panels' tool tips are all worded here.

/// The tool tip of status panel 2 after a run lost data or overran: the longest wait
/// between two handled buffers, when it ended, and how long a stall the driver's ring
/// absorbs (BufferNumber x buffer period), so that the user knows what to change. Texts
/// in ms and s; empty before the first buffer.
QString StallReport(const RunStatistics& stats, const AppSettings& settings);
/// The tool tip of status panel 2 after a run whose simulated device fell behind its rate:
/// how late its latest fill came, when, and what the ring absorbs; empty when the device
/// kept its pace (or no acquisition ran).
QString DeviceBehindReport(const FillPaceFigures& pace, const AppSettings& settings);

}  // namespace kestrova
