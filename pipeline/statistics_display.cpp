#include "statistics_display.h"

#include "acq_data.h"
#include "app_error.h"
#include "run_model.h"

#include <cmath>
#include <utility>

namespace kestrova {

StatisticsDisplay::StatisticsDisplay(const RunComponents& parts)
    : m_parts(parts), m_numbers(NumberLocale::Of(QLocale())) {}

void StatisticsDisplay::FollowLocale() {
    // The user's locale can change while the program runs; comparing is cheap, looking
    // the separators up again is not.
    const QLocale current;
    if (current != m_numbers.locale) {
        m_numbers = NumberLocale::Of(current);
        m_shown = {};
        m_before = {};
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
    // Back to the figure the row showed before this one (the total that a pass writes
    // twice, before and after its own time is in; an interval wavering across a rounding
    // step): the text kept from then is shown again as it is, without building it anew.
    ShownText& before = m_before[static_cast<std::size_t>(row)];
    if (figure && figure == before.figure) {
        m_parts.model.SetValueText(row, before.text);
        std::swap(shown, before);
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
    before = std::move(shown);
    shown.figure = figure;
    shown.text = m_parts.model.ValueText(row);
}

void StatisticsDisplay::Show(StatRow row, const RunFigures& figures) {
    const RunFigure& figure = figures[static_cast<std::size_t>(row)];
    if (figure.fixedText != nullptr) {
        // Once given, a fixed text is the row's very string: nothing to compare.
        const QString& current = m_parts.model.ValueText(row);
        if (current.constData() != figure.fixedText->constData() ||
            current.size() != figure.fixedText->size()) {
            m_parts.model.SetValueText(row, *figure.fixedText);
        }
        return;
    }
    if (std::isnan(figure.value)) {
        // The figure divides by zero (a SamplingRate of 0, no sample size yet): the row and
        // the rows after it keep their texts.
        throw AppError(QStringLiteral("Division by zero"));
    }
    const Format format = row >= StatRow::TotalData       ? Format::Whole
                          : row >= StatRow::DiskWriteRate ? Format::OneDecimal
                                                          : Format::TwoDecimals;
    Show(row, figure.value, format);
}

void StatisticsDisplay::ShowStatistics() {
    FollowLocale();
    const RunFigures figures = ComputeRunFigures(m_parts.stats, m_parts.data.Settings);
    Show(StatRow::TotalTime, figures);
    Show(StatRow::ConversionTime, figures);
    Show(StatRow::DisplayTime, figures);
    Show(StatRow::AverageBufferInterval, figures);
    Show(StatRow::LastBufferInterval, figures);
    Show(StatRow::ExpectedBufferInterval, figures);
    Show(StatRow::DiskWriteTime, figures);
    if (FlagClear(m_parts.data.Settings.ShowRealTimeResult)) {
        Show(StatRow::TotalTime, figures);
        Show(StatRow::ProcessingTime, figures);
    }
    Show(StatRow::TotalData, figures);
    Show(StatRow::TotalSamples, figures);
    Show(StatRow::DiskWriteRate, figures);
    Show(StatRow::DiskSampleRate, figures);
}

void StatisticsDisplay::WarmUp() {
    FollowLocale();
    const RunFigures figures = ComputeRunFigures(m_parts.stats, m_parts.data.Settings);
    std::int64_t kept = 0;
    for (const RunFigure& figure : figures) {
        // A figure without a number (a division by zero) still warms the formatting.
        const double value = std::isnan(figure.value) ? 0.0 : figure.value;
        for (const NumberText& text : {NumberText::TwoDecimals(value, m_numbers),
                                       NumberText::GroupedOneDecimal(value, m_numbers),
                                       NumberText::GroupedWhole(value, m_numbers)}) {
            kept += text.ToString().size();
        }
        kept += NumberText::ShownFigure(value, 2).value_or(0);
    }
    m_warmUpSink = kept;
}

void StatisticsDisplay::ShowPassFigures() {
    // Follows ShowStatistics in the same pass, which has just looked at the locale.
    const RunFigures figures = ComputeRunFigures(m_parts.stats, m_parts.data.Settings);
    Show(StatRow::TotalTime, figures);
    Show(StatRow::ProcessingTime, figures);
}

}  // namespace kestrova
