/*
 * Derives the buffer period and the ring's capacity from the settings and words the two tool tips
 * built on them. Both reports take the ring's limit from RingAbsorbsMs, so they quote the same
 * figure for the same settings.
 */
#include "stall_report.h"

#include "acquisition_time_source.h"
#include "app_settings.h"
#include "run_statistics.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace kestrova {

double BufferPeriodSeconds(const AppSettings& settings) {
    // Dividing as doubles keeps the fraction: 1000 samples at 50000 per second give 0.02 s, which
    // BufferPeriodMs turns into 20 ms.
    return settings.SamplingRate != 0 ? static_cast<double>(settings.SampleNumber) /
                                            static_cast<double>(settings.SamplingRate)
                                      : std::numeric_limits<double>::quiet_NaN();
}

double BufferPeriodMs(const AppSettings& settings) {
    return BufferPeriodSeconds(settings) * 1000.0;
}

double RingAbsorbsMs(const AppSettings& settings) {
    // Testing for a positive rate keeps the NaN and negative periods out of the product. With a 20
    // ms period, 8 buffers absorb 160 ms.
    return settings.SamplingRate > 0
               ? static_cast<double>(settings.BufferNumber) * BufferPeriodMs(settings)
               : 0.0;
}

QString StallReport(const RunStatistics& stats, const AppSettings& settings) {
    if (stats.BufferCount == 0) {
        // LargestInterval is still 0 before the first buffer, so a report would claim a wait that
        // was never measured.
        return QString();
    }
    const QLocale locale;
    const double ringMs = RingAbsorbsMs(settings);
    return QStringLiteral(
               "Longest wait between two handled buffers: %1 ms, ending %2 s into the run.\n"
               "The ring of %3 buffers absorbs a wait of up to %4 ms (BufferNumber x buffer "
               "period).\nA larger BufferNumber lets a run survive longer stalls.")
        .arg(locale.toString(stats.LargestInterval, 'f', 1),
             locale.toString(stats.LargestIntervalEnd, 'f', 2),
             locale.toString(settings.BufferNumber), locale.toString(ringMs, 'f', 1));
}

}  // namespace kestrova

namespace kestrova {

bool DeviceFellBehind(double largestLatenessMs, double ringAbsorbsMs) {
    // A lateness equal to the limit still counts as in time: with 160 ms, 160 is accepted and
    // 160.1 is not. A limit that is not finite never reports a lag.
    return std::isfinite(ringAbsorbsMs) && largestLatenessMs > ringAbsorbsMs;
}

QString DeviceBehindReport(const FillPaceFigures& pace, const AppSettings& settings) {
    // A rate of 0 or less makes the ring's limit 0, and then the slightest lateness would count as
    // falling behind.
    if (FlagNotClear(settings.DisableDataAcquisition) || settings.SamplingRate <= 0) {
        return QString();
    }
    const double ringMs = RingAbsorbsMs(settings);
    const double latenessMs = pace.largestLatenessS * 1e3;
    if (!DeviceFellBehind(latenessMs, ringMs)) {
        return QString();
    }
    const QLocale locale;
    return QStringLiteral(
               "The simulated device fell behind its rate: its buffers were filled up to %1 "
               "ms after their time (the one due %2 s into the run), later than the ring of %3 "
               "buffers absorbs (%4 ms).\nA real device would have lost data there; this run's "
               "figures do not "
               "show what the machine sustains at this rate.")
        .arg(locale.toString(latenessMs, 'f', 1), locale.toString(pace.largestLatenessAtS, 'f', 2),
             locale.toString(settings.BufferNumber), locale.toString(ringMs, 'f', 1));
}

}  // namespace kestrova
