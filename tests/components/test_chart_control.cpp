/*
 * Drives a ChartControl through its numbered and named members and checks what it reads back,
 * which trace it holds, which pixels it draws, and when it paints or allocates. Small helpers pack
 * the hand-over arguments and set the scales; the tests then look at the result through
 * TracePoints(), a grabbed image, a paint counter or an allocation counter. Each test builds its
 * own chart, so no state passes between tests. Tests that count paints first wait for the chart to
 * be shown and painted, and only then take the baseline they compare against.
 */
#include "allocation_count.h"
#include "app_error.h"
#include "chart_control.h"
#include "dispids.h"
#include "paint_counter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

using namespace kestrova;
using kestrova::testing::AllocationCount;
using kestrova::testing::PaintCounter;
using kestrova::testing::ShowAndWaitForPaint;
namespace chart = kestrova::dispid::chart;

namespace {

// A trace hand-over with the arguments the display stage passes.
template <class T>
void HandOver(ChartControl& control, std::span<T> samples, std::int32_t count) {
    // The count at index 1 travels separately from the array at index 2, so the two can disagree;
    // the clamping test relies on that.
    std::array<Variant, 6> args{Variant(std::int16_t{1}), Variant(count),
                                Variant(samples),         Variant(std::int32_t{0}),
                                Variant(std::int16_t{0}), Variant(std::int32_t{0})};
    control.invoke(chart::kTraceData, args);
}

// Hands over histogram bins through the named method instead of the numbered one. The count may be
// smaller than the array, as in the tests that pass 100 of 101 bins.
void HandOverBins(ChartControl& control, std::span<std::int32_t> bins, std::int32_t count) {
    std::array<Variant, 6> args{
        Variant(std::int16_t{1}), Variant(count),           Variant(bins),
        Variant(std::int16_t{0}), Variant(std::int16_t{0}), Variant(std::int16_t{0})};
    control.invokeByName(QString::fromLatin1(chart::kChartData), args);
}

// Sets both axes as a start and a span, not as two ends: -10 and 20 cover -10 to 10. The scale is
// selected before its values are put, and the commit comes last.
void SetScales(ChartControl& control, double hStart, double hSpan, double vStart, double vSpan) {
    control.put(chart::kScaleSelect, std::int16_t{1});
    control.put(chart::kHorizontalStart, hStart);
    control.put(chart::kHorizontalSpan, hSpan);
    control.put(chart::kVerticalStart, vStart);
    control.put(chart::kVerticalSpan, vSpan);
    control.put(chart::kScaleCommit, std::int32_t{0});
}

// Uses thresholds instead of one exact colour, so slightly different shades still count as trace,
// while black background and dim grid lines fall short of 200 in green.
bool IsTraceGreen(QRgb pixel) {
    return qGreen(pixel) >= 200 && qRed(pixel) < 80 && qBlue(pixel) < 80;
}

// The plot rows of column x that carry the trace colour.
QList<int> TraceRows(const QImage& image, int x, const QRect& plot) {
    // Rows are collected from top to bottom, so first() is the highest lit pixel in the column and
    // last() the lowest. An empty list means that the trace does not touch the column.
    QList<int> rows;
    for (int y = plot.top(); y <= plot.bottom(); ++y) {
        if (IsTraceGreen(image.pixel(x, y))) {
            rows << y;
        }
    }
    return rows;
}

}  // namespace

// Groups the tests by member protocol, drawing, visibility and handle, and repaint policy. Each
// slot ending in _data supplies the rows for the slot of the same name without that suffix.
class TestChartControl : public QObject {
    Q_OBJECT

private slots:
    // --- The member protocol -----------------------------------------------------------

