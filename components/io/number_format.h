#pragma once

#include <QLocale>
#include <QString>

#include <cstdint>

namespace kestrova {

/// Number texts shown on screen and handed out as text. The three display formats follow
/// the given locale's decimal and group separators (the user's locale by default) and
/// round the shown value half away from zero (0.125 shows as 0.13, 2.5 as 3); a value
/// that rounds to zero never shows a minus sign. Digits are always ASCII. The other
/// texts use a point whatever the locale, except PlainNumberText for reals.
/// Pure functions, callable from any thread.

/// Format "0.00": at least one digit before the separator, two after, no grouping,
/// "-" when negative (12.346 -> "12.35", 1234.5 -> "1234.50").
QString FormatTwoDecimals(double value, const QLocale& locale = QLocale());

/// Format "##,###.0": thousands grouped, one decimal, no digit before the separator
/// when the whole part is 0 (0 -> ".0", 0.5 -> ".5", 1234.56 -> "1,234.6").
QString FormatGroupedOneDecimal(double value, const QLocale& locale = QLocale());

/// Format "#####,###": a whole number with thousands grouped and no leading zeros; a
/// value that rounds to 0 gives the empty text (1234567 -> "1,234,567").
QString FormatGroupedWhole(double value, const QLocale& locale = QLocale());

/// One leading space in the place of the sign, "-" when negative ("100" -> " 100").
QString SignedNumberText(std::int32_t value);
QString SignedNumberText(std::int64_t value);
/// As above for a single: up to 7 significant digits, no trailing zeros, a point, no
/// zero before the point (0.5 -> " .5", -0.25 -> "-.25", 14 -> " 14").
QString SignedNumberText(float value);

/// The number without a leading space ("0", "-3").
QString PlainNumberText(std::int32_t value);
/// A single with up to 7 significant digits, no trailing zeros, the locale's decimal
/// separator and a zero before it below 1 (0.5 -> "0.5", German "0,5").
QString PlainNumberText(float value, const QLocale& locale = QLocale());

/// "True" or "False".
QString TruthWord(bool value);

/// A single as the settings store keeps it: up to 7 significant digits, no trailing
/// zeros, a point, an exponent only for very large or small values ("0", "0.5",
/// "12.25", "1E+07", "1.5E-06"). The settings reader accepts every text this gives.
QString SingleToText(float value);

}  // namespace kestrova
