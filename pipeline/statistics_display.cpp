#include "statistics_display.h"

#include "acq_data.h"
#include "numeric.h"
#include "run_model.h"
#include "run_statistics.h"

namespace kestrova {

StatisticsDisplay::StatisticsDisplay(const RunComponents& parts)
    : m_parts(parts), m_numbers(NumberLocale::Of(QLocale())) {}

double StatisticsDisplay::AverageMs(double sumSeconds) const {
    const std::int64_t buffers = m_parts.stats.BufferCount;
    return buffers == 0 ? 0.0 : sumSeconds / static_cast<double>(buffers) * 1000.0;
}

const NumberLocale& StatisticsDisplay::Numbers() {
    // The user's locale can change while the program runs; comparing is cheap, looking
    // the separators up again is not.
    const QLocale current;
    if (current != m_numbers.locale) {
        m_numbers = NumberLocale::Of(current);
    }
    return m_numbers;
}

void StatisticsDisplay::Show(StatRow row, const NumberText& text) {
    // Most figures keep their shown text from one buffer to the next: only a changed
    // text is copied into the model.
    if (QStringView(m_parts.model.ValueText(row)) != text.View()) {
        m_parts.model.SetValueText(row, text.ToString());
    }
}

void StatisticsDisplay::ShowStatistics() {
    const AppSettings& settings = m_parts.data.Settings;
    const RunStatistics& stats = m_parts.stats;
    RunModel& model = m_parts.model;
    const NumberLocale& numbers = Numbers();
    const auto twoDecimals = [&numbers](double value) {
        return NumberText::TwoDecimals(value, numbers);
    };

    Show(StatRow::TotalTime, twoDecimals(AverageMs(stats.TotalTimeSum)));
    Show(StatRow::ConversionTime, twoDecimals(AverageMs(stats.ConversionTimeSum)));
    Show(StatRow::DisplayTime, twoDecimals(AverageMs(stats.DisplayTimeSum)));
    Show(StatRow::AverageBufferInterval, twoDecimals(stats.AvgBufferInterval));
    Show(StatRow::LastBufferInterval, twoDecimals(stats.LastBufferInterval));
    if (settings.DisableDataAcquisition != 0) {
        model.SetValueText(StatRow::ExpectedBufferInterval, QStringLiteral("n/a"));
    } else {
        const double expectedMs = Divide(static_cast<double>(settings.SampleNumber),
                                         static_cast<double>(settings.SamplingRate)) *
                                  1000.0;
        Show(StatRow::ExpectedBufferInterval, twoDecimals(expectedMs));
    }
    if (settings.DisableDiskStream != 0) {
        model.SetValueText(StatRow::DiskWriteTime, QStringLiteral("0.00"));
    } else {
        Show(StatRow::DiskWriteTime, twoDecimals(AverageMs(stats.DiskWriteTimeSum)));
    }
    if (settings.ShowRealTimeResult == 0) {
        Show(StatRow::TotalTime, twoDecimals(AverageMs(stats.TotalTimeSum)));
        Show(StatRow::ProcessingTime, twoDecimals(stats.ProcessingTime));
    }

    if (settings.DisableDiskStream != 0) {
        const QString idle = QStringLiteral("0.0");
        model.SetValueText(StatRow::TotalData, idle);
        model.SetValueText(StatRow::TotalSamples, idle);
        model.SetValueText(StatRow::DiskWriteRate, idle);
        model.SetValueText(StatRow::DiskSampleRate, idle);
        return;
    }
    Show(StatRow::TotalData, NumberText::GroupedWhole(stats.TotalDataKB, numbers));
    Show(StatRow::TotalSamples,
         NumberText::GroupedWhole(IntDivide(stats.TotalDataKB, stats.BytesPerSample), numbers));
    Show(StatRow::DiskWriteRate, NumberText::GroupedOneDecimal(stats.DiskWriteRate, numbers));
    Show(StatRow::DiskSampleRate,
         NumberText::GroupedOneDecimal(Divide(static_cast<double>(stats.DiskWriteRate),
                                              static_cast<double>(stats.BytesPerSample)),
                                       numbers));
}

void StatisticsDisplay::ShowPassFigures() {
    // Follows ShowStatistics in the same pass, which has just looked at the locale.
    const NumberLocale& numbers = m_numbers;
    Show(StatRow::TotalTime,
         NumberText::TwoDecimals(AverageMs(m_parts.stats.TotalTimeSum), numbers));
    Show(StatRow::ProcessingTime, NumberText::TwoDecimals(m_parts.stats.ProcessingTime, numbers));
}

}  // namespace kestrova
