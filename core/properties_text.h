#pragma once

#include <QLocale>
#include <QString>

#include <cstdint>
#include <optional>

namespace kestrova {

/// The texts of the properties dialog's number fields, both ways. Reals show and read
/// with the locale's decimal separator (the same one both ways); integers are plain
/// digits. Reading allows surrounding blanks and an exponent; a text that is not a number
/// (an empty one included) or lies outside the field's range gives nothing, and the
/// caller then keeps the field as it was. Pure functions.

/// "12", "-5".
QString IntegerFieldText(std::int32_t value);
/// At most seven significant digits, no trailing zeros ("4", "2.5", German "2,5").
QString RealFieldText(float value, const QLocale& locale);

/// A fraction rounds to the nearest integer, ties to even (12.5 -> 12, 13.5 -> 14).
std::optional<std::int32_t> IntegerFromFieldText(const QString& text, const QLocale& locale);
/// Rounded to single precision; beyond the single range gives nothing.
std::optional<float> RealFromFieldText(const QString& text, const QLocale& locale);

}  // namespace kestrova
