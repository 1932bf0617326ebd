/*
 * Drives one CHistogram through its public calls against a RecordingControl that logs what the
 * chart is asked and sent. An observation is clamped to a bin, counted first, and then passed on:
 * the chart is asked whether it is visible, gets a new gain if one is due, and finally receives
 * the bin array. The pending flag links these steps: it starts set and falls once a gain has
 * reached the chart. Binding a chart makes calls of its own, so tests that check a later
 * conversation clear the log after SetChart.
 */
#include "app_error.h"
#include "c_histogram.h"
#include "recording_control.h"

#include <QTest>

#include <limits>
#include <numeric>
#include <vector>

namespace kestrova {

// Places a histogram just below the 32-bit limit, consistently: the counts sit in one bin
// so that the invariants (bins add up to TotalCount, MaxBinCount is the largest bin) hold.
struct CHistogramTestAccess {
    // Writes the fields directly and leaves the other bins as they are, so the histogram must
    // still be empty. The index must lie within 0 to NumberOfBins because nothing checks it here.
    static void FillBin(CHistogram& histogram, std::int32_t index, std::int32_t count) {
        histogram.m_bins[static_cast<std::size_t>(index)] = count;
        histogram.m_totalCount = count;
        histogram.m_maxBinCount = count;
    }
};

}  // namespace kestrova

using namespace kestrova;

namespace {

// A chart that reports itself visible, as a shown or merely hidden window's chart does.
void MakeVisible(RecordingControl& chart) {
    chart.SetGetResult(QStringLiteral("Visible"), true);
}

// Finds gains sent by name; a chart that numbers its members logs "put" with a number instead and
// would give an empty list.
QStringList GainLines(const RecordingControl& chart) {
    return chart.Log().filter(QStringLiteral("putByName ChnXformGain"));
}

// The start value's type sets the type of the sum: with a plain 0 the addition would run in int
// and could overflow on large counts.
std::int64_t SumOf(std::span<const std::int32_t> bins) {
    return std::accumulate(bins.begin(), bins.end(), std::int64_t{0});
}

}  // namespace

// Qt Test runs a slot once per row of the slot with the same name plus _data. Each test builds its
// own histogram and chart, so no state carries over between rows.
class TestCHistogram : public QObject {
    Q_OBJECT

private slots:
    void defaults() {
        CHistogram histogram;
        QCOMPARE(histogram.NumberOfBins(), 1024);
        // One element more than the bins: index 1024 collects observations of 1024 and above.
        QCOMPARE(histogram.Bins().size(), std::size_t{1025});
        QCOMPARE(SumOf(histogram.Bins()), 0);
        QCOMPARE(histogram.TotalCount(), 0);
        QCOMPARE(histogram.MaxBinCount(), 0);
        QVERIFY(histogram.ConfigPending());
        QVERIFY(histogram.Chart() == nullptr);
    }

    // Resizing empties the bins but must leave the rest alone (Start sizes the instance
    // right after creating it, with the flag still pending).
    void resizeKeepsStateOtherThanBins() {
        CHistogram histogram;
        RecordingControl chart;
        // Counted before the resize so that TotalCount and MaxBinCount hold 1, which tells "kept"
        // from "reset to 0" below.
        histogram.NewData(3);
        histogram.SetChart(&chart);
        histogram.SetNumberOfBins(100);
        QCOMPARE(histogram.NumberOfBins(), 100);
        QCOMPARE(histogram.Bins().size(), std::size_t{101});
        // After a resize the bins no longer add up to TotalCount: they sum to 0 while the total
        // stays 1.
        QCOMPARE(SumOf(histogram.Bins()), 0);
        QCOMPARE(histogram.TotalCount(), 1);
        QCOMPARE(histogram.MaxBinCount(), 1);
        QVERIFY(histogram.Chart() == &chart);
    }

    void invalidBinCountsChangeNothing_data() {
        QTest::addColumn<int>("bins");
        QTest::addColumn<QString>("error");
        QTest::newRow("negative") << -1 << "Subscript out of range";
        // The array needs bins + 1 elements, and the largest 32-bit value plus one no longer fits.
        QTest::newRow("no room for the collecting element")
            << std::numeric_limits<std::int32_t>::max() << "Overflow";
    }
    void invalidBinCountsChangeNothing() {
        QFETCH(int, bins);
        QFETCH(QString, error);
        CHistogram histogram;
        histogram.SetNumberOfBins(100);
        // A mark in bin 7: a resize that emptied the array before rejecting the number would lose
        // it.
        histogram.NewData(7);
        QCOMPARE(ErrorTextOf([&] { histogram.SetNumberOfBins(bins); }), error);
        QCOMPARE(histogram.NumberOfBins(), 100);
        QCOMPARE(histogram.Bins().size(), std::size_t{101});
        QCOMPARE(histogram.Bins()[7], 1);
        histogram.NewData(250);  // still safe to feed
        // 250 is clamped to 100, the last of 101 elements, so the bin number and the array size
        // must still agree after the error.
        QCOMPARE(histogram.Bins()[100], 1);
    }

