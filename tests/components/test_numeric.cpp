/*
 * Pins down how doubles and wide integers are narrowed and how failing arithmetic reports itself.
 * Tables supply values at the edges of the ranges; RunStep turns a raised error into false, and
 * ErrorTextOf turns it into its text, or a null string when nothing was raised.
 */
#include "app_error.h"
#include "numeric.h"

#include <QTest>

#include <limits>

using namespace kestrova;

class TestNumeric : public QObject {
    Q_OBJECT

private slots:
    void roundHalfEven_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("expected");
        // The half rows come in pairs around an even number: 2.5 goes down and 3.5 goes up.
        // Rounding away from zero would give 3 for the first.
        QTest::newRow("2.5 to even 2") << 2.5 << 2.0;
        QTest::newRow("3.5 to even 4") << 3.5 << 4.0;
        QTest::newRow("12.5 to 12") << 12.5 << 12.0;
        QTest::newRow("13.5 to 14") << 13.5 << 14.0;
        QTest::newRow("-2.5 to -2") << -2.5 << -2.0;
        QTest::newRow("-3.5 to -4") << -3.5 << -4.0;
        QTest::newRow("0.49 down") << 0.49 << 0.0;
        QTest::newRow("0.51 up") << 0.51 << 1.0;
        QTest::newRow("-0.51 down") << -0.51 << -1.0;
    }
    void roundHalfEven() {
        QFETCH(double, value);
        QFETCH(double, expected);
        QCOMPARE(RoundHalfEven(value), expected);
        // ToInt32 must round by the same rule; a plain cast would turn 3.5 into 3.
        QCOMPARE(ToInt32(value), static_cast<std::int32_t>(expected));
    }

    // Narrowing that would silently wrap is what turns a long run into garbage figures.
    void checkedNarrowingRaises_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("fits16");
        QTest::addColumn<bool>("fits32");
        QTest::newRow("32767") << 32767.0 << true << true;
        // The range check has to follow the rounding: 32767.5 is a tie, goes to the even 32768 and
        // is then one too large for 16 bits.
        QTest::newRow("32767.5 rounds to 32768") << 32767.5 << false << true;
        QTest::newRow("-32768") << -32768.0 << true << true;
        QTest::newRow("-32769") << -32769.0 << false << true;
        QTest::newRow("int32 max") << 2147483647.0 << false << true;
        QTest::newRow("int32 max + 1") << 2147483648.0 << false << false;
        QTest::newRow("int32 min") << -2147483648.0 << false << true;
        // Every ordered comparison with NaN is false, so a check that only asks whether the value
        // is too large or too small would let it through.
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << false << false;
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << false << false;
    }
    void checkedNarrowingRaises() {
        QFETCH(double, value);
        QFETCH(bool, fits16);
        QFETCH(bool, fits32);
        QCOMPARE(RunStep([&] { ToInt16(value); }), fits16);
        QCOMPARE(RunStep([&] { ToInt32(value); }), fits32);
    }

    void overflowAndDivisionCarryTexts() {
        QCOMPARE(ErrorTextOf([] { CheckedAdd32(std::numeric_limits<std::int32_t>::max(), 1); }),
                 QStringLiteral("Overflow"));
        QCOMPARE(ErrorTextOf([] { CheckedSub32(std::numeric_limits<std::int32_t>::min(), 1); }),
                 QStringLiteral("Overflow"));
        QCOMPARE(ErrorTextOf([] { Divide(1.0, 0.0); }), QStringLiteral("Division by zero"));
        QCOMPARE(ErrorTextOf([] { IntDivide(7, 0); }), QStringLiteral("Division by zero"));
        QCOMPARE(ErrorTextOf([] { ToInt16(std::int64_t{40000}); }), QStringLiteral("Overflow"));
        // A null string, not just an empty one, means that nothing was raised.
        QVERIFY(ErrorTextOf([] { Divide(1.0, 4.0); }).isNull());
        QCOMPARE(IntDivide(-7, 2), -3);  // truncates toward zero
        // Adding the write-through bit to 0x68000080 wraps into a negative signed value
        // without overflowing: that is what the file flags rely on.
        QCOMPARE(CheckedAdd32(0x68000080, std::numeric_limits<std::int32_t>::min()),
                 static_cast<std::int32_t>(0xE8000080u));
    }
};

// No application object is created, as nothing here needs an event loop.
QTEST_APPLESS_MAIN(TestNumeric)
#include "test_numeric.moc"
