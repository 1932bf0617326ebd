/*
 * Checks the texts that the number formatters produce, against literal expectations and against
 * Qt's own conversion. A table feeds one test, which picks the formatter from the row's kind,
 * narrows the value where that kind takes a float or an integer, and compares the texts. A second
 * test takes its expectations from QString::number over 82,000 values and their negatives, to
 * cover rounding that written rows cannot. The default QLocale belongs to the whole process; a
 * test that changes it sets it back to C before comparing, because a failed QCOMPARE leaves the
 * function at once.
 */
#include "number_format.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <cmath>
#include <cstdint>

using namespace kestrova;

class TestNumberFormat : public QObject {
    Q_OBJECT

private slots:
    // kind: which text; value is cast to the kind's type (float for the 7-digit texts,
    // integers for the "-int" kinds). The German rows show that the display formats take
    // both separators from the locale while the signed text keeps its point.
    void texts_data() {
        // QTest checks the type of every streamed value against its column, so the value column
        // needs 0.0 and not 0. QFETCH later asks for the same names and types.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        const QLocale c = QLocale::c();
        const QLocale de(QLocale::German, QLocale::Germany);

        QTest::newRow("0.00 zero") << "0.00" << c << 0.0 << "0.00";
        QTest::newRow("0.00 rounds 12.346") << "0.00" << c << 12.346 << "12.35";
        // 0.125 is one eighth and exact in binary, so this is a true tie. Rounding half to even
        // would give 0.12; 0.13 pins rounding away from zero.
        QTest::newRow("0.00 tie away from zero") << "0.00" << c << 0.125 << "0.13";
        QTest::newRow("0.00 negative tie") << "0.00" << c << -0.125 << "-0.13";
        QTest::newRow("0.00 no grouping") << "0.00" << c << 1234.5 << "1234.50";
        QTest::newRow("0.00 negative") << "0.00" << c << -1.5 << "-1.50";
        // The sign follows the shown digits, not the value: -0.001 rounds to 0.00 and loses its
        // minus.
        QTest::newRow("0.00 no minus on a shown zero") << "0.00" << c << -0.001 << "0.00";
        QTest::newRow("0.00 German") << "0.00" << de << 1234.5 << "1234,50";
        // Decimal ties that are not ties in binary round as their exact value does.
        QTest::newRow("0.00 1.005 lies below its tie") << "0.00" << c << 1.005 << "1.00";
        QTest::newRow("0.00 2.675 lies below its tie") << "0.00" << c << 2.675 << "2.67";
        // 1.375 is eleven eighths, exact in binary. Half-to-even would give 1.38 as well, so it is
        // the 0.125 rows that tell the two rules apart.
        QTest::newRow("0.00 1.375 is a tie") << "0.00" << c << 1.375 << "1.38";
        // 1e20 is exact in a double, so these zeros are its real digits. It is also past the range
        // of a 64-bit integer, so a formatter cannot go through one.
        QTest::newRow("0.00 beyond fifteen digits")
            << "0.00" << c << 1e20 << "100000000000000000000.00";
        QTest::newRow("0.00 infinity") << "0.00" << c << qInf() << "inf";

        // This format has no digit reserved before the separator, so a whole part of zero
        // disappears and the text starts with the separator.
        QTest::newRow("##,###.0 zero") << "##,###.0" << c << 0.0 << ".0";
        QTest::newRow("##,###.0 half") << "##,###.0" << c << 0.5 << ".5";
        QTest::newRow("##,###.0 below a twentieth") << "##,###.0" << c << 0.04 << ".0";
        // Whether a whole digit is shown must be decided after rounding: 0.96 becomes 1.0, while a
        // decision on the unrounded value would drop the 1.
        QTest::newRow("##,###.0 carries to one") << "##,###.0" << c << 0.96 << "1.0";
        QTest::newRow("##,###.0 1234") << "##,###.0" << c << 1234.0 << "1,234.0";
        QTest::newRow("##,###.0 1234.56") << "##,###.0" << c << 1234.56 << "1,234.6";
        // Grouping also follows rounding: 999.96 has three whole digits, but its text has four and
        // needs a comma.
        QTest::newRow("##,###.0 carry makes a group") << "##,###.0" << c << 999.96 << "1,000.0";
        // .25 is an exact tie at one decimal; half-to-even would end in .2.
        QTest::newRow("##,###.0 millions") << "##,###.0" << c << 1234567.25 << "1,234,567.3";
        QTest::newRow("##,###.0 negative") << "##,###.0" << c << -1234.5 << "-1,234.5";
        QTest::newRow("##,###.0 negative fraction") << "##,###.0" << c << -0.5 << "-.5";
        QTest::newRow("##,###.0 German") << "##,###.0" << de << 1234.0 << "1.234,0";
        QTest::newRow("##,###.0 German half") << "##,###.0" << de << 0.5 << ",5";

        // With no reserved digit at all, zero has nothing to show and the text is empty.
        QTest::newRow("#####,### zero is empty") << "#####,###" << c << 0.0 << "";
        QTest::newRow("#####,### rounds to zero") << "#####,###" << c << 0.4 << "";
        QTest::newRow("#####,### tie away") << "#####,###" << c << 2.5 << "3";
        QTest::newRow("#####,### 999") << "#####,###" << c << 999.0 << "999";
        QTest::newRow("#####,### 1000") << "#####,###" << c << 1000.0 << "1,000";
        QTest::newRow("#####,### 3001") << "#####,###" << c << 3001.0 << "3,001";
        QTest::newRow("#####,### 1234567") << "#####,###" << c << 1234567.0 << "1,234,567";
        QTest::newRow("#####,### negative") << "#####,###" << c << -1234.0 << "-1,234";
        QTest::newRow("#####,### German") << "#####,###" << de << 1234567.0 << "1.234.567";
        // 1e50 has no exact double, so the expected digits are those of the nearest one, written
        // out in full: 51 digits and 16 commas, 67 characters.
        QTest::newRow("#####,### longer than the room inside")
            << "#####,###" << c << 1e50
            << "100,000,000,000,000,007,629,769,841,091,887,003,294,964,970,946,560";

        // A number that is not negative gets a space where the minus would stand, and a fraction
        // below one has no leading zero.
        QTest::newRow("signed .5") << "signed" << c << 0.5 << " .5";
        QTest::newRow("signed -.25") << "signed" << c << -0.25 << "-.25";
        QTest::newRow("signed 12.5") << "signed" << c << 12.5 << " 12.5";
        QTest::newRow("signed whole 14") << "signed" << c << 14.0 << " 14";
        QTest::newRow("signed zero") << "signed" << c << 0.0 << " 0";
        // Negative zero compares equal to zero, so it takes the space; a test of the sign bit
        // would give a minus.
        QTest::newRow("signed negative zero") << "signed" << c << -0.0 << " 0";
        QTest::newRow("signed seven digits") << "signed" << c << 1.0 / 3.0 << " .3333333";
        // 1e7 needs eight digits, one more than a single shows, so the text changes to exponent
        // form with a two-digit exponent.
        QTest::newRow("signed large") << "signed" << c << 1e7 << " 1E+07";
        QTest::newRow("signed keeps point in German") << "signed" << de << 12.5 << " 12.5";
        QTest::newRow("signed-int 100") << "signed-int" << c << 100.0 << " 100";
        QTest::newRow("signed-int 0") << "signed-int" << c << 0.0 << " 0";
        QTest::newRow("signed-int -1") << "signed-int" << c << -1.0 << "-1";
        // 5e9 is beyond 2147483647, so this row needs the 64-bit overload.
        QTest::newRow("signed-int64 beyond 32 bits") << "signed-int64" << c << 5e9 << " 5000000000";

        // Unlike the signed text, the plain one keeps the zero before the separator and has no
        // leading space.
        QTest::newRow("plain .5") << "plain" << c << 0.5 << "0.5";
        QTest::newRow("plain German") << "plain" << de << 0.5 << "0,5";
        QTest::newRow("plain whole has no separator") << "plain" << de << 3.0 << "3";
        QTest::newRow("plain no grouping") << "plain" << de << 1234.25 << "1234,25";
        QTest::newRow("plain-int 0") << "plain-int" << c << 0.0 << "0";
        QTest::newRow("plain-int -3") << "plain-int" << c << -3.0 << "-3";

        QTest::newRow("store zero") << "store" << c << 0.0 << "0";
        QTest::newRow("store negative zero") << "store" << c << -0.0 << "0";
        QTest::newRow("store half") << "store" << c << 0.5 << "0.5";
        QTest::newRow("store 12.25") << "store" << c << 12.25 << "12.25";
        QTest::newRow("store -1") << "store" << c << -1.0 << "-1";
        // The float nearest 0.1 is about 0.10000000149. Seven significant digits cut that tail
        // off; printing the float widened to double would show it.
        QTest::newRow("store 0.1 without float noise") << "store" << c << 0.1 << "0.1";
        QTest::newRow("store seven digits") << "store" << c << 1234567.0 << "1234567";
        // 12345678 is below 2 to the 24th, so the float holds it exactly. It is the text that
        // rounds, to the seven digits 1.234568.
        QTest::newRow("store eighth digit rounds") << "store" << c << 12345678.0 << "1.234568E+07";
        QTest::newRow("store small") << "store" << c << 1.5e-6 << "1.5E-06";
    }
    void texts() {
        QFETCH(QString, kind);
        QFETCH(QLocale, locale);
        QFETCH(double, value);
        QFETCH(QString, expected);
        const float single = static_cast<float>(value);
        QString actual;
        if (kind == "0.00") {
            actual = FormatTwoDecimals(value, locale);
        } else if (kind == "##,###.0") {
            actual = FormatGroupedOneDecimal(value, locale);
        } else if (kind == "#####,###") {
            actual = FormatGroupedWhole(value, locale);
        } else if (kind == "signed") {
            // The signed text ignores the locale; the row's locale is set as the default
            // to show that nothing reads it behind our back.
            QLocale::setDefault(locale);
            actual = SignedNumberText(single);
            QLocale::setDefault(QLocale::c());
        } else if (kind == "signed-int") {
            actual = SignedNumberText(static_cast<std::int32_t>(value));
        } else if (kind == "signed-int64") {
            actual = SignedNumberText(static_cast<std::int64_t>(value));
        } else if (kind == "plain") {
            actual = PlainNumberText(single, locale);
        } else if (kind == "plain-int") {
            actual = PlainNumberText(static_cast<std::int32_t>(value));
        } else if (kind == "store") {
            actual = SingleToText(single);
        } else {
            // A mistyped kind must fail here. Otherwise actual would stay empty and could match a
            // row that expects an empty text.
            QFAIL("unknown kind");
        }
        QCOMPARE(actual, expected);
    }

