#pragma once

#include "number_text.h"
#include "run_components.h"
#include "run_figures.h"
#include "stat_rows.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace kestrova {

/// Turns the run's figures (ComputeRunFigures) into the twelve value texts of the
/// statistics panel (stage averages and intervals in ms, disk figures in kB, kB/s, ks and
/// ks/s), in the user's locale, through the run's model. Owned by the BufferPipeline;
/// user-interface thread only. A row whose figure rounds as it did last time is left alone;
/// a row going back to the figure it showed before that takes the text kept from then;
/// otherwise its text is built in place and copied into the model only when it changed, so a
/// pass whose figures keep their shown texts, or go back and forth between two, allocates
/// nothing here.
class StatisticsDisplay {
public:
    explicit StatisticsDisplay(const RunComponents& parts);

    /// Writes every row but, with live texts on, "Processing time:", which the pass keeps.
    /// Raises on failure, leaving the rows after the failing one as they were.
    void ShowStatistics();

    /// The two rows the pass refreshes once its own time is in: the average total time
    /// and the processing time, in the locale the ShowStatistics before it looked up.
    void ShowPassFigures();

    /// Builds every row's text from the current figures once, as a pass would, and throws
    /// the texts away: the model and the rows' memory stay as they are. What the first
    /// pass of a run would otherwise pay for its first formatting is paid here.
    void WarmUp();

private:
    /// Looks the user's locale's separators up again when the locale changed (which
    /// also forgets what the rows were given).
    void FollowLocale();
    /// The display formats the rows use, numbered by their decimals: "#####,###",
    /// "##,###.0", "0.00".
    enum class Format { Whole = 0, OneDecimal = 1, TwoDecimals = 2 };
    /// Shows the row's figure: its fixed text, or its number in the row's format. A figure
    /// without a number or a text (a division by zero) raises.
    void Show(StatRow row, const RunFigures& figures);
    /// Shows the value in the row unless the row already shows its text.
    void Show(StatRow row, double value, Format format);

    /// What a row was last given: the figure (when the fast rounding knew it) and the
    /// row's text right after, kept so that its buffer cannot be reused for another text.
    struct ShownText {
        std::optional<std::int64_t> figure;
        QString text;
    };

    RunComponents m_parts;
    NumberLocale m_numbers;
    std::array<ShownText, kStatRowCount> m_shown;
    /// What each row was given before that: a row going back to it takes the kept text.
    std::array<ShownText, kStatRowCount> m_before;
    /// What the warm-up built, kept so that building it is not optimised away.
    std::int64_t m_warmUpSink = 0;
};

}  // namespace kestrova