    // Every member with the argument kinds its callers use; each reads back as put, so a
    // value landing in the wrong member shows.
    void acceptsEveryMember_data() {
        QTest::addColumn<int>("member");
        QTest::addColumn<QString>("name");
        QTest::addColumn<Variant>("value");
        // An empty name tells the test to use the member number; the named rows further down put 0
        // in the number column, which is then ignored.
        const QString none;
        // Row labels give the member number, the integer width in bytes and the value: I4 is a
        // 32-bit argument and I2 a 16-bit one.
        QTest::newRow("97 I4:6") << chart::kSampleFormat << none << Variant(std::int32_t{6});
        QTest::newRow("97 I4:2") << chart::kSampleFormat << none << Variant(std::int32_t{2});
        QTest::newRow("45 I2:1") << chart::kScaleSelect << none << Variant(std::int16_t{1});
        QTest::newRow("46 I2:0") << chart::kHorizontalStart << none << Variant(std::int16_t{0});
        QTest::newRow("46 I2:5") << chart::kHorizontalStart << none << Variant(std::int16_t{5});
        QTest::newRow("48 I4:999") << chart::kHorizontalSpan << none << Variant(std::int32_t{999});
        QTest::newRow("48 I2:32760")
            << chart::kHorizontalSpan << none << Variant(std::int16_t{32760});
        QTest::newRow("103 I4:1000")
            << chart::kPointsPerTrace << none << Variant(std::int32_t{1000});
        QTest::newRow("103 I2:32760")
            << chart::kPointsPerTrace << none << Variant(std::int16_t{32760});
        QTest::newRow("47 I2:-10") << chart::kVerticalStart << none << Variant(std::int16_t{-10});
        QTest::newRow("49 I2:20") << chart::kVerticalSpan << none << Variant(std::int16_t{20});
        // 65535 does not fit a signed 16-bit value, so this one has to travel as 32 bits, unlike
        // the 20 in the row above.
        QTest::newRow("49 I4:65535")
            << chart::kVerticalSpan << none << Variant(std::int32_t{65535});
        QTest::newRow("57 I4:1") << chart::kApplyLayout << none << Variant(std::int32_t{1});
        QTest::newRow("43 I4:0") << chart::kScaleCommit << none << Variant(std::int32_t{0});
        QTest::newRow("19 I2:0") << chart::kDisplayMode << none << Variant(std::int16_t{0});
        QTest::newRow("19 I2:-1") << chart::kDisplayMode << none << Variant(std::int16_t{-1});
        QTest::newRow("19 I2:33") << chart::kDisplayMode << none << Variant(std::int16_t{33});
        const auto named = [](const char* name) { return QString::fromLatin1(name); };
        QTest::newRow("Chn_Select") << 0 << named(chart::kChnSelect) << Variant(std::int16_t{1});
        QTest::newRow("ChnData_Dimension")
            << 0 << named(chart::kChnDataDimension) << Variant(std::int32_t{1});
        QTest::newRow("ChnDataXform")
            << 0 << named(chart::kChnDataXform) << Variant(std::int16_t{1});
        QTest::newRow("ChnXform_Select")
            << 0 << named(chart::kChnXformSelect) << Variant(std::int16_t{1});
        // A third has no exact binary form. Had the gain been narrowed to float on the way, the
        // value read back would differ by more than the comparison tolerates.
        QTest::newRow("ChnXformGain") << 0 << named(chart::kChnXformGain) << Variant(100.0 / 3);
        QTest::newRow("ChnDspAction 9")
            << 0 << named(chart::kChnDspAction) << Variant(std::int32_t{9});
        QTest::newRow("ChnDspAction 1")
            << 0 << named(chart::kChnDspAction) << Variant(std::int32_t{1});
        QTest::newRow("Visible false") << 0 << named(chart::kVisible) << Variant(false);
        QTest::newRow("names ignore case") << 0 << QStringLiteral("chnxformgain") << Variant(2.5);
    }
    void acceptsEveryMember() {
        QFETCH(int, member);
        QFETCH(QString, name);
        QFETCH(Variant, value);
        ChartControl control;
        Variant readBack;
        // The text stays null when nothing is raised, so a refused member fails with its own
        // message instead of ending the test run.
        const QString error = ErrorTextOf([&] {
            if (name.isEmpty()) {
                control.put(member, value);
                readBack = control.get(member);
            } else {
                control.putByName(name, value);
                readBack = control.getByName(name);
            }
        });
        QVERIFY2(error.isNull(), qPrintable(error));
        // Both sides are compared as doubles, so a member may answer with another numeric type
        // than the one put, as long as the value is the same.
        QCOMPARE(readBack.ToDouble(), value.ToDouble());
    }

    // A named member looked up once is reached by its number, the same member as by name;
    // unknown names have none, and a number is no more valid for another access kind.
    void namedMembersByNumber() {
        ChartControl control;
        // Looked up in lower case on purpose: the number must belong to the same member that is
        // spelled ChnXformGain further down.
        const int gain = control.MemberIdOfName(QStringLiteral("chnxformgain"));
        const int visible = control.MemberIdOfName(QString::fromLatin1(chart::kVisible));
        const int data = control.MemberIdOfName(QString::fromLatin1(chart::kChartData));
        QCOMPARE(control.MemberIdOfName(QStringLiteral("Nope")), Control::kNoMemberId);
        QVERIFY(gain != Control::kNoMemberId && visible != gain && data != visible);

        // The gain is written by number and read by name, the visible flag the other way round, so
        // both directions of the mapping are covered.
        control.put(gain, 12.5);
        QCOMPARE(control.getByName(QStringLiteral("ChnXformGain")).ToDouble(), 12.5);
        control.putByName(QStringLiteral("Visible"), false);
        QCOMPARE(control.get(visible).ToBool(), false);
        std::array<std::int32_t, 3> bins{4, 0, 9};
        std::array<Variant, 6> args{Variant(std::int16_t{1}),
                                    Variant(std::int32_t{3}),
                                    Variant(std::span<std::int32_t>(bins)),
                                    Variant(std::int32_t{0}),
                                    Variant(std::int32_t{0}),
                                    Variant(std::int16_t{0})};
        control.invoke(data, args);
        QCOMPARE(control.TracePoints(), (QList<double>{4, 0, 9}));

        // Gain is a property and cannot be invoked; the data member is a method and cannot be
        // read. Both refusals quote the number that was looked up.
        QCOMPARE(ErrorTextOf([&] { control.invoke(gain, args); }),
                 QStringLiteral("Member not found: %1").arg(gain));
        QCOMPARE(ErrorTextOf([&] { control.get(data); }),
                 QStringLiteral("Member not found: %1").arg(data));
    }