    // The display formats round on the exact binary value. Random values of every size
    // up to 1e16 and the neighbours of every hundredth's tie below 100 agree with Qt's
    // exact fixed conversion.
    void agreesWithTheExactConversion() {
        const QLocale c = QLocale::c();
        // The fixed seed gives the same values in every run, so a failure can be repeated.
        QRandomGenerator random(20261214);
        QList<double> values;
        // generateDouble lies in 0 to 1, so the scaled values run from below 0.001 up to 1e16,
        // 2000 for each power of ten.
        for (int magnitude = -3; magnitude <= 16; ++magnitude) {
            for (int i = 0; i < 2000; ++i) {
                values.append(random.generateDouble() * std::pow(10.0, magnitude));
            }
        }
        // Twelve gives 0.125, an exact tie; 100 gives 1.005, whose double lies just below the tie.
        // The neighbours one step away on either side must round apart wherever the tie is exact.
        for (int hundredth = 0; hundredth < 10000; ++hundredth) {
            const double tie = (hundredth + 0.5) / 100.0;
            values << tie << std::nextafter(tie, 0.0) << std::nextafter(tie, 1e9);
        }
        // Dividing by ten makes the ties of the one-decimal format, such as 2.5 / 10 = 0.25; the
        // undivided values are the ties of the whole format.
        for (int whole = 0; whole < 3000; ++whole) {
            const double tie = whole + 0.5;
            values << tie / 10.0 << tie << std::nextafter(tie, 0.0) << std::nextafter(tie, 1e9);
        }
        for (const double value : values) {
            for (const double signedValue : {value, -value}) {
                // Works on the absolute value, so digits are compared here and the sign on its own
                // below.
                const auto exact = [&](int decimals) {
                    return QString::number(std::fabs(signedValue), 'f', decimals);
                };
                const QString two = FormatTwoDecimals(signedValue, c);
                // remove() changes the string in place, so it works on a copy; the sign check
                // below still needs the minus in two.
                QCOMPARE(QString(two).remove(QLatin1Char('-')), exact(2));
                QString one = FormatGroupedOneDecimal(signedValue, c)
                                  .remove(QLatin1Char(','))
                                  .remove(QLatin1Char('-'));
                // Puts back the zero that this format leaves out, since Qt writes 0.5 where the
                // formatter writes .5.
                if (one.startsWith(QLatin1Char('.'))) {
                    one.prepend(QLatin1Char('0'));
                }
                QCOMPARE(one, exact(1));
                const QString whole = FormatGroupedWhole(signedValue, c)
                                          .remove(QLatin1Char(','))
                                          .remove(QLatin1Char('-'));
                QCOMPARE(whole.isEmpty() ? QStringLiteral("0") : whole, exact(0));
                // A minus sign only in front of a shown value other than zero.
                const bool shownNonZero = two.contains(QRegularExpression(QStringLiteral("[1-9]")));
                // For example -0.004 shows 0.00 and must have no minus, while -0.006 shows 0.01
                // and must have one.
                QCOMPARE(two.startsWith(QLatin1Char('-')), signedValue < 0.0 && shownNonZero);
            }
        }
    }

    void truthWords() {
        QCOMPARE(TruthWord(true), QStringLiteral("True"));
        QCOMPARE(TruthWord(false), QStringLiteral("False"));
    }

    // The display formats must follow the user's locale when no locale is passed, read
    // at the call, not fixed when the program starts.
    void defaultLocaleIsTheUsersAtTheCall() {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // These calls leave the locale out. A formatter that had stored the default in a static
        // would keep the separators it began with.
        const QString fixed = FormatTwoDecimals(1.5);
        const QString grouped = FormatGroupedOneDecimal(1234.0);
        const QString whole = FormatGroupedWhole(1234567.0);
        const QString plain = PlainNumberText(0.5f);
        QLocale::setDefault(QLocale::c());
        QCOMPARE(fixed, QStringLiteral("1,50"));
        QCOMPARE(grouped, QStringLiteral("1.234,0"));
        QCOMPARE(whole, QStringLiteral("1.234.567"));
        QCOMPARE(plain, QStringLiteral("0,5"));
    }
};

QTEST_GUILESS_MAIN(TestNumberFormat)
#include "test_number_format.moc"
