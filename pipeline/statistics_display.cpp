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

void StatisticsDisplay::FollowLocale() {
    // The user's locale can change while the program runs; comparing is cheap, looking
    // the separators up again is not.
    const QLocale current;
    if (current != m_numbers.locale) {
        m_numbers = NumberLocale::Of(current);
        m_shown = {};
    }
}

void StatisticsDisplay::Show(StatRow row, double value, Format format) {
    ShownText& shown = m_shown[static_cast<std::size_t>(row)];
    const QString& current = m_parts.model.ValueText(row);
    const int decimals = static_cast<int>(format);
    const std::optional<std::int64_t> figure = NumberText::ShownFigure(value, decimals);
    // The same figure as last time and the row still holding the very text written then
    // (the kept copy pins its buffer, so an equal address means the same text): nothing
    // to build.
    if (figure && figure == shown.figure && current.constData() == shown.text.constData() &&
        current.size() == shown.text.size()) {
        return;
    }
    const NumberText text =
        format == Format::TwoDecimals  ? NumberText::TwoDecimals(value, m_numbers)
        : format == Format::OneDecimal ? NumberText::GroupedOneDecimal(value, m_numbers)
                                       : NumberText::GroupedWhole(value, m_numbers);
    // Only a changed text is copied into the model.
    if (QStringView(current) != text.View()) {
        m_parts.model.SetValueText(row, text.ToString());
    }
    shown.figure = figure;
    shown.text = m_parts.model.ValueText(row);
}

void StatisticsDisplay::ShowStatistics() {
    const AppSettings& settings = m_parts.data.Settings;
    const RunStatistics& stats = m_parts.stats;
    RunModel& model = m_parts.model;
    FollowLocale();

    Show(StatRow::TotalTime, AverageMs(stats.TotalTimeSum));
    Show(StatRow::ConversionTime, AverageMs(stats.ConversionTimeSum));
    Show(StatRow::DisplayTime, AverageMs(stats.DisplayTimeSum));
    Show(StatRow::AverageBufferInterval, stats.AvgBufferInterval);
    Show(StatRow::LastBufferInterval, stats.LastBufferInterval);
    if (FlagNotClear(settings.DisableDataAcquisition)) {
        model.SetValueText(StatRow::ExpectedBufferInterval, QStringLiteral("n/a"));
    } else {
        const double expectedMs = Divide(static_cast<double>(settings.SampleNumber),
                                         static_cast<double>(settings.SamplingRate)) *
                                  1000.0;
        Show(StatRow::ExpectedBufferInterval, expectedMs);
    }
    if (FlagNotClear(settings.DisableDiskStream)) {
        model.SetValueText(StatRow::DiskWriteTime, QStringLiteral("0.00"));
    } else {
        Show(StatRow::DiskWriteTime, AverageMs(stats.DiskWriteTimeSum));
    }
    if (FlagClear(settings.ShowRealTimeResult)) {
        Show(StatRow::TotalTime, AverageMs(stats.TotalTimeSum));
        Show(StatRow::ProcessingTime, stats.ProcessingTime);
    }

    if (FlagNotClear(settings.DisableDiskStream)) {
        const QString idle = QStringLiteral("0.0");
        model.SetValueText(StatRow::TotalData, idle);
        model.SetValueText(StatRow::TotalSamples, idle);
        model.SetValueText(StatRow::DiskWriteRate, idle);
        model.SetValueText(StatRow::DiskSampleRate, idle);
        return;
    }
    Show(StatRow::TotalData, stats.TotalDataKB, Format::Whole);
    Show(StatRow::TotalSamples, IntDivide(stats.TotalDataKB, stats.BytesPerSample), Format::Whole);
    Show(StatRow::DiskWriteRate, stats.DiskWriteRate, Format::OneDecimal);
    Show(
        StatRow::DiskSampleRate,
        Divide(static_cast<double>(stats.DiskWriteRate), static_cast<double>(stats.BytesPerSample)),
        Format::OneDecimal);
}

void StatisticsDisplay::ShowPassFigures() {
    // Follows ShowStatistics in the same pass, which has just looked at the locale.
    Show(StatRow::TotalTime, AverageMs(m_parts.stats.TotalTimeSum));
    Show(StatRow::ProcessingTime, m_parts.stats.ProcessingTime);
}

}  // namespace kestrova
