/*
 * Checks how a histogram window, its chart, its three scroll bars, the run model and a CHistogram
 * act together. Tests open windows through a fixture that owns the model and an optional
 * histogram, drive them with activation, bar moves, button clicks or new observations, and read
 * the results back from chart properties, label texts and command check marks. A synthetic
 * activation event stands in for the platform's in most tests, so those checks do not wait on a
 * window manager. Closing a window only schedules its deletion, so tests that look at the state
 * after deletion must first flush the deferred deletes.
 */
#include "c_histogram.h"
#include "chart_control.h"
#include "dispids.h"
#include "histogram_window.h"
#include "paint_counter.h"
#include "run_model.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include <memory>
#include <numeric>

using namespace kestrova;
using kestrova::testing::PaintCounter;
namespace chart = kestrova::dispid::chart;

// Lets the kind be stored in QTest data columns and fetched again. The macro has to stand at
// global scope, hence the qualified name and its place before the unnamed namespace.
Q_DECLARE_METATYPE(kestrova::HistogramKind)

namespace {

// Delivers the event synchronously, so its effects are complete on return. It does not make the
// window active for the platform. The event may live on the stack because sendEvent does not take
// ownership.
void Activate(QWidget* window) {
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(window, &activate);
}

// Deletes at once the objects that are waiting on deleteLater. Without a running event loop, a
// window closed with WA_DeleteOnClose would otherwise stay allocated and its QPointer would stay
// set.
void RunDeferredDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A run's histogram and the model, as the main window holds them, and the windows opened
// on them. Windows still open at the end are closed, so that no chart outlives its binding.
class Fixture {
public:
    // The window gets a getter instead of a histogram pointer, so it sees whatever the fixture
    // holds at the time of the call, including null before a test creates one. The getter captures
    // the fixture, which therefore has to outlive the window. The caller must not delete the
    // result, as closing does that.
    HistogramWindow* Open(HistogramKind kind) {
        auto* window = new HistogramWindow(kind, model, [this] { return histogram.get(); });
        m_windows.append(window);
        return window;
    }
    // Entries whose window was already deleted during the test have turned null and are skipped.
    ~Fixture() {
        for (const QPointer<HistogramWindow>& window : m_windows) {
            if (window) {
                window->close();
            }
        }
        // Deletion has to happen here, in the destructor body, while the histogram and the model
        // still exist. The members are destroyed only after the body ends.
        RunDeferredDeletes();
    }

    RunModel model;
    // Null until a test assigns it, which lets a test open a window before there is any histogram.
    std::unique_ptr<CHistogram> histogram;

private:
    QList<QPointer<HistogramWindow>> m_windows;
};

// Children are looked up by object name, so renaming a widget breaks these helpers. A missing
// child gives null here and in Bar, while Readout dereferences the result directly.
ChartControl* ChartOf(HistogramWindow* window) {
    return window->findChild<ChartControl*>(QStringLiteral("Histo"));
}
QScrollBar* Bar(HistogramWindow* window, const char* name) {
    return window->findChild<QScrollBar*>(QLatin1String(name));
}
QString Readout(HistogramWindow* window, const char* name) {
    return window->findChild<QLabel*>(QLatin1String(name))->text();
}
// Reads a property back from the chart itself, not from a bar or label, so it shows what was
// really sent to the chart.
int Scale(HistogramWindow* window, int member) {
    return window->Histo().get(member).ToInt32();
}

}  // namespace

class TestHistogramWindow : public QObject {
    Q_OBJECT

private slots:
    // QTest does not run a slot whose name ends in _data as a test. This one holds rows for
    // another data slot to call.
    void kinds_data() {
        QTest::addColumn<HistogramKind>("kind");
        QTest::newRow("buffer interval") << HistogramKind::BufInterval;
        QTest::newRow("disk write") << HistogramKind::DiskWrite;
        QTest::newRow("total time") << HistogramKind::TotalTime;
    }

