#include "properties_text.h"

#include "app_error.h"
#include "decimal_text.h"
#include "number_format.h"
#include "numeric.h"

namespace kestrova {

namespace {

// Sign, digits with an optional fraction, optional exponent, blanks around; the
// separator is the locale's, and a point is no separator where the locale has another.
std::optional<double> ParseFieldNumber(const QString& text, const QLocale& locale) {
    const QString separator = locale.decimalPoint();
    DecimalRules rules{.blanksAround = true};
    rules.separator = separator.size() == 1 ? separator.front() : QChar(u'.');
    return ReadDecimal(text, rules);
}

}  // namespace

QString IntegerFieldText(std::int32_t value) {
    return QString::number(value);
}

QString RealFieldText(float value, const QLocale& locale) {
    return PlainNumberText(value, locale);
}

std::optional<std::int32_t> IntegerFromFieldText(const QString& text, const QLocale& locale) {
    const std::optional<double> value = ParseFieldNumber(text, locale);
    if (!value) {
        return std::nullopt;
    }
    try {
        return ToInt32(*value);
    } catch (const AppError&) {
        return std::nullopt;  // beyond 32 bits
    }
}

std::optional<float> RealFromFieldText(const QString& text, const QLocale& locale) {
    const std::optional<double> value = ParseFieldNumber(text, locale);
    if (!value) {
        return std::nullopt;
    }
    try {
        return ToSingle(*value);
    } catch (const AppError&) {
        return std::nullopt;  // beyond the single range
    }
}

}  // namespace kestrova