    void collectsIntoClampedBins_data() {
        QTest::addColumn<int>("bins");
        QTest::addColumn<int>("observation");
        // The expected index is the observation limited to 0..bins, as in 250 -> 100 and -3 -> 0
        // for 100 bins.
        QTest::addColumn<int>("index");
        QTest::newRow("above the range") << 100 << 250 << 100;
        QTest::newRow("negative") << 100 << -3 << 0;
        QTest::newRow("lowest") << 100 << 0 << 0;
        // Shares the collecting element with larger values, so an exact 100 can't be told from 250
        // afterwards.
        QTest::newRow("highest exact") << 100 << 100 << 100;
        QTest::newRow("inside") << 100 << 99 << 99;
        QTest::newRow("1024 bins, long time") << 1024 << 5000 << 1024;
        QTest::newRow("most negative") << 1024 << std::numeric_limits<std::int32_t>::min() << 0;
        QTest::newRow("largest") << 1024 << std::numeric_limits<std::int32_t>::max() << 1024;
    }
    void collectsIntoClampedBins() {
        QFETCH(int, bins);
        QFETCH(int, observation);
        QFETCH(int, index);
        CHistogram histogram;
        histogram.SetNumberOfBins(bins);
        histogram.NewData(observation);
        // The second, equal observation separates counting up from merely setting the bin to 1,
        // and must raise the total and the maximum with it.
        histogram.NewData(observation);
        QCOMPARE(histogram.Bins()[static_cast<std::size_t>(index)], 2);
        QCOMPARE(SumOf(histogram.Bins()), 2);
        QCOMPARE(histogram.TotalCount(), 2);
        QCOMPARE(histogram.MaxBinCount(), 2);
    }

    // With zero bins the array still has its one collecting element, yet NewData neither counts
    // into it nor asks the chart for its visibility.
    void zeroBinsRecordNothing() {
        CHistogram histogram;
        RecordingControl chart;
        MakeVisible(chart);
        histogram.SetNumberOfBins(0);
        histogram.SetChart(&chart);
        chart.ClearLog();
        for (int observation : {0, 5, -1}) {
            histogram.NewData(observation);
        }
        QCOMPARE(histogram.TotalCount(), 0);
        QCOMPARE(histogram.Bins()[0], 0);
        QVERIFY(chart.Log().isEmpty());
    }

    // The full conversation of the first observation: the gain before the data, in order.
    void firstObservationConfiguresThenHandsOver() {
        CHistogram histogram;
        histogram.SetNumberOfBins(100);
        RecordingControl chart;
        MakeVisible(chart);
        histogram.SetChart(&chart);
        // Drops the name lookups and the zeros handed over at binding.
        chart.ClearLog();
        histogram.NewData(5);
        // While the gain is due, Visible is asked twice before the first put; once it is set, once
        // per observation. The gain is 100 / TotalCount, here 100 / 1. ChartData gets 100 as the
        // point count but an array of 101 elements.
        const QStringList expected{
            "getByName Visible",
            "getByName Visible",
            "putByName Chn_Select I2:1",
            "putByName ChnData_Dimension I4:1",
            "putByName ChnDataXform I2:1",
            "putByName ChnXform_Select I2:1",
            "putByName ChnXformGain R8:100",
            "putByName ChnDspAction I4:9",
            "putByName ChnDspAction I4:1",
            "invokeByName ChartData I2:1 I4:100 I4[101] I4:0 I4:0 I2:0",
        };
        QCOMPARE(chart.Log(), expected);
        QVERIFY(!histogram.ConfigPending());
    }

