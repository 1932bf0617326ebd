#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

#include <optional>

namespace kestrova {

/// What a reader of decimal texts accepts. The readers differ on purpose: the settings
/// file takes a sign, a fraction and an exponent and rounds into a whole setting; the
/// runner's command line refuses a fraction for a whole setting and blanks anywhere;
/// the properties dialog reads the user's decimal separator. Digits are ASCII; there is
/// never grouping, hexadecimal, "inf" or "nan".
struct DecimalRules {
    bool blanksAround = false;  ///< surrounding blanks are dropped
    bool sign = true;           ///< a leading "+" or "-"
    bool fraction = true;       ///< a separator with digits on either side or both
    bool exponent = true;       ///< "e" or "E", an optional sign and digits
    QChar separator = u'.';     ///< the decimal separator
};

/// The settings file: blanks, sign, fraction, exponent, a point whatever the locale.
inline constexpr DecimalRules kStoreDecimal{.blanksAround = true};
/// The runner's whole-number keys: digits with an optional sign, nothing else.
inline constexpr DecimalRules kCommandLineWhole{.fraction = false, .exponent = false};
/// The runner's real keys: sign, fraction and exponent, no blanks.
inline constexpr DecimalRules kCommandLineReal{};

/// The text as a decimal number in C form (a point, blanks dropped), or nothing when
/// the rules refuse it. Pure; callable from any thread.
std::optional<QString> DecimalToken(QStringView text, const DecimalRules& rules);

/// The token's value; nothing when refused or not finite (beyond the double range).
std::optional<double> ReadDecimal(QStringView text, const DecimalRules& rules);

}  // namespace kestrova
