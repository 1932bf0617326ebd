#include "statistics_display.h"

#include "acq_data.h"
#include "number_format.h"
#include "numeric.h"
#include "run_model.h"
#include "run_statistics.h"

#include <QLocale>

namespace kestrova {

StatisticsDisplay::StatisticsDisplay(const PipelineComponents& parts) : m_parts(parts) {}

double StatisticsDisplay::AverageMs(double sumSeconds) const {
    const std::int64_t buffers = m_parts.stats.BufferCount;
    return buffers == 0 ? 0.0 : sumSeconds / static_cast<double>(buffers) * 1000.0;
}

void StatisticsDisplay::ShowStatistics() {
    const AppSettings& settings = m_parts.data.Settings;
    const RunStatistics& stats = m_parts.stats;
    RunModel& model = m_parts.model;
    const QLocale locale;

    model.SetValueText(StatRow::Total, FormatTwoDecimals(AverageMs(stats.TotalTimeSum), locale));
    model.SetValueText(StatRow::Conversion,
                       FormatTwoDecimals(AverageMs(stats.ConversionTimeSum), locale));
    model.SetValueText(StatRow::Display,
                       FormatTwoDecimals(AverageMs(stats.DisplayTimeSum), locale));
    model.SetValueText(StatRow::AvgBufferInterval,
                       FormatTwoDecimals(stats.AvgBufferInterval, locale));
    model.SetValueText(StatRow::Acquisition, FormatTwoDecimals(stats.LastBufferInterval, locale));
    if (settings.DisableDataAcquisition != 0) {
        model.SetValueText(StatRow::BFTheory, QStringLiteral("n/a"));
    } else {
        const double expectedMs = Divide(static_cast<double>(settings.SampleNumber),
                                         static_cast<double>(settings.SamplingRate)) *
                                  1000.0;
        model.SetValueText(StatRow::BFTheory, FormatTwoDecimals(expectedMs, locale));
    }
    if (settings.DisableDiskStream != 0) {
        model.SetValueText(StatRow::DiskWrite, QStringLiteral("0.00"));
    } else {
        model.SetValueText(StatRow::DiskWrite,
                           FormatTwoDecimals(AverageMs(stats.DiskWriteTimeSum), locale));
    }
    if (settings.ShowRealTimeResult == 0) {
        model.SetValueText(StatRow::Total,
                           FormatTwoDecimals(AverageMs(stats.TotalTimeSum), locale));
        model.SetValueText(StatRow::Overhead, FormatTwoDecimals(stats.ProcessingTime, locale));
    }

    if (settings.DisableDiskStream != 0) {
        const QString idle = QStringLiteral("0.0");
        model.SetValueText(StatRow::TotalData, idle);
        model.SetValueText(StatRow::TotalSample, idle);
        model.SetValueText(StatRow::DiskWritePerSec, idle);
        model.SetValueText(StatRow::DiskWriteSampleRate, idle);
        return;
    }
    model.SetValueText(StatRow::TotalData, FormatGroupedWhole(stats.TotalDataKB, locale));
    model.SetValueText(
        StatRow::TotalSample,
        FormatGroupedWhole(IntDivide(stats.TotalDataKB, stats.BytesPerSample), locale));
    model.SetValueText(StatRow::DiskWritePerSec,
                       FormatGroupedOneDecimal(stats.DiskWriteRate, locale));
    model.SetValueText(StatRow::DiskWriteSampleRate,
                       FormatGroupedOneDecimal(Divide(static_cast<double>(stats.DiskWriteRate),
                                                      static_cast<double>(stats.BytesPerSample)),
                                               locale));
}

void StatisticsDisplay::ShowPassFigures() {
    const QLocale locale;
    m_parts.model.SetValueText(StatRow::Total,
                               FormatTwoDecimals(AverageMs(m_parts.stats.TotalTimeSum), locale));
    m_parts.model.SetValueText(StatRow::Overhead,
                               FormatTwoDecimals(m_parts.stats.ProcessingTime, locale));
}

}  // namespace kestrova