    // A chart that numbers its named members is reached by number: the names are looked up
    // once per binding, not at every observation, and the conversation keeps its order.
    void namesResolvedOncePerBinding() {
        CHistogram histogram;
        histogram.SetNumberOfBins(100);
        RecordingControl chart;
        const QStringList names{"Visible",           "ChartData",    "Chn_Select",
                                "ChnData_Dimension", "ChnDataXform", "ChnXform_Select",
                                "ChnXformGain",      "ChnDspAction"};
        for (int i = 0; i < names.size(); ++i) {
            // The numbers follow the list: Visible is 900, ChartData 901, and so on up to
            // ChnDspAction at 907.
            chart.SetMemberId(names[i], 900 + i);
        }
        // Visibility is answered under the number, because a histogram that has resolved the name
        // no longer asks by name.
        chart.SetGetResult(900, true);
        histogram.SetChart(&chart);
        QStringList lookups;
        for (const QString& name : names) {
            lookups << QStringLiteral("idOfName ") + name;
        }
        QCOMPARE(chart.Log().mid(0, names.size()), lookups);
        chart.ClearLog();

        histogram.NewData(5);
        // 7 reaches a count of 1, no new maximum, so this observation adds just the visibility
        // question and the hand-over.
        histogram.NewData(7);
        const QStringList expected{
            "get 900",        "get 900",
            "put 902 I2:1",   "put 903 I4:1",
            "put 904 I2:1",   "put 905 I2:1",
            "put 906 R8:100", "put 907 I4:9",
            "put 907 I4:1",   "invoke 901 I2:1 I4:100 I4[101] I4:0 I4:0 I2:0",
            "get 900",        "invoke 901 I2:1 I4:100 I4[101] I4:0 I4:0 I2:0",
        };
        QCOMPARE(chart.Log(), expected);

        // Unbinding forgets the numbers: a chart answering by name only is reached by name.
        RecordingControl byName;
        MakeVisible(byName);
        histogram.SetChart(&byName);
        byName.ClearLog();
        histogram.NewData(5);
        QCOMPARE(byName.Log().first(), QStringLiteral("getByName Visible"));
        // The first 21 characters end inside "ChartData", which leaves the argument list out of
        // the comparison.
        QCOMPARE(byName.Log().last().left(21), QStringLiteral("invokeByName ChartDat"));
    }

    // 5, 7, 5: the second observation reaches no new maximum, so the chart keeps the gain
    // of one observation (both bins draw 100 %); the third makes bin 5 the new maximum.
    void gainFollowsNewMaximum() {
        CHistogram histogram;
        histogram.SetNumberOfBins(100);
        RecordingControl chart;
        MakeVisible(chart);
        histogram.SetChart(&chart);
        // Reads back the value last put. The read is logged too, but as getByName, which GainLines
        // does not match.
        const auto gain = [&] {
            return chart.getByName(QStringLiteral("ChnXformGain")).ToDouble();
        };

        chart.ClearLog();
        histogram.NewData(5);
        QCOMPARE(GainLines(chart).size(), 1);
        QVERIFY(gain() == 100.0);

        chart.ClearLog();
        histogram.NewData(7);
        QVERIFY(GainLines(chart).isEmpty());
        QVERIFY(gain() == 100.0);
        QCOMPARE(chart.Log().filter("invokeByName ChartData").size(), 1);

        chart.ClearLog();
        histogram.NewData(5);
        // Three observations in total, two of them in bin 5: the gain is 100 / 3, not 100 / 2. The
        // log rounds to 15 digits, hence the exact check on the next line, which repeats the order
        // of the arithmetic to match bit for bit.
        QCOMPARE(GainLines(chart), QStringList{"putByName ChnXformGain R8:33.3333333333333"});
        QVERIFY(gain() == (1.0 / 3.0) * 100.0);
        QCOMPARE(histogram.MaxBinCount(), 2);

        // A window's activation re-computes the gain even without a new maximum.
        chart.ClearLog();
        // Bin 7 now ties with bin 5 at 2; a tie is not a new maximum, so the chart keeps the gain
        // for three observations although the total is four.
        histogram.NewData(7);
        QVERIFY(GainLines(chart).isEmpty());
        histogram.ConfigChart();
        QVERIFY(gain() == (1.0 / 4.0) * 100.0);
    }

    void invisibleChartIsOnlyAskedIfVisible() {
        CHistogram histogram;
        RecordingControl chart;
        chart.SetGetResult(QStringLiteral("Visible"), false);
        histogram.SetChart(&chart);
        QCOMPARE(chart.Log().filter(QStringLiteral("idOfName")).size(), 8);  // at binding
        chart.ClearLog();
        histogram.NewData(5);
        histogram.ConfigChart();
        histogram.RefreshChart();
        // Without this check an empty log would let the loop below pass without comparing
        // anything.
        QVERIFY(!chart.Log().isEmpty());
        for (const QString& line : chart.Log()) {
            QCOMPARE(line, QStringLiteral("getByName Visible"));
        }
        // No gain was sent, so it stays due until the chart is visible; the observation itself is
        // counted regardless.
        QVERIFY(histogram.ConfigPending());
        QCOMPARE(histogram.TotalCount(), 1);
    }

