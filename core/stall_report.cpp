#include "stall_report.h"

#include "app_settings.h"
#include "run_statistics.h"

#include <QLocale>

#include <limits>

namespace kestrova {

double BufferPeriodSeconds(const AppSettings& settings) {
    return settings.SamplingRate != 0 ? static_cast<double>(settings.SampleNumber) /
                                            static_cast<double>(settings.SamplingRate)
                                      : std::numeric_limits<double>::quiet_NaN();
}

double BufferPeriodMs(const AppSettings& settings) {
    return BufferPeriodSeconds(settings) * 1000.0;
}

double RingAbsorbsMs(const AppSettings& settings) {
    return settings.SamplingRate > 0
               ? static_cast<double>(settings.BufferNumber) * BufferPeriodMs(settings)
               : 0.0;
}

QString StallReport(const RunStatistics& stats, const AppSettings& settings) {
    if (stats.BufferCount == 0) {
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
