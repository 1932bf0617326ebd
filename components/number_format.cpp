#include "number_format.h"

#include <cmath>

namespace kestrova {

namespace {

// Inserts the group separator every three digits, counted from the right.
QString GroupThousands(const QString& digits, const QString& separator) {
    QString grouped;
    grouped.reserve(digits.size() + digits.size() / 3 * separator.size());
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            grouped += separator;
        }
        grouped += digits.at(i);
    }
    return grouped;
}

// The magnitude rounded to `decimals` places as ASCII digits with a point. Qt's fixed
// conversion works on the exact binary value and rounds a tie away from zero, which is
// the display rounding we promise.
QString FixedMagnitude(double value, int decimals) {
    return QString::number(std::fabs(value), 'f', decimals);
}

bool HasNonZeroDigit(const QString& digits) {
    for (const QChar c : digits) {
        if (c >= QLatin1Char('1') && c <= QLatin1Char('9')) {
            return true;
        }
    }
    return false;
}

// The minus sign goes only in front of a shown value other than zero.
QString WithSign(double value, const QString& magnitudeText, const QString& digits) {
    return value < 0.0 && HasNonZeroDigit(digits) ? QLatin1Char('-') + magnitudeText
                                                  : magnitudeText;
}

}  // namespace

QString FormatTwoDecimals(double value, const QLocale& locale) {
    if (!std::isfinite(value)) {
        return locale.toString(value);
    }
    const QString digits = FixedMagnitude(value, 2);
    QString text = digits;
    text.replace(QLatin1Char('.'), locale.decimalPoint());
    return WithSign(value, text, digits);
}

QString FormatGroupedOneDecimal(double value, const QLocale& locale) {
    if (!std::isfinite(value)) {
        return locale.toString(value);
    }
    const QString digits = FixedMagnitude(value, 1);
    const qsizetype point = digits.indexOf(QLatin1Char('.'));
    const QString whole = digits.left(point);
    QString text =
        whole == QLatin1String("0") ? QString() : GroupThousands(whole, locale.groupSeparator());
    text += locale.decimalPoint() + digits.mid(point + 1);
    return WithSign(value, text, digits);
}

QString FormatGroupedWhole(double value, const QLocale& locale) {
    if (!std::isfinite(value)) {
        return locale.toString(value);
    }
    const QString digits = FixedMagnitude(value, 0);
    if (!HasNonZeroDigit(digits)) {
        return QString();
    }
    return WithSign(value, GroupThousands(digits, locale.groupSeparator()), digits);
}

QString SignedNumberText(std::int32_t value) {
    return SignedNumberText(static_cast<std::int64_t>(value));
}

QString SignedNumberText(std::int64_t value) {
    const QString digits = QString::number(value);
    return value < 0 ? digits : QLatin1Char(' ') + digits;
}

QString SignedNumberText(float value) {
    QString text = SingleToText(value);
    QString sign = QStringLiteral(" ");
    if (text.startsWith(QLatin1Char('-'))) {
        sign = QStringLiteral("-");
        text.remove(0, 1);
    }
    if (text.startsWith(QLatin1String("0."))) {
        text.remove(0, 1);
    }
    return sign + text;
}

QString PlainNumberText(std::int32_t value) {
    return QString::number(value);
}

QString PlainNumberText(float value, const QLocale& locale) {
    QString text = SingleToText(value);
    text.replace(QLatin1Char('.'), locale.decimalPoint());
    return text;
}

QString TruthWord(bool value) {
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

QString SingleToText(float value) {
    if (value == 0.0f) {
        return QStringLiteral("0");  // whatever the sign of the zero
    }
    // 'g' with 7 digits drops trailing zeros and switches to an exponent below 1E-04 and
    // from 1E+07 on; the single's value is exact in double, so no second rounding.
    QString text = QString::number(static_cast<double>(value), 'g', 7);
    text.replace(QLatin1Char('e'), QLatin1Char('E'));
    return text;
}

}  // namespace kestrova
