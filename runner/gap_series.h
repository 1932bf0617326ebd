#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace kestrova::runner {

class PassRecord;

/// The intervals between the starts of consecutive passes of one run, with the settings
/// they were measured at: what a stall model is fitted on and what a ring size is replayed
/// against. The first interval (timed from Start, the start-up) is left out.
struct GapSeries {
    double periodUs = 0.0;  ///< the buffer period the device kept
    std::int32_t sampleNumber = 0;
    std::int32_t samplingRate = 0;
    std::int32_t bufferNumber = 0;
    QString machine;
    QString date;
    QString outcome;  ///< how the run ended ("completed", "data lost", ...)
    std::vector<double> intervalsUs;

    /// Seconds the intervals span.
    double SpanSeconds() const;
};

/// The buffer period the simulated device keeps, microseconds: its clock counts whole
/// nanoseconds per sample (rounded half to even), so at rates that do not divide a second
/// the period differs a little from SampleNumber / SamplingRate, which over a long run
/// would read as a growing lateness (or hide one).
double DevicePeriodUs(std::int32_t sampleNumber, std::int32_t samplingRate);

/// The record's kept intervals in order, the start-up left out when the record holds the
/// run from its first pass.
std::vector<double> IntervalsOf(const PassRecord& record);

/// Writes the series as text: a "# kestrova gap series 1" line, "# key value" lines for
/// the settings, then one interval in microseconds per line. Returns an empty text or
/// one line saying why it failed.
QString SaveGapSeries(const GapSeries& series, const QString& fileName);

/// Reads a file SaveGapSeries wrote; returns an empty text or one line naming the file
/// and the line at fault.
QString LoadGapSeries(const QString& fileName, GapSeries& series);

/// How late each pass started against the device's schedule, microseconds: the backlog a
/// ring has to hold. Grows by what an interval exceeds the period and drains by what it
/// falls short of it, never below on time (the passes cannot run ahead of the device).
std::vector<double> LatenessUs(const std::vector<double>& intervalsUs, double periodUs);

/// What a ring of `buffers` would have met over a series from pass `from` on: a pass
/// that starts more than `buffers` - 1 periods late (its interval from an on-time pass
/// longer than `buffers` periods) loses data, as the device fills the buffer it still
/// holds. Each stall (as StallPeaksUs counts them) that crosses that line is one loss (a
/// run would stop at the first; counting them all turns one long series into many runs).
struct ReplayOutcome {
    std::int64_t losses = 0;
    double firstLossS = 0.0;  ///< from pass `from`; the span when no loss came
    double spanS = 0.0;       ///< the seconds replayed
};
ReplayOutcome ReplayRing(const std::vector<double>& intervalsUs,
                         const std::vector<double>& latenessUs, double periodUs,
                         std::int32_t buffers, std::size_t from = 0);

}  // namespace kestrova::runner
