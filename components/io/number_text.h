#pragma once

#include <QLatin1String>
#include <QLocale>
#include <QString>
#include <QStringView>

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

namespace kestrova {

/// What the display formats take from a locale, looked up once: the decimal point and
/// the group separator are built as new strings on every lookup, which a caller that
/// formats in every pass should not pay each time.
struct NumberLocale {
    static NumberLocale Of(const QLocale& locale);

    QLocale locale;
    QString decimalPoint;
    QString groupSeparator;
};

/// One text of a display format ("0.00", "##,###.0", "#####,###"), built in place so
/// that a caller can compare it with the text already shown and allocate only when it
/// changed. Rounding is that of the shown value: half away from zero on the exact binary
/// value; a value that rounds to zero shows no minus sign. The rare value whose rounding
/// the fast path cannot decide (within a hair of a tie, or beyond 15 digits) takes Qt's
/// exact conversion instead; a text too long for the room inside (only such huge values)
/// is kept in a string of its own.
class NumberText {
public:
    /// Format "0.00": at least one digit before the separator, two after, no grouping.
    static NumberText TwoDecimals(double value, const NumberLocale& numbers);
    /// Format "##,###.0": thousands grouped, one decimal, no digit before the separator
    /// when the whole part is 0.
    static NumberText GroupedOneDecimal(double value, const NumberLocale& numbers);
    /// Format "#####,###": a whole number with thousands grouped; zero gives "".
    static NumberText GroupedWhole(double value, const NumberLocale& numbers);

    /// The figure a display text of `decimals` decimals (0 to 2) shows, as a signed
    /// number of units of its last decimal: two values with the same figure show the same
    /// text in the same locale. None when only the exact conversion can tell. Inline: the
    /// live texts ask it for every row in every pass, and an optional handed back from
    /// another unit goes through memory.
    static std::optional<std::int64_t> ShownFigure(double value, int decimals) {
        const std::optional<std::uint64_t> units = RoundedUnits(std::fabs(value), decimals);
        if (!units) {
            return std::nullopt;
        }
        const auto figure = static_cast<std::int64_t>(*units);
        return value < 0.0 ? -figure : figure;
    }

    QStringView View() const;
    QString ToString() const;

private:
    /// The magnitude rounded to a number of decimals, as ASCII digits with a point.
    class Digits;

    // Scales to whole units of the last decimal and rounds there. The product carries at
    // most half a unit in the last place of error, so its fraction decides the rounding
    // except within that error of one half: those values (and those beyond 15 digits) get
    // no answer here and go the exact way.
    static std::optional<std::uint64_t> RoundedUnits(double magnitude, int decimals) {
        if (decimals < 0 || decimals > 2) {
            return std::nullopt;
        }
        const double scale = decimals == 0 ? 1.0 : decimals == 1 ? 10.0 : 100.0;
        const double scaled = magnitude * scale;
        if (!(scaled < 1e15)) {
            return std::nullopt;
        }
        const double whole = std::floor(scaled);
        const double fraction = scaled - whole;
        if (std::fabs(fraction - 0.5) <= scaled * 4e-16 + 1e-9) {
            return std::nullopt;
        }
        return static_cast<std::uint64_t>(whole) + (fraction > 0.5 ? 1 : 0);
    }

    NumberText() = default;
    static NumberText Compose(double value, const Digits& digits, const NumberLocale& numbers,
                              bool grouped, bool dropLoneZero);
    void Append(QChar c);
    void Append(QStringView text);
    void Append(QLatin1String digits);
    void AppendGrouped(QLatin1String whole, QStringView separator);

    static constexpr int kRoom = 48;
    std::array<QChar, kRoom> m_chars{};
    int m_size = 0;
    /// Used instead of m_chars once the text outgrows them.
    QString m_long;
    bool m_isLong = false;
};

}  // namespace kestrova
