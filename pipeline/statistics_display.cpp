#include "statistics_display.h"

#include "acq_data.h"
#include "number_format.h"
#include "numeric.h"
#include "run_model.h"
#include "run_statistics.h"

#include <QLocale>

namespace kestrova {

StatisticsDisplay::StatisticsDisplay(const RunComponents& parts) : m_parts(parts) {}

double StatisticsDisplay::AverageMs(double sumSeconds) const {
    const std::int64_t buffers = m_parts.stats.BufferCount;
    return buffers == 0 ? 0.0 : sumSeconds / static_cast<double>(buffers) * 1000.0;
}

void StatisticsDisplay::ShowStatistics() {
    const AppSettings& settings = m_parts.data.Settings;
    const RunStatistics& stats = m_parts.stats;
    RunModel& model = m_parts.model;
    const QLocale locale;

    model.SetValueText(StatRow::TotalTime,
                       FormatTwoDecimals(AverageMs(stats.TotalTimeSum), locale));
    model.SetValueText(StatRow::ConversionTime,
                       FormatTwoDecimals(AverageMs(stats.ConversionTimeSum), locale));
    model.SetValueText(StatRow::DisplayTime,
                       FormatTwoDecimals(AverageMs(stats.DisplayTimeSum), locale));
    model.SetValueText(StatRow::AverageBufferInterval,
                       FormatTwoDecimals(stats.AvgBufferInterval, locale));
    model.SetValueText(StatRow::LastBufferInterval,
                       FormatTwoDecimals(stats.LastBufferInterval, locale));
    if (settings.DisableDataAcquisition != 0) {
        model.SetValueText(StatRow::ExpectedBufferInterval, QStringLiteral("n/a"));
    } else {
        const double expectedMs = Divide(static_cast<double>(settings.SampleNumber),
                                         static_cast<double>(settings.SamplingRate)) *
                                  1000.0;
        model.SetValueText(StatRow::ExpectedBufferInterval, FormatTwoDecimals(expectedMs, locale));
    }
    if (settings.DisableDiskStream != 0) {
        model.SetValueText(StatRow::DiskWriteTime, QStringLiteral("0.00"));
    } else {
        model.SetValueText(StatRow::DiskWriteTime,
                           FormatTwoDecimals(AverageMs(stats.DiskWriteTimeSum), locale));
    }
    if (settings.ShowRealTimeResult == 0) {
        model.SetValueText(StatRow::TotalTime,
                           FormatTwoDecimals(AverageMs(stats.TotalTimeSum), locale));
        model.SetValueText(StatRow::ProcessingTime,
                           FormatTwoDecimals(stats.ProcessingTime, locale));
    }

    if (settings.DisableDiskStream != 0) {
        const QString idle = QStringLiteral("0.0");
        model.SetValueText(StatRow::TotalData, idle);
        model.SetValueText(StatRow::TotalSamples, idle);
        model.SetValueText(StatRow::DiskWriteRate, idle);
        model.SetValueText(StatRow::DiskSampleRate, idle);
        return;
    }
    model.SetValueText(StatRow::TotalData, FormatGroupedWhole(stats.TotalDataKB, locale));
    model.SetValueText(
        StatRow::TotalSamples,
        FormatGroupedWhole(IntDivide(stats.TotalDataKB, stats.BytesPerSample), locale));
    model.SetValueText(StatRow::DiskWriteRate,
                       FormatGroupedOneDecimal(stats.DiskWriteRate, locale));
    model.SetValueText(StatRow::DiskSampleRate,
                       FormatGroupedOneDecimal(Divide(static_cast<double>(stats.DiskWriteRate),
                                                      static_cast<double>(stats.BytesPerSample)),
                                               locale));
}

void StatisticsDisplay::ShowPassFigures() {
    const QLocale locale;
    m_parts.model.SetValueText(StatRow::TotalTime,
                               FormatTwoDecimals(AverageMs(m_parts.stats.TotalTimeSum), locale));
    m_parts.model.SetValueText(StatRow::ProcessingTime,
                               FormatTwoDecimals(m_parts.stats.ProcessingTime, locale));
}

}  // namespace kestrova
