/*
 * Turns a double into a display text in two stages: Digits rounds the magnitude to ASCII digits,
 * then Compose adds the sign, the locale's separators and the grouping. Rounding tries integer
 * units first and leaves the values that path declines to Qt's conversion. The text grows in an
 * array inside the object and moves to a QString once it no longer fits. The minus sign depends on
 * the rounded digits too, so -0.001 with two decimals gives "0.00".
 */
#include "number_text.h"

#include <QByteArray>

#include <cmath>
#include <optional>

namespace kestrova {

NumberLocale NumberLocale::Of(const QLocale& locale) {
    return NumberLocale{locale, locale.decimalPoint(), locale.groupSeparator()};
}

class NumberText::Digits {
public:
    Digits(double magnitude, int decimals) {
        if (!Fast(magnitude, decimals)) {
            // Qt's fixed conversion works on the exact binary value and rounds a tie
            // away from zero, which is the rounding we promise.
            m_slow = QString::number(magnitude, 'f', decimals).toLatin1();
            const qsizetype point = m_slow.indexOf('.');
            m_wholeSize = point < 0 ? m_slow.size() : point;
        }
    }

    /// The digits before the point (at least one).
    QLatin1String Whole() const { return All().left(m_wholeSize); }
    /// The digits after the point; empty without decimals.
    QLatin1String Fraction() const {
        const QLatin1String all = All();
        return m_wholeSize < all.size() ? all.mid(m_wholeSize + 1) : QLatin1String();
    }
    bool NonZero() const {
        for (const char c : All()) {
            if (c >= '1' && c <= '9') {
                return true;
            }
        }
        return false;
    }

private:
    // m_slow is filled only when Fast declined, so its emptiness tells which buffer holds the
    // digits.
    QLatin1String All() const {
        return m_slow.isEmpty() ? QLatin1String(m_fast.data() + m_start, kRoom - m_start)
                                : QLatin1String(m_slow);
    }

    // Fills m_fast from its right end: 12.346 with two decimals becomes 1235 units, written as 5,
    // 3, the point, 2, 1, which leaves m_start at 19 and m_wholeSize at 2.
    bool Fast(double magnitude, int decimals) {
        const std::optional<std::uint64_t> rounded = RoundedUnits(magnitude, decimals);
        if (!rounded) {
            return false;
        }
        std::uint64_t units = *rounded;
        // Written from the right: the decimals, the point, then at least one whole digit.
        int at = kRoom;
        for (int i = 0; i < decimals; ++i) {
            m_fast[static_cast<std::size_t>(--at)] = static_cast<char>('0' + units % 10);
            units /= 10;
        }
        if (decimals > 0) {
            m_fast[static_cast<std::size_t>(--at)] = '.';
        }
        const int wholeEnd = at;
        // Runs at least once, so 5 units with two decimals still get a zero before the point:
        // "0.05".
        do {
            m_fast[static_cast<std::size_t>(--at)] = static_cast<char>('0' + units % 10);
            units /= 10;
        } while (units != 0);
        m_start = at;
        m_wholeSize = wholeEnd - at;
        return true;
    }

    // The fast path yields at most 10^15 units, 16 digits, so 17 characters with the point fit.
    static constexpr int kRoom = 24;
    std::array<char, kRoom> m_fast{};
    int m_start = kRoom;
    qsizetype m_wholeSize = 0;
    QByteArray m_slow;
};

NumberText NumberText::TwoDecimals(double value, const NumberLocale& numbers) {
    return Compose(value, Digits(std::fabs(value), 2), numbers, false, false);
}

NumberText NumberText::GroupedOneDecimal(double value, const NumberLocale& numbers) {
    return Compose(value, Digits(std::fabs(value), 1), numbers, true, true);
}

NumberText NumberText::GroupedWhole(double value, const NumberLocale& numbers) {
    // Must come before the zero test: the text for infinity or NaN has no digit 1 to 9 and would
    // come out empty. Compose ignores the digits passed here.
    if (!std::isfinite(value)) {
        return Compose(value, Digits(0.0, 0), numbers, true, false);
    }
    const Digits digits(std::fabs(value), 0);
    if (!digits.NonZero()) {
        return NumberText();
    }
    return Compose(value, digits, numbers, true, false);
}

NumberText NumberText::Compose(double value, const Digits& digits, const NumberLocale& numbers,
                               bool grouped, bool dropLoneZero) {
    NumberText text;
    if (!std::isfinite(value)) {
        text.Append(numbers.locale.toString(value));
        return text;
    }
    // The minus sign goes only in front of a shown value other than zero.
    if (value < 0.0 && digits.NonZero()) {
        text.Append(QLatin1Char('-'));
    }
    const QLatin1String whole = digits.Whole();
    // Tests the rounded digits: 0.5 loses its zero and gives ".5", while 0.96 rounds to "1.0" and
    // keeps its one.
    if (!(dropLoneZero && whole == QLatin1String("0"))) {
        if (grouped) {
            text.AppendGrouped(whole, numbers.groupSeparator);
        } else {
            text.Append(whole);
        }
    }
    const QLatin1String fraction = digits.Fraction();
    if (!fraction.isEmpty()) {
        text.Append(numbers.decimalPoint);
        text.Append(fraction);
    }
    return text;
}

QStringView NumberText::View() const {
    return m_isLong ? QStringView(m_long) : QStringView(m_chars.data(), m_size);
}

QString NumberText::ToString() const {
    return m_isLong ? m_long : QString(m_chars.data(), m_size);
}

void NumberText::Append(QChar c) {
    if (!m_isLong && m_size < kRoom) {
        m_chars[static_cast<std::size_t>(m_size++)] = c;
        return;
    }
    // Moves the first 48 characters over once; m_isLong then stays set, so later characters keep
    // their order in m_long.
    if (!m_isLong) {
        m_long = QString(m_chars.data(), m_size);
        m_isLong = true;
    }
    m_long += c;
}

void NumberText::Append(QStringView text) {
    for (const QChar c : text) {
        Append(c);
    }
}

void NumberText::Append(QLatin1String digits) {
    for (const char c : digits) {
        Append(QLatin1Char(c));
    }
}

// Inserts the group separator every three digits, counted from the right.
void NumberText::AppendGrouped(QLatin1String whole, QStringView separator) {
    for (qsizetype i = 0; i < whole.size(); ++i) {
        // 1234567 gets separators before its second and fifth digits, where 6 and 3 remain; the
        // test on i keeps 123456 from starting with one.
        if (i > 0 && (whole.size() - i) % 3 == 0) {
            Append(separator);
        }
        Append(QLatin1Char(whole.at(i)));
    }
}

}  // namespace kestrova