    // Paced by its owner, the chart schedules no repaint of its own: it asks once for a
    // frame when content arrives and paints at the owner's PaintPending.
    void ownerPacedPaintsAtTheOwnersFrame() {
        ChartControl control;
        control.resize(600, 400);
        PaintCounter counter(&control);
        QVERIFY(ShowAndWaitForPaint(control, counter));
        control.SetOwnerPaced(true);
        QSignalSpy frames(&control, &ChartControl::frameNeeded);
        // Lets repaints left over from showing the window finish, so that they are not counted
        // after the baseline is taken.
        QTest::qWait(50);
        const int before = counter.paints;

        std::vector<float> samples(100, 1.0f);
        for (int i = 0; i < 10; ++i) {
            HandOver(control, std::span<float>(samples), 100);
        }
        // Ten hand-overs give one signal: after the first, a frame is already asked for, and no
        // further request is made until the owner has called PaintPending().
        QCOMPARE(frames.size(), 1);
        QTest::qWait(100);  // several of the chart's own frames
        QCOMPARE(counter.paints, before);

        // True means there was new content to paint. The paint may arrive with a later event-loop
        // turn, hence the retrying comparison below.
        QVERIFY(control.PaintPending());
        QTRY_COMPARE(counter.paints, before + 1);
        QVERIFY(!control.PaintPending());  // nothing new
        HandOver(control, std::span<float>(samples), 100);
        // The frame was delivered, so the next hand-over has to ask again. Without this the owner
        // would never learn of later traces.
        QCOMPARE(frames.size(), 2);
    }

    void handsOverEveryTraceKind() {
        ChartControl control;
        std::array<float, 4> volts{1.5f, -2.5f, 3.f, 4.f};
        std::array<std::int16_t, 5> counts{-32768, 0, 32767, 5, 6};
        std::array<std::int32_t, 3> bins{0, 7, 2};
        // Only three of the four samples are announced, so the fourth must not appear. Each later
        // hand-over replaces the trace completely instead of adding to it.
        HandOver(control, std::span<float>(volts), 3);
        QCOMPARE(control.TracePoints(), (QList<double>{1.5, -2.5, 3}));
        HandOver(control, std::span<std::int16_t>(counts), 3);
        // Raw counts are held unscaled, including both ends of the 16-bit range; any offset for
        // drawing must not show up here.
        QCOMPARE(control.TracePoints(), (QList<double>{-32768, 0, 32767}));
        HandOverBins(control, bins, 3);
        QCOMPARE(control.TracePoints(), (QList<double>{0, 7, 2}));

        const Variant visible = control.getByName(QStringLiteral("Visible"));
        // The flag answers with the 16-bit boolean type although tests also put a plain bool, so
        // callers that look at the type see a fixed one.
        QCOMPARE(visible.Type(), VariantType::Bool16);
        QVERIFY(visible.ToBool());
        QCOMPARE(control.get(dispid::kWindowHandle).Type(), VariantType::Int32);
    }

