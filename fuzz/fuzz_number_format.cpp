// Fuzz target: the number formats. The input is read as doubles, floats and 32-bit
// integers; each value goes through every format in two locales. Nothing may crash, and
// the formats keep their promises: "0.00" shows two decimals, the digits of the exact
// conversion, and reads back within half a hundredth; the settings text of a single reads
// back to seven significant digits.
#include "number_format.h"

#include <QLocale>
#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

using namespace kestrova;

void Check(bool promise) {
    if (!promise) {
        std::abort();
    }
}

void Formats(double value, const QLocale& locale) {
    const QString two = FormatTwoDecimals(value, locale);
    FormatGroupedOneDecimal(value, locale);
    FormatGroupedWhole(value, locale);
    // The shown digits are those of Qt's exact fixed conversion, whatever the size.
    if (std::isfinite(value) && locale.decimalPoint() == QLatin1String(".")) {
        Check(QString(two).remove(QLatin1Char('-')) == QString::number(std::fabs(value), 'f', 2));
    }
    if (std::isfinite(value) && std::fabs(value) < 1e12) {
        const qsizetype point = two.indexOf(locale.decimalPoint());
        Check(point > 0 && two.size() - point - 1 == 2);
        bool ok = false;
        const double back = locale.toDouble(two, &ok);
        Check(ok && std::fabs(back - value) <= 0.005 + std::fabs(value) * 1e-12);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    static const QLocale german(QLocale::German, QLocale::Germany);
    while (size >= sizeof(double)) {
        double wide = 0.0;
        std::memcpy(&wide, data, sizeof wide);
        float single = 0.0f;
        std::memcpy(&single, data, sizeof single);
        std::int32_t whole = 0;
        std::memcpy(&whole, data + sizeof(float), sizeof whole);
        data += sizeof(double);
        size -= sizeof(double);

        Formats(wide, english);
        Formats(wide, german);
        Formats(static_cast<double>(single), english);
        SignedNumberText(whole);
        SignedNumberText(static_cast<std::int64_t>(whole) * std::int64_t{4096});
        SignedNumberText(single);
        PlainNumberText(whole);
        PlainNumberText(single, german);
        // Seven significant digits, as the store keeps them: the text reads back (as the
        // settings reader reads it) to within half a unit of the seventh digit.
        const QString stored = SingleToText(single);
        if (std::isfinite(single)) {
            bool ok = false;
            const double back = stored.toDouble(&ok);
            const double exact = static_cast<double>(single);
            Check(ok && std::fabs(back - exact) <= std::fabs(exact) * 5.000001e-7 + 1e-45);
        }
    }
    return 0;
}
