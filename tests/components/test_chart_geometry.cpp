// The chart's column and axis maths alone, without a widget or painting.
#include "chart_geometry.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTest>

#include <array>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

using namespace kestrova;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// "low/high" per column, "-" for an empty one, separated by spaces.
QString Describe(std::span<const ColumnRange> columns) {
    QStringList parts;
    for (const ColumnRange& column : columns) {
        // IsEmpty is asked first, so a column without points prints "-" whatever its low and high
        // hold.
        parts << (column.IsEmpty() ? QStringLiteral("-")
                                   : QStringLiteral("%1/%2").arg(column.low).arg(column.high));
    }
    return parts.join(QLatin1Char(' '));
}

}  // namespace

// Qt Test runs a slot ending in _data first, to fill the rows that its namesake fetches, so the
// two names must change together.
class TestChartGeometry : public QObject {
    Q_OBJECT

private slots:
    void reduceToColumns_data() {
        QTest::addColumn<QList<float>>("values");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("span");
        QTest::addColumn<bool>("bins");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("expected");

        // A point at index i lands in column (i - start) * columns / span, rounded down. Here 0, 1
        // and 2 give 0, 3 and 6; 6 is past the end and is pulled back to column 5. Columns between
        // points stay empty.
        QTest::newRow("fewer points than columns, end point in last column")
            << QList<float>{1, 2, 3} << 0.0 << 2.0 << false << 6 << "1/1 - - 2/2 - 3/3";
        QTest::newRow("more points than columns")
            << QList<float>{0, 1, 2, 3, 4, 5, 6, 7} << 0.0 << 7.0 << false << 2 << "0/3 4/7";
        QTest::newRow("constant") << QList<float>(10, 5.f) << 0.0 << 9.0 << false << 3
                                  << "5/5 5/5 5/5";
        // Four points fall into each column, so both extremes must survive; keeping one sample per
        // column would flatten the signal.
        QTest::newRow("alternating extremes")
            << QList<float>{-10, 10, -10, 10, -10, 10, -10, 10, -10, 10, -10, 10} << 0.0 << 11.0
            << false << 3 << "-10/10 -10/10 -10/10";
        // Both ends of the range count: indices 2 to 5 are inside, and 5 maps to column 3, which
        // is pulled back to 2, where it joins 4.
        QTest::newRow("range inside the data leaves the rest out")
            << QList<float>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9} << 2.0 << 3.0 << false << 3
            << "2/2 3/3 4/5";
        QTest::newRow("range beyond the data")
            << QList<float>{4, 1, 3, 2} << 0.0 << 100.0 << false << 4 << "1/4 - - -";
        // Comparisons with NaN are false, so a NaN taken as the starting low would stay there.
        QTest::newRow("NaN skipped, all-NaN column empty")
            << QList<float>{kNaN, 2, 4, kNaN, kNaN, kNaN} << 0.0 << 5.0 << false << 2 << "2/4 -";
        QTest::newRow("zero span drawn as one")
            << QList<float>{3, 4, 5} << 0.0 << 0.0 << false << 2 << "3/3 4/4";
        // Bin i covers i to i + 1, so three bins need a span of 3, where three points need 2. Over
        // six columns each bin fills two.
        QTest::newRow("bins wider than columns fill every column they cover")
            << QList<float>{1, 5, 2} << 0.0 << 3.0 << true << 6 << "1/1 1/1 5/5 5/5 2/2 2/2";
        QTest::newRow("bins narrower than columns keep the tallest")
            << QList<float>{0, 3, 1, 0, 0, 7} << 0.0 << 6.0 << true << 2 << "0/3 0/7";
    }
    void reduceToColumns() {
        QFETCH(QList<float>, values);
        QFETCH(double, start);
        QFETCH(double, span);
        QFETCH(bool, bins);
        QFETCH(int, columns);
        QFETCH(QString, expected);
        // The size of this buffer tells ReduceToColumns how many columns to produce.
        std::vector<ColumnRange> reduced(static_cast<std::size_t>(columns));
        ReduceToColumns(std::span<const float>(values.data(), values.size()), {start, span},
                        bins ? PointPlacement::SpanningIndex : PointPlacement::AtIndex, reduced);
        QCOMPARE(Describe(reduced), expected);
    }

    // First and last join neighbouring columns; the integer overloads reduce alike,
    // the 16-bit one over its whole range.
    void reduceKeepsOrderAndIntegerKinds() {
        // The columns get 5, 1, 9 and 2, 8, 3. First and last follow index order, not size: column
        // 0 begins at 5 though its low is 1.
        const std::array<float, 6> volts{5, 1, 9, 2, 8, 3};
        std::array<ColumnRange, 2> reduced;
        ReduceToColumns(std::span<const float>(volts), {0, 5}, PointPlacement::AtIndex, reduced);
        QCOMPARE(reduced[0].first, 5.f);
        QCOMPARE(reduced[0].last, 9.f);
        QCOMPARE(reduced[1].first, 2.f);
        QCOMPARE(reduced[1].last, 3.f);

        const std::array<std::int16_t, 4> counts{-32768, 32767, 0, -1};
        // The buffer is reused, so the reduction has to overwrite it: column 1 still holds a high
        // of 8 from the volts, and merging would give -1/8.
        ReduceToColumns(std::span<const std::int16_t>(counts), {0, 3}, PointPlacement::AtIndex,
                        reduced);
        QCOMPARE(Describe(reduced), QStringLiteral("-32768/32767 -1/0"));

        const std::array<std::int32_t, 4> bins{0, 7, 0, 2};
        ReduceToColumns(std::span<const std::int32_t>(bins), {0, 4}, PointPlacement::SpanningIndex,
                        reduced);
        QCOMPARE(Describe(reduced), QStringLiteral("0/7 0/2"));
    }

    void ticks_data() {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("span");
        QTest::addColumn<int>("maxTicks");
        QTest::addColumn<double>("first");
        QTest::addColumn<double>("step");
        QTest::addColumn<int>("count");
        // maxTicks bounds the intervals, not the ticks. The expected step is the smallest 1, 2 or
        // 5 times a power of ten that is at least span / maxTicks: 20 / 5 = 4 goes up to 5, while
        // the percent row's 100 / 5 = 20 fits exactly and gives six ticks.
        QTest::newRow("volts") << -10.0 << 20.0 << 5 << -10.0 << 5.0 << 5;
        QTest::newRow("raw counts") << 0.0 << 65535.0 << 8 << 0.0 << 10000.0 << 7;
        QTest::newRow("histogram time") << 0.0 << 1024.0 << 7 << 0.0 << 200.0 << 6;
        QTest::newRow("percent") << 0.0 << 100.0 << 5 << 0.0 << 20.0 << 6;
        // The first tick is the lowest multiple of the step inside the range: 5 and 10 lie within
        // 3 to 10.
        QTest::newRow("start off the step") << 3.0 << 7.0 << 3 << 5.0 << 5.0 << 2;
        // 0.3 / 0.1 comes out just below 3 in doubles, so a plain floor or ceiling would lose a
        // tick at either end.
        QTest::newRow("fractions") << -0.3 << 0.6 << 6 << -0.3 << 0.1 << 7;
        QTest::newRow("zero span as one") << 0.0 << 0.0 << 5 << 0.0 << 0.2 << 6;
        QTest::newRow("no room still gives a tick") << 0.0 << 100.0 << 0 << 0.0 << 100.0 << 2;
    }
    void ticks() {
        QFETCH(double, start);
        QFETCH(double, span);
        QFETCH(int, maxTicks);
        QFETCH(double, first);
        QFETCH(double, step);
        QFETCH(int, count);
        const AxisTicks ticks = ComputeTicks({start, span}, maxTicks);
        // The tolerance is absolute because several rows expect 0, where a relative one is of no
        // use.
        QVERIFY2(std::abs(ticks.first - first) < 1e-9, qPrintable(QString::number(ticks.first)));
        QVERIFY2(std::abs(ticks.step - step) < 1e-9, qPrintable(QString::number(ticks.step)));
        QCOMPARE(ticks.count, count);
    }

    void rowsAndColumns() {
        const AxisScale volts{-10, 20};
        // Rows grow downwards from the top of the scale. With top 5 and height 101 they run from 5
        // to 105, and 0 gives 5 + 10 / 20 * 100 = 55.
        QCOMPARE(RowOf(10, volts, 5, 101), 5);
        QCOMPARE(RowOf(0, volts, 5, 101), 55);
        QCOMPARE(RowOf(-10, volts, 5, 101), 105);
        // Such values must be limited before the conversion to int, which is undefined for a
        // double out of range.
        QCOMPARE(RowOf(1e300, volts, 5, 101), 5);
        QCOMPARE(RowOf(-std::numeric_limits<double>::infinity(), volts, 5, 101), 105);
        // Same rule as the reduction: the end of the range is the last column.
        QCOMPARE(ColumnOf(0, {0, 999}, 500), 0);
        QCOMPARE(ColumnOf(999, {0, 999}, 500), 499);
        QCOMPARE(ColumnOf(-50, {0, 999}, 500), 0);
        QCOMPARE(ColumnOf(5000, {0, 999}, 500), 499);
        // The range runs from 2.5 to 5.5 and takes in the whole indices 3, 4 and 5; end is one
        // past the last.
        const IndexRange visible = VisibleIndices(10, {2.5, 3});
        QCOMPARE(visible.first, std::size_t{3});
        QCOMPARE(visible.end, std::size_t{6});
    }
};

QTEST_APPLESS_MAIN(TestChartGeometry)
#include "test_chart_geometry.moc"