    void faultsRaise_data() {
        // The fault number selects the matching case in the switch of the test below, so rows and
        // cases have to be kept in step.
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("expected");
        QTest::newRow("put unknown number") << 0 << "Member not found: 999";
        QTest::newRow("get unknown number") << 1 << "Member not found: 999";
        QTest::newRow("a property invoked as a method") << 2 << "Member not found: 45";
        QTest::newRow("put unknown name") << 3 << "Member not found: Nope";
        QTest::newRow("get unknown name") << 4 << "Member not found: Nope";
        QTest::newRow("a property name invoked") << 5 << "Member not found: Visible";
        // A known member that refuses writing has its own message, while an unknown member and a
        // wrong kind of access share "Member not found".
        QTest::newRow("window handle is read-only") << 6 << "Property is read-only: -515";
        QTest::newRow("too few arguments") << 7 << "Wrong number of arguments";
        QTest::newRow("negative count") << 8 << "Invalid point count: -1";
        QTest::newRow("a number where the array goes") << 9 << "Type mismatch";
        QTest::newRow("display mode below -1") << 10 << "Invalid property value";
        QTest::newRow("gain not finite") << 11 << "Invalid property value";
        QTest::newRow("negative points per trace") << 12 << "Invalid property value";
        QTest::newRow("the hand-over method put") << 13 << "Member not found: 112";
        QTest::newRow("the hand-over method read by name") << 14 << "Member not found: ChartData";
    }
    void faultsRaise() {
        QFETCH(int, fault);
        QFETCH(QString, expected);
        ChartControl control;
        std::array<float, 4> kept{1, 2, 3, 4};
        // Gives the chart a known trace first. The faulty calls carry nines, so a call that was
        // partly taken before it was refused would show in the final comparison.
        HandOver(control, std::span<float>(kept), 4);
        std::array<float, 2> samples{9, 9};
        const QString nope = QStringLiteral("Nope");
        const QString error = ErrorTextOf([&] {
            // A well-formed hand-over of two samples; cases 8 and 9 spoil one argument each, so
            // the error can only come from that argument.
            std::array<Variant, 6> args{Variant(std::int16_t{1}),
                                        Variant(std::int32_t{2}),
                                        Variant(std::span<float>(samples)),
                                        Variant(),
                                        Variant(),
                                        Variant()};
            switch (fault) {
                case 0:
                    control.put(999, std::int32_t{1});
                    break;
                case 1:
                    control.get(999);
                    break;
                case 2:
                    control.invoke(chart::kScaleSelect, args);
                    break;
                case 3:
                    control.putByName(nope, std::int32_t{1});
                    break;
                case 4:
                    control.getByName(nope);
                    break;
                case 5:
                    control.invokeByName(QStringLiteral("Visible"), args);
                    break;
                case 6:
                    control.put(dispid::kWindowHandle, std::int32_t{1});
                    break;
                case 7:
                    // Passes the first two arguments only, so the array itself is absent.
                    control.invoke(chart::kTraceData, std::span(args).first(2));
                    break;
                case 8:
                    args[1] = std::int32_t{-1};
                    control.invoke(chart::kTraceData, args);
                    break;
                case 9:
                    args[2] = std::int32_t{9};
                    control.invoke(chart::kTraceData, args);
                    break;
                case 10:
                    control.put(chart::kDisplayMode, std::int16_t{-2});
                    break;
                case 11:
                    // Infinity is a valid double, so it passes any type check and must be refused
                    // for its value.
                    control.putByName(QStringLiteral("ChnXformGain"),
                                      std::numeric_limits<double>::infinity());
                    break;
                case 12:
                    control.put(chart::kPointsPerTrace, std::int32_t{-5});
                    break;
                case 13:
                    control.put(chart::kTraceData, std::int32_t{1});
                    break;
                case 14:
                    control.getByName(QString::fromLatin1(chart::kChartData));
                    break;
            }
        });
        QCOMPARE(error, expected);
        // A refused call leaves the trace as it was.
        QCOMPARE(control.TracePoints(), (QList<double>{1, 2, 3, 4}));
    }

    // A count beyond the caller's array is clamped: the chart never reads past it.
    void countBeyondArrayIsClamped() {
        ChartControl control;
        std::vector<float> samples{1, 2, 3};
        // Announces 32760 points with only three samples behind them; three are kept.
        HandOver(control, std::span<float>(samples), 32760);
        QCOMPARE(control.TracePoints(), (QList<double>{1, 2, 3}));
    }

    // --- Drawing -----------------------------------------------------------------------

