#include "properties_text.h"

#include "app_error.h"
#include "number_format.h"
#include "numeric.h"

#include <QRegularExpression>

#include <cmath>

namespace kestrova {

namespace {

// Sign, digits with an optional fraction, optional exponent; written with a point once
// the locale's separator has been put in its place. No grouping, no "inf" or "nan".
std::optional<double> ParseFieldNumber(const QString& text, const QLocale& locale) {
    static const QRegularExpression kNumber(
        QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    QString trimmed = text.trimmed();
    const QString separator = locale.decimalPoint();
    if (separator != QLatin1String(".")) {
        if (trimmed.contains(QLatin1Char('.'))) {
            return std::nullopt;  // a point is no separator in this locale
        }
        trimmed.replace(separator, QStringLiteral("."));
    }
    if (!kNumber.match(trimmed).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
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