    // What a chart receives when bound: the whole array (NumberOfBins + 1 elements, the
    // point count being NumberOfBins) with every count made so far without a chart.
    void bindingHandsOverAllCounts_data() {
        QTest::addColumn<std::vector<int>>("fedBefore");
        QTest::addColumn<bool>("pendingAfter");
        QTest::newRow("empty: zeros, gain still due") << std::vector<int>{} << true;
        // 2000 ends up in element 1024 and 3 counts twice. With counts present, binding sends the
        // gain as well and clears the flag; an empty histogram has no total to divide by.
        QTest::newRow("counted while unbound") << std::vector<int>{0, 3, 3, 1023, 2000} << false;
    }
    void bindingHandsOverAllCounts() {
        QFETCH(std::vector<int>, fedBefore);
        QFETCH(bool, pendingAfter);
        CHistogram histogram;
        for (int observation : fedBefore) {
            histogram.NewData(observation);
        }
        std::vector<std::int32_t> expected(1025, 0);
        for (int observation : fedBefore) {
            ++expected[static_cast<std::size_t>(std::clamp(observation, 0, 1024))];
        }

        RecordingControl chart;
        MakeVisible(chart);
        std::vector<std::int32_t> handedOver;
        // Stays -1 if ChartData is never invoked, which the comparison below would show.
        int pointCount = -1;
        chart.SetInvokeHandler(QStringLiteral("ChartData"), [&](std::span<Variant> args) {
            pointCount = args[1].ToInt32();
            const std::span<std::int32_t> bins = args[2].Int32Array();
            // Copied because the span does not own the elements it refers to.
            handedOver.assign(bins.begin(), bins.end());
            return Variant();
        });
        histogram.SetChart(&chart);

        QCOMPARE(pointCount, 1024);
        QCOMPARE(handedOver, expected);
        QCOMPARE(histogram.ConfigPending(), pendingAfter);
        QCOMPARE(GainLines(chart).isEmpty(), fedBefore.empty());
    }

    void unbindingStopsTheCalls() {
        CHistogram histogram;
        RecordingControl chart;
        MakeVisible(chart);
        histogram.SetChart(&chart);
        // Null unbinds: ConfigChart and RefreshChart then do nothing, while NewData goes on
        // counting.
        histogram.SetChart(nullptr);
        chart.ClearLog();
        histogram.NewData(4);
        histogram.ConfigChart();
        histogram.RefreshChart();
        QVERIFY(chart.Log().isEmpty());
        QCOMPARE(histogram.Bins()[4], 1);
    }

    // The class catches nothing: the caller decides. The count is already made when the
    // hand-over fails; a failed gain leaves the configuration due.
    void chartErrorsReachTheCaller_data() {
        QTest::addColumn<QString>("failingMember");
        QTest::addColumn<bool>("bindFails");  // binding an empty histogram hands over zeros
        QTest::addColumn<bool>("pendingAfter");
        // The gain goes out before the data, so by the time ChartData fails in NewData the flag is
        // already cleared.
        QTest::newRow("hand-over") << "ChartData" << true << false;
        QTest::newRow("gain") << "ChnXformGain" << false << true;
        // Visible is asked ahead of the gain, so a failure there stops both and the flag stays
        // set.
        QTest::newRow("visibility") << "Visible" << true << true;
    }
    void chartErrorsReachTheCaller() {
        QFETCH(QString, failingMember);
        QFETCH(bool, bindFails);
        QFETCH(bool, pendingAfter);
        CHistogram histogram;
        RecordingControl chart;
        MakeVisible(chart);
        chart.FailOn(failingMember, QStringLiteral("Chart failed"));
        QCOMPARE(ErrorTextOf([&] { histogram.SetChart(&chart); }),
                 bindFails ? QStringLiteral("Chart failed") : QString());
        // The chart is bound even when SetChart throws, so the NewData below calls it again and
        // fails again.
        QVERIFY(histogram.Chart() == &chart);
        QCOMPARE(ErrorTextOf([&] { histogram.NewData(2); }), QStringLiteral("Chart failed"));
        QCOMPARE(histogram.TotalCount(), 1);
        QCOMPARE(histogram.Bins()[2], 1);
        QCOMPARE(histogram.ConfigPending(), pendingAfter);
    }