    // The chart draws from its own copy: after the caller has overwritten its buffer, the
    // held points and the picture still show the trace as handed over. A step from +h
    // to -h must appear on the rows of +h (left quarter) and -h (right quarter) only.
    void drawsItsOwnCopyOfTheTrace_data() {
        QTest::addColumn<int>("points");
        QTest::addColumn<bool>("counts");
        // Twenty points leave many columns between neighbours, while 32760 put many points into
        // one column, so both stretching and condensing the trace are drawn.
        QTest::newRow("volts, fewer points than columns") << 20 << false;
        QTest::newRow("volts, 32760 points") << 32760 << false;
        QTest::newRow("raw counts, 1000 points") << 1000 << true;
    }
    void drawsItsOwnCopyOfTheTrace() {
        QFETCH(int, points);
        QFETCH(bool, counts);
        ChartControl control;
        control.resize(400, 300);
        control.put(chart::kSampleFormat, std::int32_t{counts ? 2 : 6});
        control.put(chart::kPointsPerTrace, points);
        std::vector<float> volts(static_cast<std::size_t>(points));
        std::vector<std::int16_t> raw(volts.size());
        for (int i = 0; i < points; ++i) {
            // The first half is high and the second half low, which puts the step in the middle of
            // the plot, well away from the two columns examined at a quarter and three quarters.
            volts[static_cast<std::size_t>(i)] = i < points / 2 ? 5.f : -5.f;
            raw[static_cast<std::size_t>(i)] = i < points / 2 ? 16384 : -16384;
        }
        if (counts) {
            // 16384 counts + 32768 is three quarters up the 0..65535 range.
            SetScales(control, 0, points - 1, 0, 65535);
            HandOver(control, std::span<std::int16_t>(raw), points);
            std::fill(raw.begin(), raw.end(), std::int16_t{0});
        } else {
            // On -10 to 10, 5 V is three quarters up and -5 V one quarter. The raw counts land at
            // the same heights on their own scale, so both kinds share the expected rows below.
            SetScales(control, 0, points - 1, -10, 20);
            HandOver(control, std::span<float>(volts), points);
            // Zero lies halfway up the scale, so a chart still reading the caller's memory would
            // draw a flat line in the middle and miss both expected rows.
            std::fill(volts.begin(), volts.end(), 0.f);
        }
        const QList<double> held = control.TracePoints();
        QCOMPARE(held.size(), points);
        QCOMPARE(held.first(), counts ? 16384.0 : 5.0);
        QCOMPARE(held.last(), counts ? -16384.0 : -5.0);
        // The description carries the point count, so a screen reader is told about the new trace
        // too.
        QVERIFY(control.accessibleDescription().contains(QString::number(points)));
        QCOMPARE(control.accessibleName(), QStringLiteral("Chart"));

        // grab() renders the widget off screen, so no window needs to be shown for this test.
        const QImage image = control.grab().toImage();
        const QRect plot = control.PlotArea();
        // A plot this tall keeps the two levels about 100 rows or more apart, so a one-row
        // tolerance cannot confuse them.
        QVERIFY(plot.width() > 300 && plot.height() > 200);
        // Rows count downwards, so the high level is the smaller offset: with a plot 241 rows
        // high, the levels sit 60 and 180 rows below the top.
        const int upper = plot.top() + (plot.height() - 1) / 4;
        const int lower = plot.top() + (plot.height() - 1) * 3 / 4;
        const QList<int> left = TraceRows(image, plot.left() + plot.width() / 4, plot);
        const QList<int> right = TraceRows(image, plot.left() + plot.width() * 3 / 4, plot);
        // One row of tolerance absorbs rounding. Checking the first and the last lit row also
        // rejects a line that is too thick. The message uses value(0) because first() is not
        // allowed on an empty list.
        QVERIFY2(
            !left.isEmpty() && std::abs(left.first() - upper) <= 1 &&
                std::abs(left.last() - upper) <= 1,
            qPrintable(QStringLiteral("left rows %1.. expected %2").arg(left.value(0)).arg(upper)));
        QVERIFY2(!right.isEmpty() && std::abs(right.first() - lower) <= 1 &&
                     std::abs(right.last() - lower) <= 1,
                 qPrintable(
                     QStringLiteral("right rows %1.. expected %2").arg(right.value(0)).arg(lower)));
        // The step itself joins the two levels: every row between them is lit somewhere.
        QSet<int> lit;
        for (int x = plot.left(); x <= plot.right(); ++x) {
            const QList<int> rows = TraceRows(image, x, plot);
            lit.unite(QSet<int>(rows.begin(), rows.end()));
        }
        // Rows are gathered over all columns because, with 20 points, the drop is spread over a
        // nineteenth of the plot width and no single column need contain all of it.
        for (int y = upper + 1; y < lower; ++y) {
            QVERIFY2(lit.contains(y), qPrintable(QStringLiteral("row %1 not joined").arg(y)));
        }
        // The rest of the plot is black background (grid lines are dim, not trace green).
        int black = 0;
        for (int y = plot.top(); y <= plot.bottom(); ++y) {
            for (int x = plot.left(); x <= plot.right(); ++x) {
                black += image.pixel(x, y) == qRgb(0, 0, 0) ? 1 : 0;
            }
        }
        // A fifth of the pixels is left for the trace and the grid. A filled area under the line
        // would use up far more than that.
        QVERIFY(black > plot.width() * plot.height() * 8 / 10);
    }

