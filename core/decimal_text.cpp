/*
 * Turns a text into a number in two steps: DecimalToken walks the characters once, refusing
 * whatever the rules do not allow and building a C-form token, and ReadDecimal converts that
 * token.
 */
#include "decimal_text.h"

#include <cmath>

namespace kestrova {

namespace {

bool IsDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

}  // namespace

std::optional<QString> DecimalToken(QStringView text, const DecimalRules& rules) {
    const QStringView body = rules.blanksAround ? text.trimmed() : text;
    QString token;
    token.reserve(body.size());
    qsizetype i = 0;
    // Past the end this gives a null QChar, which is no digit, sign or exponent letter, so the
    // scans stop there by themselves.
    const auto at = [&](qsizetype index) { return index < body.size() ? body[index] : QChar(); };

    if (rules.sign && (at(i) == u'+' || at(i) == u'-')) {
        token += body[i++];
    }
    qsizetype digits = 0;
    for (; IsDigit(at(i)); ++i, ++digits) {
        token += body[i];
    }
    if (rules.fraction && i < body.size() && at(i) == rules.separator) {
        token += u'.';
        for (++i; IsDigit(at(i)); ++i, ++digits) {
            token += body[i];
        }
    }
    // Digits on both sides count together: "5." and ".5" pass, "." and "+" do not.
    if (digits == 0) {
        return std::nullopt;
    }
    if (rules.exponent && (at(i) == u'e' || at(i) == u'E')) {
        token += body[i++];
        if (at(i) == u'+' || at(i) == u'-') {
            token += body[i++];
        }
        qsizetype exponentDigits = 0;
        for (; IsDigit(at(i)); ++i, ++exponentDigits) {
            token += body[i];
        }
        if (exponentDigits == 0) {
            return std::nullopt;
        }
    }
    // Anything left over refuses the whole text, such as "12x", or "1.5" without fractions.
    if (i != body.size()) {
        return std::nullopt;
    }
    return token;
}

std::optional<double> ReadDecimal(QStringView text, const DecimalRules& rules) {
    const std::optional<QString> token = DecimalToken(text, rules);
    if (!token) {
        return std::nullopt;
    }
    bool ok = false;
    const double value = token->toDouble(&ok);
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace kestrova
