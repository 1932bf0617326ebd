#include "number_format.h"

#include "number_text.h"

namespace kestrova {

QString FormatTwoDecimals(double value, const QLocale& locale) {
    return NumberText::TwoDecimals(value, NumberLocale::Of(locale)).ToString();
}

QString FormatGroupedOneDecimal(double value, const QLocale& locale) {
    return NumberText::GroupedOneDecimal(value, NumberLocale::Of(locale)).ToString();
}

QString FormatGroupedWhole(double value, const QLocale& locale) {
    return NumberText::GroupedWhole(value, NumberLocale::Of(locale)).ToString();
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