    // A histogram bin drawn as a bar from zero up to count x gain: one observation of
    // 1 with gain 100 fills the 0..100 range to the top.
    void drawsBinsAsBarsTimesGain_data() {
        QTest::addColumn<double>("gain");
        // The expected height is count times gain over the range of 100, limited to 1: gain 50
        // gives 0.5, gain 250 gives 2.5 and is cut to 1.
        QTest::addColumn<double>("heightFraction");
        QTest::newRow("gain 100: full height") << 100.0 << 1.0;
        QTest::newRow("gain 50: half height") << 50.0 << 0.5;
        QTest::newRow("gain 250: clipped to the top") << 250.0 << 1.0;
    }
    void drawsBinsAsBarsTimesGain() {
        QFETCH(double, gain);
        QFETCH(double, heightFraction);
        ChartControl control;
        control.resize(500, 300);
        control.SetStyle(ChartStyle::Bars);
        control.SetAxisTitles(QStringLiteral("Disk Write Time (ms)"),
                              QStringLiteral("Frequency %"));
        SetScales(control, 0, 100, 0, 100);
        // 101 bins are allocated and 100 handed over, one for each unit of the horizontal span.
        // Only bin 50 holds an observation.
        std::vector<std::int32_t> bins(101, 0);
        bins[50] = 1;
        control.putByName(QStringLiteral("ChnXformGain"), gain);
        HandOverBins(control, bins, 100);

        const QImage image = control.grab().toImage();
        const QRect plot = control.PlotArea();
        // Bin 50 covers 50 to 51, so its middle, 50.5, is examined; a column at the edge could
        // belong to the neighbouring bin after rounding.
        const int binColumn = plot.left() + ColumnOf(50.5, {0, 100}, plot.width());
        const QList<int> rows = TraceRows(image, binColumn, plot);
        // Measured up from the bottom row: with a plot 201 rows high, half height is 100 rows
        // above it.
        const int expectedTop =
            plot.bottom() - static_cast<int>(std::lround((plot.height() - 1) * heightFraction));
        QVERIFY(!rows.isEmpty());
        QVERIFY2(
            std::abs(rows.first() - expectedTop) <= 1,
            qPrintable(QStringLiteral("top %1, expected %2").arg(rows.first()).arg(expectedTop)));
        // The bar has to stand on the bottom row, where the value is zero; a bar floating above it
        // would fail here.
        QCOMPARE(rows.last(), plot.bottom());
        // The number of lit rows equals the distance they span only if there is no gap, for
        // example from a grid line drawn over the bar.
        QCOMPARE(rows.size(), rows.last() - rows.first() + 1);  // one solid bar
        // Empty bins draw nothing.
        QVERIFY(
            TraceRows(image, plot.left() + ColumnOf(20.5, {0, 100}, plot.width()), plot).isEmpty());
    }

    // --- Visibility and handle ---------------------------------------------------------

    // With a trace source the chart keeps nothing of a deferred hand-over; shown or
    // painted, it asks the source once and draws what the source hands over then. A source that
    // hands over nothing leaves an empty trace, never storage of the old count.
    void offScreenWithASourceKeepsNoCopy_data() {
        QTest::addColumn<bool>("sourceAnswers");
        QTest::newRow("source hands the trace over") << true;
        QTest::newRow("source hands nothing over") << false;
    }
    void offScreenWithASourceKeepsNoCopy() {
        QFETCH(bool, sourceAnswers);
        QWidget window;
        // The window is the parent and deletes the chart, so there is no delete here.
        auto* control = new ChartControl(&window);
        control->SetStyle(ChartStyle::Bars);
        SetScales(*control, 0, 100, 0, 100);
        std::vector<std::int32_t> bins(101, 0);
        int asked = 0;
        // The source answers by calling back into the chart with an ordinary hand-over while the
        // chart is still asking. The chart has to accept that nested call.
        control->SetTraceSource([&] {
            ++asked;
            if (sourceAnswers) {
                HandOverBins(*control, bins, 100);
            }
        });
        bins[3] = 1;
        HandOverBins(*control, bins, 100);
        bins[3] = 7;  // a copy taken at the hand-over would still say 1
        // The deferred hand-over is counted although nothing was copied, and the source is not
        // asked before the trace is needed.
        QCOMPARE(control->HandOverCount(), std::uint64_t{1});
        QCOMPARE(asked, 0);
        // The description already reports the announced 100 points, though the chart does not hold
        // them yet.
        QVERIFY(control->accessibleDescription().contains(QStringLiteral("100")));

        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(asked, 1);
        const QList<double> held = control->TracePoints();
        QCOMPARE(asked, 1);  // held now: no second question
        if (sourceAnswers) {
            QCOMPARE(held.size(), 100);
            // 7 was written after the hand-over, so it can only have come from asking the source
            // when the window was shown.
            QCOMPARE(held.value(3), 7.0);
            // One for the deferred hand-over and one for the source's own answer.
            QCOMPARE(control->HandOverCount(), std::uint64_t{2});
        } else {
            QVERIFY(held.isEmpty());
            // The spaces around the zero keep a description that still says 100 from matching.
            QVERIFY(control->accessibleDescription().contains(QStringLiteral(" 0 ")));
        }
        control->grab();  // paints from what is held, whichever way it went

        // On screen in a deferred mode a hand-over is not copied either: the next paint
        // asks the source once for what is current then, and a paint with nothing new
        // handed over asks nothing.
        HandOverBins(*control, bins, 100);
        // Two hand-overs before one paint must still lead to a single question, and changing the
        // bin afterwards shows that the answer is read at paint time.
        HandOverBins(*control, bins, 100);
        bins[3] = 9;
        QCOMPARE(asked, 1);
        control->grab();
        QCOMPARE(asked, 2);
        control->grab();
        QCOMPARE(asked, 2);
        // With a silent source the trace is empty, so value() falls back to -1; otherwise bin 3
        // holds the 9 that was current at the paint.
        QCOMPARE(control->TracePoints().value(3, -1.0), sourceAnswers ? 9.0 : -1.0);
        // Mode -1 draws inside the hand-over and keeps what it was handed.
        control->put(dispid::chart::kDisplayMode, std::int16_t{-1});
        HandOverBins(*control, bins, 100);
        bins[3] = 11;
        // Still 9 although the caller's bin now says 11, so the trace was copied in the hand-over.
        // It holds for the silent source too, as the source is not asked.
        QCOMPARE(control->TracePoints().value(3), 9.0);
        QCOMPARE(asked, 2);
    }