    // chartSpan is the chart's own initial horizontal span, whereas timeMaximum and rangeInitial
    // belong to the bars. They are separate columns because they disagree: the disk write chart
    // spans 100 while its range bar stands at 1023.
    void dressingPerKind_data() {
        QTest::addColumn<HistogramKind>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("chartSpan");
        QTest::addColumn<int>("timeMaximum");
        QTest::addColumn<int>("rangeInitial");
        QTest::addColumn<bool>("chartTip");
        QTest::newRow("buffer interval")
            << HistogramKind::BufInterval << "Buffer Interval Histogram" << 1024 << 1024 << 1023
            << true;
        QTest::newRow("disk write") << HistogramKind::DiskWrite << "Disk Write Time Histogram"
                                    << 100 << 1023 << 1023 << false;
        QTest::newRow("total time")
            << HistogramKind::TotalTime << "Total Time Histogram" << 1024 << 1024 << 500 << true;
    }
    void dressingPerKind() {
        QFETCH(HistogramKind, kind);
        QFETCH(QString, title);
        QFETCH(int, chartSpan);
        QFETCH(int, timeMaximum);
        QFETCH(int, rangeInitial);
        QFETCH(bool, chartTip);
        Fixture fixture;
        HistogramWindow* window = fixture.Open(kind);
        QCOMPARE(window->windowTitle(), title);
        QCOMPARE(window->Kind(), kind);
        QVERIFY(window->isWindow());
        QVERIFY(!(window->windowFlags() & Qt::WindowMaximizeButtonHint));
        // Equal minimum and maximum sizes mean that the window cannot be resized.
        QCOMPARE(window->minimumSize(), window->maximumSize());
        QVERIFY(window->testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(window->palette().color(QPalette::Window), QColor(Qt::black));

        // The chart's own initial scales, before any bar has moved.
        QCOMPARE(Scale(window, chart::kHorizontalStart), 0);
        QCOMPARE(Scale(window, chart::kHorizontalSpan), chartSpan);
        QCOMPARE(Scale(window, chart::kVerticalStart), 0);
        QCOMPARE(Scale(window, chart::kVerticalSpan), 100);
        QCOMPARE(ChartOf(window)->CurrentStyle(), ChartStyle::Bars);
        QCOMPARE(ChartOf(window)->toolTip().isEmpty(), !chartTip);

        struct BarCase {
            const char* name;
            int minimum, maximum, pageStep, value;
        };
        // RescaleX starts at 16 and RescaleY at 1, so neither span can be set to zero. Only
        // OffsetX goes down to 0.
        for (const BarCase& expected :
             {BarCase{"RescaleY", 1, 100, 10, 100}, BarCase{"OffsetX", 0, timeMaximum, 128, 1},
              BarCase{"RescaleX", 16, timeMaximum, 128, rangeInitial}}) {
            QScrollBar* bar = Bar(window, expected.name);
            QVERIFY2(bar != nullptr, expected.name);
            QCOMPARE(bar->orientation(), Qt::Horizontal);
            QCOMPARE(bar->minimum(), expected.minimum);
            QCOMPARE(bar->maximum(), expected.maximum);
            QCOMPARE(bar->singleStep(), 1);
            QCOMPARE(bar->pageStep(), expected.pageStep);
            QCOMPARE(bar->value(), expected.value);
        }
        // The initial texts are the same for all three kinds and do not follow from the bars: the
        // total time window reads 1023 ms although its range bar stands at 500. They agree with
        // the bars only after the first activation.
        QCOMPARE(Readout(window, "lbFreqRange"), QStringLiteral("100%"));
        QCOMPARE(Readout(window, "lbTimeStart"), QStringLiteral("1 ms"));
        QCOMPARE(Readout(window, "lbTimeRange"), QStringLiteral("1023 ms"));

        // The position is compared after showing, with two pixels of slack over both axes
        // together, since integer centres round.
        window->show();
        const QPoint screenCentre = window->screen()->availableGeometry().center();
        QVERIFY((window->frameGeometry().center() - screenCentre).manhattanLength() <= 2);
    }

    // Setting a bar to the value it already has sends nothing: the disk window's range is
    // already at its top, so its chart keeps its own 0..100 ms view. Sentinel values show
    // which members were written.
    void firstActivationScales_data() {
        QTest::addColumn<HistogramKind>("kind");
        QTest::addColumn<int>("span");
        QTest::addColumn<QString>("rangeText");
        QTest::newRow("buffer interval") << HistogramKind::BufInterval << 1024 << "1024 ms";
        QTest::newRow("disk write") << HistogramKind::DiskWrite << 100 << "1023 ms";
        QTest::newRow("total time") << HistogramKind::TotalTime << 1024 << "1024 ms";
    }
    void firstActivationScales() {
        QFETCH(HistogramKind, kind);
        QFETCH(int, span);
        QFETCH(QString, rangeText);
        Fixture fixture;
        HistogramWindow* window = fixture.Open(kind);
        // OffsetX rests at 1, so activation moves it to 0 and overwrites the 77. RescaleY already
        // rests at 100, so nothing is sent and the 55 survives.
        window->Histo().put(chart::kHorizontalStart, std::int16_t{77});
        window->Histo().put(chart::kVerticalSpan, std::int16_t{55});
        window->Histo().put(chart::kScaleSelect, std::int16_t{7});

        Activate(window);
        QCOMPARE(Scale(window, chart::kScaleSelect), 1);
        QCOMPARE(Scale(window, chart::kHorizontalStart), 0);
        QCOMPARE(Scale(window, chart::kHorizontalSpan), span);
        QCOMPARE(Scale(window, chart::kVerticalSpan), 55);
        QCOMPARE(Readout(window, "lbTimeStart"), QStringLiteral("0 ms"));
        // The label is refreshed even for kinds whose range bar does not change. For buffer
        // interval the bar goes from 1023 to 1024, so both the chart and the text follow.
        QCOMPARE(Readout(window, "lbTimeRange"), rangeText);
        QCOMPARE(Readout(window, "lbFreqRange"), QStringLiteral("100%"));
    }

    void resetAtFullScaleSendsNothing() {
        Fixture fixture;
        HistogramWindow* window = fixture.Open(HistogramKind::BufInterval);
        Activate(window);
        // The sentinels must be written after the activation, which leaves the bars at 0, 1024 and
        // 100. Written earlier, the 77 would be lost when OffsetX moves from 1 to 0. With the bars
        // already at rest, Reset changes none of them, and even the scale selector keeps its 7.
        window->Histo().put(chart::kScaleSelect, std::int16_t{7});
        window->Histo().put(chart::kHorizontalStart, std::int16_t{77});
        window->Histo().put(chart::kHorizontalSpan, std::int32_t{777});
        window->Histo().put(chart::kVerticalSpan, std::int16_t{55});
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("cmdReset")),
                          Qt::LeftButton);
        QCOMPARE(Scale(window, chart::kScaleSelect), 7);
        QCOMPARE(Scale(window, chart::kHorizontalStart), 77);
        QCOMPARE(Scale(window, chart::kHorizontalSpan), 777);
        QCOMPARE(Scale(window, chart::kVerticalSpan), 55);
    }

    // A zoomed window returns to full scale by Reset and by becoming active again.
    void zoomThenRestore_data() {
        QTest::addColumn<bool>("byReactivation");
        QTest::newRow("reset button") << false;
        QTest::newRow("window activated again") << true;
    }
    void zoomThenRestore() {
        QFETCH(bool, byReactivation);
        Fixture fixture;
        HistogramWindow* window = fixture.Open(HistogramKind::TotalTime);
        Activate(window);
        // The three values differ from each other and from the resting positions, so every call is
        // a real change and a bar wired to the wrong property would show up.
        Bar(window, "OffsetX")->setValue(200);
        Bar(window, "RescaleX")->setValue(300);
        Bar(window, "RescaleY")->setValue(40);
        QCOMPARE(Scale(window, chart::kHorizontalStart), 200);
        QCOMPARE(Scale(window, chart::kHorizontalSpan), 300);
        QCOMPARE(Scale(window, chart::kVerticalSpan), 40);
        QCOMPARE(Readout(window, "lbTimeStart"), QStringLiteral("200 ms"));
        QCOMPARE(Readout(window, "lbTimeRange"), QStringLiteral("300 ms"));
        QCOMPARE(Readout(window, "lbFreqRange"), QStringLiteral("40%"));

        if (byReactivation) {
            // Both branches must end in the same state, because the checks after them are shared.
            // Here all three bars really move, unlike in the test of Reset at full scale.
            Activate(window);
        } else {
            QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("cmdReset")),
                              Qt::LeftButton);
        }
        QCOMPARE(Scale(window, chart::kHorizontalStart), 0);
        QCOMPARE(Scale(window, chart::kHorizontalSpan), 1024);
        QCOMPARE(Scale(window, chart::kVerticalSpan), 100);
        QCOMPARE(Readout(window, "lbTimeStart"), QStringLiteral("0 ms"));
        QCOMPARE(Readout(window, "lbTimeRange"), QStringLiteral("1024 ms"));
        QCOMPARE(Readout(window, "lbFreqRange"), QStringLiteral("100%"));
    }

    // While the thumb is held the bar's value does not move, yet the chart and the read-out
    // must follow every step.
    void thumbDragFollowsEveryStep() {
        Fixture fixture;
        HistogramWindow* window = fixture.Open(HistogramKind::BufInterval);
        Activate(window);
        QScrollBar* offset = Bar(window, "OffsetX");
        offset->setSliderDown(true);
        // Starts at 1 because activation left the bar at 0, and setting a slider to the position
        // it already has signals nothing.
        for (int step = 1; step <= 5; ++step) {
            offset->setSliderPosition(step);
            QCOMPARE(Readout(window, "lbTimeStart"), QStringLiteral("%1 ms").arg(step));
            QCOMPARE(Scale(window, chart::kHorizontalStart), step);
        }
        // Releasing the slider commits the held position to the bar's value, which is why value()
        // can be checked only from here on.
        offset->setSliderDown(false);
        QCOMPARE(offset->value(), 5);
        QCOMPARE(Readout(window, "lbTimeStart"), QStringLiteral("5 ms"));
    }

    // The same through real mouse events on the shown window.
    void mouseDragUpdatesBeforeRelease() {
        Fixture fixture;
        HistogramWindow* window = fixture.Open(HistogramKind::BufInterval);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        Activate(window);
        QScrollBar* offset = Bar(window, "OffsetX");
        // The option is filled by hand because QScrollBar's own initStyleOption is protected. It
        // must mirror the bar's current state, or the style would compute the thumb at the wrong
        // place.
        QStyleOptionSlider option;
        option.initFrom(offset);
        option.orientation = Qt::Horizontal;
        option.minimum = offset->minimum();
        option.maximum = offset->maximum();
        option.sliderPosition = offset->sliderPosition();
        option.sliderValue = offset->value();
        option.pageStep = offset->pageStep();
        option.singleStep = offset->singleStep();
        const QRect thumb = offset->style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                            QStyle::SC_ScrollBarSlider, offset);
        QVERIFY(thumb.isValid());

        // The press has to land on the thumb. On the groove it would page the bar instead of
        // starting a drag.
        QTest::mousePress(offset, Qt::LeftButton, Qt::NoModifier, thumb.center());
        // A move event names no button as its cause but lists the left one as held, which is what
        // makes the bar treat it as a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(thumb.center() + QPoint(30, 0)),
                         offset->mapToGlobal(QPointF(thumb.center() + QPoint(30, 0))), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(offset, &move);
        // How far 30 pixels move the bar depends on the style and the bar's width, so the test
        // reads the position reached instead of expecting a fixed one. Above 0 proves movement,
        // since activation left the bar at 0.
        const int held = offset->sliderPosition();
        QVERIFY(held > 0);
        QCOMPARE(Readout(window, "lbTimeStart"), QStringLiteral("%1 ms").arg(held));
        QCOMPARE(Scale(window, chart::kHorizontalStart), held);
        // Released at the point of the last move, so that the release itself does not shift the
        // position.
        QTest::mouseRelease(offset, Qt::LeftButton, Qt::NoModifier, thumb.center() + QPoint(30, 0));
        QCOMPARE(offset->value(), held);
    }

    void openStateFollowsWindow_data() { kinds_data(); }
    void openStateFollowsWindow() {
        QFETCH(HistogramKind, kind);
        Fixture fixture;
        fixture.histogram = std::make_unique<CHistogram>();
        QPointer<HistogramWindow> window = fixture.Open(kind);
        QVERIFY(fixture.histogram->Chart() == &window->Histo());  // bound on load
        const UiCommand menu = RunModel::MenuOf(kind);
        const UiCommand tool = RunModel::ToolOf(kind);
        // The spy is attached after opening, so it records only what showing and activating the
        // window cause.
        QSignalSpy checks(&fixture.model, &RunModel::checkedChanged);
        QVERIFY(!fixture.model.IsChecked(menu));

        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));  // the platform's own activation
        QVERIFY(fixture.model.IsChecked(menu));
        QVERIFY(fixture.model.IsChecked(tool));
        // The pressed button first, then the menu item.
        QCOMPARE(checks.size(), 2);
        // The first index picks the emission and the second its argument, so this checks the order
        // of the signals as well as their commands.
        QCOMPARE(checks[0][0].value<UiCommand>(), tool);
        QCOMPARE(checks[1][0].value<UiCommand>(), menu);

        window->close();
        // close() only posts the deletion, so the QPointer would still be set without this call.
        RunDeferredDeletes();
        QVERIFY(window.isNull());
        QVERIFY(!fixture.model.IsChecked(menu));
        QVERIFY(!fixture.model.IsChecked(tool));
        QVERIFY(fixture.histogram->Chart() == nullptr);
    }

    // The histogram keeps counting while its window is closed; the next window shows every
    // count at once, and the gain of the full total once it becomes active (the counts made
    // while closed reach no new maximum, so nothing else would refresh the gain).
    void reopenShowsCountsMadeWhileClosed() {
        Fixture fixture;
        fixture.histogram = std::make_unique<CHistogram>();
        HistogramWindow* first = fixture.Open(HistogramKind::BufInterval);
        Activate(first);
        // These give bin 3 a count of 2, the maximum so far. The later 7 only raises bin 7 to 2 as
        // well, and 9 reaches 1, so the maximum stays at 2 while the total grows from 3 to 6.
        for (int ms : {3, 3, 7}) {
            fixture.histogram->NewData(ms);
        }
        first->close();
        for (int ms : {7, 9, 2000}) {
            fixture.histogram->NewData(ms);
        }

        HistogramWindow* second = fixture.Open(HistogramKind::BufInterval);
        const QList<double> shown = ChartOf(second)->TracePoints();
        QCOMPARE(shown.size(), 1024);
        QCOMPARE(shown[3], 2.0);
        QCOMPARE(shown[7], 2.0);
        QCOMPARE(shown[9], 1.0);
        // The points add up to 2 + 2 + 1 = 5 although six observations were made. The 2000 ms one
        // is not among the 1024 points shown, yet it counts in the total of 6 that sets the gain.
        QCOMPARE(std::accumulate(shown.begin(), shown.end(), 0.0), 5.0);  // 2000 ms: last bin
        const auto gain = [&] {
            return second->Histo().getByName(QStringLiteral("ChnXformGain")).ToDouble();
        };
        QVERIFY(gain() != (1.0 / 6.0) * 100.0);
        Activate(second);
        // Compared with == because QCOMPARE on doubles allows a small tolerance, and the gain must
        // match exactly. The check before activation proves that the activation is what sets it.
        QVERIFY(gain() == (1.0 / 6.0) * 100.0);
    }

    // A run loads the histogram windows hidden. Their charts must still receive every
    // observation (a window shown later shows them all), but painting a chart nobody
    // sees would cost the measured pass: it paints only once its window is shown.
    void hiddenWindowChartTakesEveryObservationButNeverPaints() {
        Fixture fixture;
        fixture.histogram = std::make_unique<CHistogram>();
        HistogramWindow* window = fixture.Open(HistogramKind::BufInterval);
        ChartControl* chart = ChartOf(window);
        PaintCounter counter(chart);
        QVERIFY(chart->ChartVisible());  // the chart's own flag: data keeps flowing

        // Only the difference matters, because binding may already have handed data to the chart.
        const std::uint64_t before = chart->HandOverCount();
        for (int i = 0; i < 300; ++i) {
            fixture.histogram->NewData(i % 7);
            // Exactly one hand-over for each observation, checked inside the loop so that a
            // skipped or batched one fails at the step where it happens.
            QCOMPARE(chart->HandOverCount(), before + std::uint64_t(i + 1));
            if (i % 50 == 0) {
                QTest::qWait(40);  // room for any repaint timer to fire
            }
        }
        // A last spell of event processing, so that a paint delayed past the final observation
        // would still be counted.
        QTest::qWait(100);
        QCOMPARE(counter.paints, 0);
        // Asked for its points, the hidden chart gets them from the histogram: all 300.
        const QList<double> held = chart->TracePoints();
        QCOMPARE(std::accumulate(held.begin(), held.end(), 0.0), 300.0);
        QCOMPARE(counter.paints, 0);

        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Paint events arrive through the event loop, so the check is retried until it holds or
        // times out.
        QTRY_VERIFY(counter.paints > 0);
        // 300 is 42 full rounds of 0 to 6 plus six more values, 0 to 5. Those bins hold 43 each
        // and bin 6 holds 42, which gives 6 * 43 + 42 = 300.
        QCOMPARE(chart->TracePoints().value(6), 42.0);  // 6 ms: 42 of 300 observations
    }

    // A window closing late (after a new one of its kind was loaded) must not take the
    // histogram away from the new one.
    void closingAStaleWindowKeepsTheNewBinding() {
        Fixture fixture;
        fixture.histogram = std::make_unique<CHistogram>();
        HistogramWindow* stale = fixture.Open(HistogramKind::DiskWrite);
        // Opening the second window rebinds the one histogram to its chart, which leaves the first
        // window open but unbound.
        HistogramWindow* current = fixture.Open(HistogramKind::DiskWrite);
        QVERIFY(fixture.histogram->Chart() == &current->Histo());
        // Deferred deletes are not run here, so the next check covers the close itself. The stale
        // window is deleted later by the fixture.
        stale->close();
        QVERIFY(fixture.histogram->Chart() == &current->Histo());
    }

    void windowBeforeAnyHistogram() {
        Fixture fixture;
        // The getter returns null at this point, so loading, showing, activating and asking for
        // points all have to work without a histogram.
        QPointer<HistogramWindow> window = fixture.Open(HistogramKind::TotalTime);
        window->show();
        Activate(window);
        QVERIFY(ChartOf(window)->TracePoints().isEmpty());
        QVERIFY(fixture.model.IsChecked(UiCommand::MenuTotalTime));
        QCOMPARE(Readout(window, "lbTimeStart"), QStringLiteral("0 ms"));  // reset still runs

        // A later Start binds its histogram to the open window's chart.
        fixture.histogram = std::make_unique<CHistogram>();
        // Counted before the chart is bound, so the point can reach the chart only from what the
        // histogram already holds.
        fixture.histogram->NewData(12);
        fixture.histogram->SetChart(&window->Histo());
        QCOMPARE(ChartOf(window)->TracePoints().value(12), 1.0);

        window->close();
        RunDeferredDeletes();
        QVERIFY(window.isNull());
        QVERIFY(!fixture.model.IsChecked(UiCommand::MenuTotalTime));
    }

    // The buttons travel as int and are turned back into Qt::MouseButtons when the event is built.
    // The combined row shows that the left button being among those held is not enough.
    void dragHandleNeedsTheLeftButtonAlone_data() {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("requests");
        QTest::newRow("left") << int(Qt::LeftButton) << 1;
        QTest::newRow("left and right") << int(Qt::LeftButton | Qt::RightButton) << 0;
        QTest::newRow("right") << int(Qt::RightButton) << 0;
        QTest::newRow("none") << int(Qt::NoButton) << 0;
    }
    void dragHandleNeedsTheLeftButtonAlone() {
        QFETCH(int, buttons);
        QFETCH(int, requests);
        Fixture fixture;
        HistogramWindow* window = fixture.Open(HistogramKind::DiskWrite);
        auto* handle = window->findChild<QLabel*>(QStringLiteral("DragSource"));
        QVERIFY(handle != nullptr);
        QVERIFY(!handle->pixmap().isNull());
        QSignalSpy spy(window, &HistogramWindow::dragRequested);
        // The event goes straight to the label, with no press before it, so the held buttons in
        // the move event alone decide whether a drag is requested.
        QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), handle->mapToGlobal(QPointF(5, 5)),
                         Qt::NoButton, Qt::MouseButtons(buttons), Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &move);
        QCOMPARE(spy.size(), requests);
    }
};

// Supplies main() with an application object and runs the private slots as tests. The moc output
// is included below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestHistogramWindow)
#include "test_histogram_window.moc"
