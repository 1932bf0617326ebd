#pragma once

#include <QLatin1String>
#include <QLocale>
#include <QString>
#include <QStringView>

#include <array>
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
    /// text in the same locale. None when only the exact conversion can tell.
    static std::optional<std::int64_t> ShownFigure(double value, int decimals);

    QStringView View() const;
    QString ToString() const;

private:
    /// The magnitude rounded to a number of decimals, as ASCII digits with a point.
    class Digits;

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