    // "Visible" is the chart's own flag: hiding its window leaves it true.
    void visibleIsTheChartsOwnFlag() {
        QWidget window;
        auto* control = new ChartControl(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QString visible = QStringLiteral("Visible");
        control->putByName(visible, false);
        QVERIFY(!control->getByName(visible).ToBool());
        QVERIFY(control->isHidden());
        // The flag was cleared with a plain bool and is set with a Bool16 here, so both kinds of
        // argument are covered.
        control->putByName(visible, Bool16(true));
        QVERIFY(control->getByName(visible).ToBool());
        QVERIFY(control->isVisible());
        window.hide();
        // QWidget::isVisible() would be false here because the parent is hidden, so the member
        // cannot simply pass that on.
        QVERIFY(control->getByName(visible).ToBool());
    }

    // The handle is a stable, distinct identifier, and reading it must not turn the chart
    // into a native window (which would slow every repaint).
    void windowHandleIsStableAndCheap() {
        QWidget window;
        auto* first = new ChartControl(&window);
        auto* second = new ChartControl(&window);
        window.show();
        const std::int32_t handle = first->get(dispid::kWindowHandle).ToInt32();
        // Zero is kept out so that callers can use it for "no handle".
        QVERIFY(handle != 0);
        QCOMPARE(first->get(dispid::kWindowHandle).ToInt32(), handle);
        QVERIFY(second->get(dispid::kWindowHandle).ToInt32() != handle);
        QVERIFY(!first->testAttribute(Qt::WA_NativeWindow));
        // internalWinId() reports the native handle without creating one, whereas winId() would
        // create it and spoil the check.
        QCOMPARE(first->internalWinId(), WId{0});
    }

    // --- Repaint policy ----------------------------------------------------------------

    void atOnceRepaintsInsideEveryHandOver() {
        ChartControl control;
        control.resize(600, 400);
        PaintCounter counter(&control);
        QVERIFY(ShowAndWaitForPaint(control, counter));
        control.put(chart::kDisplayMode, std::int16_t{-1});
        // Handles any repaint still queued from the mode change, so that it cannot be counted
        // against the first hand-over.
        QCoreApplication::processEvents();
        std::vector<float> samples(1000, 1.f);
        for (int i = 0; i < 5; ++i) {
            const int before = counter.paints;
            HandOver(control, std::span<float>(samples), 1000);
            // No event-loop turn happens between the baseline and this check, so the one extra
            // paint must have run inside the hand-over itself.
            QCOMPARE(counter.paints, before + 1);
        }
    }

    // In the deferred modes a burst of hand-overs without an event-loop turn paints
    // nothing inside the calls, then at most once per turn.
    void deferredModesPaintAfterTheBurst_data() {
        QTest::addColumn<int>("mode");
        // 0 and 33 are the two deferred settings tried here; -1 is the one that paints at once.
        QTest::newRow("when idle") << 0;
        QTest::newRow("fixed interval") << 33;
    }
    void deferredModesPaintAfterTheBurst() {
        QFETCH(int, mode);
        ChartControl control;
        control.resize(600, 400);
        PaintCounter counter(&control);
        QVERIFY(ShowAndWaitForPaint(control, counter));
        control.put(chart::kDisplayMode, static_cast<std::int16_t>(mode));
        QTest::qWait(50);
        const int before = counter.paints;
        std::vector<float> samples(1000);
        for (int i = 0; i < 100; ++i) {
            // Each trace has its own level, and the last one is 99 % 10 = 9, which tells the
            // newest trace apart from the one before it.
            std::fill(samples.begin(), samples.end(), static_cast<float>(i % 10));
            HandOver(control, std::span<float>(samples), 1000);
        }
        QCOMPARE(counter.paints, before);
        QCOMPARE(control.TracePoints().last(), 9.0);  // the latest trace is what is held

        QElapsedTimer waited;
        waited.start();
        // Turns the event loop by hand until the first paint, for at most two seconds, so that
        // paints can be counted for each turn.
        while (counter.paints == before && waited.elapsed() < 2000) {
            const int turnStart = counter.paints;
            QCoreApplication::processEvents();
            QVERIFY(counter.paints - turnStart <= 1);
            QThread::msleep(1);
        }
        // The hundred hand-overs were merged into a single paint.
        QCOMPARE(counter.paints, before + 1);
        // Nothing new: no further paints.
        QTest::qWait(100);
        QCOMPARE(counter.paints, before + 1);
    }

    // Hand-overs arriving on every event-loop turn repaint at most once a frame (or once
    // an interval), never on every turn.
    void deferredModesLimitTheFrameRate_data() {
        QTest::addColumn<int>("mode");
        // The shortest time expected between two paints, used for the upper limit below: 16 ms for
        // mode 0 and the interval itself for mode 33.
        QTest::addColumn<int>("frameMs");
        QTest::newRow("when idle") << 0 << 16;
        QTest::newRow("fixed interval") << 33 << 33;
    }
    void deferredModesLimitTheFrameRate() {
        QFETCH(int, mode);
        QFETCH(int, frameMs);
        ChartControl control;
        control.resize(600, 400);
        PaintCounter counter(&control);
        QVERIFY(ShowAndWaitForPaint(control, counter));
        control.put(chart::kDisplayMode, static_cast<std::int16_t>(mode));
        QTest::qWait(50);
        const int before = counter.paints;
        std::vector<float> samples(32760, 1.f);
        QElapsedTimer elapsed;
        elapsed.start();
        int turns = 0;
        while (elapsed.elapsed() < 300) {
            const int paintsBefore = counter.paints;
            HandOver(control, std::span<float>(samples), 32760);
            // Even after a frame's time has passed, the hand-over must not paint by itself;
            // painting is left to the event loop.
            QCOMPARE(counter.paints, paintsBefore);
            QCoreApplication::processEvents();
            QThread::msleep(1);
            ++turns;
        }
        const int paints = counter.paints - before;
        // Coarse timers may fire up to 5 % early; allow for that and for the edges.
        const double allowed = elapsed.elapsed() / (frameMs * 0.9) + 2;
        // For 300 ms the limit is 300 / 14.4 + 2, or 22 paints, in mode 0 and 300 / 29.7 + 2, or
        // 12 paints, in mode 33. At least one paint is required too, because a timer restarted by
        // every hand-over would never fire.
        QVERIFY2(paints >= 1 && paints <= allowed,
                 qPrintable(QStringLiteral("%1 paints in %2 turns, %3 ms")
                                .arg(paints)
                                .arg(turns)
                                .arg(elapsed.elapsed())));
    }

    // The steady state allocates nothing: hand-overs of a size already seen copy into
    // the storage the chart has; a larger one grows it (which shows the count works).
    void steadyHandOverDoesNotAllocate() {
        ChartControl control;
        control.resize(600, 400);
        control.show();
        QVERIFY(QTest::qWaitForWindowExposed(&control));
        control.put(chart::kPointsPerTrace, std::int32_t{32760});
        // The array is larger than the steady count, so the same samples serve for the larger
        // hand-over at the end without being clamped.
        std::vector<float> samples(40000, 2.f);
        // This first hand-over also brings the storage to its steady size, so it has to come
        // before the counting starts.
        HandOver(control, std::span<float>(samples), 32760);  // starts the repaint timer

        long allocations = 0;
        {
            AllocationCount count;
            for (int i = 0; i < 50; ++i) {
                HandOver(control, std::span<float>(samples), 32760);
            }
            // The count is read inside the scope and compared outside it, so allocations made by
            // the test macros are not included.
            allocations = count.Now();
        }
        QCOMPARE(allocations, 0L);

        {
            AllocationCount count;
            // 40000 points exceed the 32760 already seen, so the storage has to grow. A counter
            // that missed allocations would also pass the zero check above, and this catches it.
            HandOver(control, std::span<float>(samples), 40000);
            allocations = count.Now();
        }
        QVERIFY(allocations > 0);
    }
};

// QTEST_MAIN supplies main() with the application object that must exist before any widget is
// created.
QTEST_MAIN(TestChartControl)
#include "test_chart_control.moc"