    void overflowChangesNothing() {
        constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
        CHistogram histogram;
        histogram.SetNumberOfBins(100);
        // One below the limit, so a single further observation fits and the next does not.
        CHistogramTestAccess::FillBin(histogram, 3, kMax - 1);
        histogram.NewData(50);  // reaches the limit exactly
        QCOMPARE(histogram.TotalCount(), kMax);

        RecordingControl chart;
        MakeVisible(chart);
        histogram.SetChart(&chart);
        chart.ClearLog();
        const bool pendingBefore = histogram.ConfigPending();
        // Bin 3 itself could still take one more; it is the total that would overflow. The
        // unchanged bins and the empty log show that the check comes before any write or chart
        // call.
        QCOMPARE(ErrorTextOf([&] { histogram.NewData(3); }), QStringLiteral("Overflow"));
        QCOMPARE(histogram.TotalCount(), kMax);
        QCOMPARE(histogram.Bins()[3], kMax - 1);
        QCOMPARE(histogram.Bins()[50], 1);
        QCOMPARE(histogram.MaxBinCount(), kMax - 1);
        QCOMPARE(histogram.ConfigPending(), pendingBefore);
        QVERIFY(chart.Log().isEmpty());
    }

    void textExport_data() {
        QTest::addColumn<int>("bins");
        QTest::addColumn<std::vector<int>>("observations");
        QTest::addColumn<QString>("name");
        // Rows are bins + 1, but no more than 1024: 100 bins give 101 rows, 1024 bins give 1024.
        QTest::addColumn<int>("rows");
        // index -> count for every row that is not " 0"
        QTest::addColumn<std::vector<int>>("nonZeroRows");

        QTest::newRow("disk write fed 2, 2, 5")
            << 100 << std::vector<int>{2, 2, 5} << "DiskWriteTime" << 101
            << std::vector<int>{2, 2, 5, 1};
        QTest::newRow("collecting element of 100 bins is exported")
            << 100 << std::vector<int>{400, 100} << "DiskWriteTime" << 101
            << std::vector<int>{100, 2};
        // The total is 4, but 1024 and 5000 share the collecting element, which has no row here;
        // rows 0 and 1023 show 1 each.
        QTest::newRow("1024 bins: long times counted, not exported")
            << 1024 << std::vector<int>{1023, 1024, 5000, 0} << "BufferIntervalTime" << 1024
            << std::vector<int>{0, 1, 1023, 1};
        QTest::newRow("empty 1024 bins")
            << 1024 << std::vector<int>{} << "TotalProcessingTime" << 1024 << std::vector<int>{};
        // Parentheses make 12345 observations of the value 4; the braces after them hold one pair,
        // row 4 with count 12345.
        QTest::newRow("large count, no grouping")
            << 10 << std::vector<int>(12345, 4) << "X" << 11 << std::vector<int>{4, 12345};
        QTest::newRow("zero bins") << 0 << std::vector<int>{} << "X" << 1 << std::vector<int>{};
    }
    void textExport() {
        QFETCH(int, bins);
        QFETCH(std::vector<int>, observations);
        QFETCH(QString, name);
        QFETCH(int, rows);
        QFETCH(std::vector<int>, nonZeroRows);
        CHistogram histogram;
        histogram.SetNumberOfBins(bins);
        for (int observation : observations) {
            histogram.NewData(observation);
        }
        QCOMPARE(histogram.TotalCount(), bins == 0 ? 0 : static_cast<int>(observations.size()));

        // The text goes in holding the column name and comes back with the header and rows added
        // after it.
        QString text = name;
        histogram.CreatTextData(text);
        QVERIFY(text.endsWith(QStringLiteral("\r\n")));
        QStringList lines = text.split(QStringLiteral("\r\n"));
        // Splitting at a closing CR LF leaves one empty string at the end, which is no row.
        lines.removeLast();  // after the final CR LF
        QCOMPARE(lines.size(), rows + 1);
        QCOMPARE(lines[0], name + QStringLiteral("\tFrequency"));

        std::vector<int> counts(static_cast<std::size_t>(rows), 0);
        // Takes the list in pairs. Testing k + 1 < size() avoids size() - 1, which would wrap
        // around for an empty list.
        for (std::size_t k = 0; k + 1 < nonZeroRows.size(); k += 2) {
            counts[static_cast<std::size_t>(nonZeroRows[k])] = nonZeroRows[k + 1];
        }
        for (int i = 0; i < rows; ++i) {
            QCOMPARE(lines[i + 1], QStringLiteral(" %1\t %2").arg(i).arg(counts[i]));
        }
    }
};

// Runs the tests without creating an application object, so nothing here may depend on one or on
// an event loop.
QTEST_APPLESS_MAIN(TestCHistogram)
#include "test_c_histogram.moc"
