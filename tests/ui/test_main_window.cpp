// End-to-end runs through the main window with the real components: the simulated driver,
// the real streamer, counter, chart and pipeline, under the offscreen platform.
#include "acq_data.h"
#include "c_histogram.h"
#include "chart_control.h"
#include "component_factory.h"
#include "dispids.h"
#include "histogram_window.h"
#include "histogram_window_set.h"
#include "main_window.h"
#include "paint_counter.h"
#include "run.h"
#include "run_controller.h"
#include "settings_store.h"
#include "window_rig.h"

#include <QAccessible>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

#include <array>
#include <memory>
#include <span>

using namespace kestrova;
using kestrova::testing::PaintCounter;
using kestrova::testing::WindowRig;

namespace {

/// The number a value label shows, or -1 where it shows none.
double Number(const WindowRig& app, StatRow row) {
    bool ok = false;
    const double value = QLocale().toDouble(app.Value(row), &ok);
    return ok ? value : -1.0;
}

/// Counts the layout requests a widget receives.
class LayoutCounter : public QObject {
public:
    explicit LayoutCounter(QWidget* widget) { widget->installEventFilter(this); }
    int requests = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        requests += event->type() == QEvent::LayoutRequest ? 1 : 0;
        return false;
    }
};

/// Saves what the user would see when KESTROVA_GRAB_DIR names a folder (for a look at the
/// windows by eye); does nothing otherwise.
void Grab(QWidget& widget, const QString& name) {
    const QString folder = qEnvironmentVariable("KESTROVA_GRAB_DIR");
    if (!folder.isEmpty()) {
        widget.grab().save(QDir(folder).filePath(name));
    }
}

}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void opensStoppedWithItsCaptions() {
        QTemporaryDir dir;
        WindowRig app({.folder = dir.path()});
        MainWindow& w = *app.window;
        QCOMPARE(w.windowTitle(), QStringLiteral("Kestrova Application Simulator"));
        QCOMPARE(w.StatusPanel(StatusPanel::RunState)->text(), QStringLiteral("Ready"));
        QVERIFY(w.Action(UiCommand::ToolStart)->isEnabled());
        QVERIFY(!w.Action(UiCommand::ToolStop)->isEnabled());
        QVERIFY(!w.Action(UiCommand::MenuStop)->isEnabled());
        QCOMPARE(w.CaptionLabel(5)->text(), QStringLiteral("Last buffer interval:"));
        QCOMPARE(w.UnitLabel(8)->text(), QStringLiteral("kb/s"));
        for (int row = 0; row < kStatRowCount; ++row) {
            QCOMPARE(w.ValueLabel(static_cast<StatRow>(row))->text(), QStringLiteral("0"));
        }
        QCOMPARE(w.ResultBox()->toolTip(),
                 QStringLiteral("Drag and drop results into MSWord or Excel"));
        QVERIFY(!w.CodeXAvailable());  // no code generator is installed
        Grab(w, QStringLiteral("main_window_open.png"));
    }

    // With acquisition disabled the simulated loop drives the pipeline back to back until
    // Stop; every figure is then a sane number.
    void simulatedRunMeasuresAndStops() {
        QTemporaryDir dir;
        WindowRig app({.folder = dir.path()});
        app.data.Settings.DisableDataAcquisition = 1;
        QStringList seen;
        QTimer::singleShot(250, app.window.get(), [&] {
            seen << app.window->StatusPanel(StatusPanel::RunState)->text()
                 << app.window->StatusPanel(StatusPanel::Message)->text();
        });
        QTimer::singleShot(500, app.window.get(), [&] { app.window->OnToolbarKey("Stop"); });
        app.window->OnToolbarKey(QStringLiteral("Start"));  // returns once stopped

        QCOMPARE(seen, (QStringList{"Running", "No errors"}));
        QCOMPARE(app.window->StatusPanel(StatusPanel::RunState)->text(), QStringLiteral("Stopped"));
        QVERIFY2(app.run.Statistics().BufferCount > 100,
                 qPrintable(QString::number(app.run.Statistics().BufferCount)));
        // The labels follow the model at the display's pace.
        QTRY_COMPARE(app.Value(StatRow::ExpectedBufferInterval), QStringLiteral("n/a"));
        for (StatRow row :
             {StatRow::ConversionTime, StatRow::DisplayTime, StatRow::DiskWriteTime,
              StatRow::TotalTime, StatRow::LastBufferInterval, StatRow::AverageBufferInterval}) {
            const double value = Number(app, row);
            QVERIFY2(value >= 0.0 && value < 100.0, qPrintable(app.Value(row)));
        }
        QVERIFY(Number(app, StatRow::DiskWriteRate) > 0.0);
        QVERIFY(QFileInfo(app.data.Settings.FileName).size() > 1000);
        // Every buffer went to the file: 40 bytes a pass.
        QCOMPARE(QFileInfo(app.data.Settings.FileName).size(),
                 app.run.Statistics().BufferCount * 40);
        Grab(*app.window, QStringLiteral("main_window_after_run.png"));
    }

    void driverRunReachesThePass() {
        QTemporaryDir dir;
        WindowRig app({.folder = dir.path()});
        AppSettings& s = app.data.Settings;
        s.SamplingRate = 1000;
        // A ring of 50 buffers (50 ms of slack) so that a shared, loaded test machine
        // stalling the event loop for a moment does not end the run with data lost.
        s.BufferNumber = 50;
        app.run.Controller().StartRun();
        QCOMPARE(app.window->StatusPanel(StatusPanel::RunState)->text(), QStringLiteral("Running"));
        QTest::qWait(2000);
        app.run.Controller().StopRun();
        QCOMPARE(app.window->StatusPanel(StatusPanel::Message)->text(),
                 QStringLiteral("No errors"));
        QCOMPARE(app.Value(StatRow::ExpectedBufferInterval), QStringLiteral("10.00"));
        // The wiring, not the precision: the driver's buffers reached the pass at about its
        // pace. How exactly the clock keeps the period is tested on a scripted clock and
        // measured by bench_simulated_driver (Clock/Pacing).
        const double average = Number(app, StatRow::AverageBufferInterval);
        QVERIFY2(average >= 9.0 && average <= 11.0,
                 qPrintable(app.Value(StatRow::AverageBufferInterval)));
        QVERIFY(app.run.Statistics().BufferCount >= 100);
    }

    // Under overlapped writes the figure times the hand-over to the writer's queue; after
    // the run the value's tool tip adds the disk's own time per write, the queue's
    // high-water mark and whether the disk kept up. A screen reader still reads the figure
    // itself, and the next run starts without the last run's tool tip.
    void diskWriteTimeToolTipShowsTheDisk() {
        QTemporaryDir dir;
        WindowRig app({.folder = dir.path()});
        AppSettings& s = app.data.Settings;
        s.SamplingRate = 1000;
        s.BufferNumber = 50;
        QVERIFY(s.OverlappedWrite != 0 && s.DisableDiskStream == 0);
        app.run.Controller().StartRun();
        QTest::qWait(500);
        app.run.Controller().StopRun();
        QLabel* label = app.window->ValueLabel(StatRow::DiskWriteTime);
        const QString tip = label->toolTip();
        QVERIFY2(tip.startsWith(QStringLiteral("Disk write time is the time a pass took to hand "
                                               "its buffer to the writer thread's queue.")),
                 qPrintable(tip));
        QVERIFY2(tip.contains(QStringLiteral("\nDisk's own write time (writer thread): p50 ")),
                 qPrintable(tip));
        QVERIFY(tip.contains(QStringLiteral("\nWriter queue: high-water mark ")));
        QVERIFY(tip.contains(QStringLiteral("\nDisk kept up: ")));
        QCOMPARE(tip, app.model.ValueToolTip(StatRow::DiskWriteTime));
        QVERIFY(label->accessibleName().isEmpty());
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(label);
        QVERIFY(accessible != nullptr);
        QCOMPARE(accessible->text(QAccessible::Name), label->text());

        s.DisableDiskStream = 1;
        app.run.Controller().StartRun();
        QVERIFY(label->toolTip().isEmpty());
        app.run.Controller().StopRun();
        QVERIFY(label->toolTip().isEmpty());
    }

    void cpuLoadOverrunsTheBuffers() {
        QTemporaryDir dir;
        WindowRig app({.folder = dir.path()});
        AppSettings& s = app.data.Settings;
        s.SamplingRate = 1000;  // 10 ms a buffer
        s.AddCPUOverhead = 1;
        s.BufferOverhead = 20000.0f;  // 20 ms of work a buffer
        // The overrun shows within the first few passes; a ring of a full second keeps a
        // loaded machine that delays the first pass from ending the run with data lost.
        s.BufferNumber = 100;
        app.run.Controller().StartRun();
        QTRY_VERIFY_WITH_TIMEOUT(!app.run.Controller().IsRunning(), 5000);
        QCOMPARE(app.window->StatusPanel(StatusPanel::Message)->text(),
                 QStringLiteral("Buffer Overrun!"));
        QCOMPARE(app.window->StatusPanel(StatusPanel::RunState)->text(), QStringLiteral("Stopped"));
    }

    void viewCommandOpensThenCloses() {
        QTemporaryDir dir;
        WindowRig app({.folder = dir.path()});
        MainWindow& w = *app.window;
        w.ToggleHistogramView(HistogramKind::DiskWrite);
        HistogramWindow* window = w.HistogramWindows().Window(HistogramKind::DiskWrite);
        QVERIFY(window != nullptr && window->isVisible());
        QTRY_VERIFY(w.Action(UiCommand::MenuHistoDiskWrite)->isChecked());
        QVERIFY(w.Action(UiCommand::ToolDiskWrite)->isChecked());
        w.ToggleHistogramView(HistogramKind::DiskWrite);
        QTRY_VERIFY(w.HistogramWindows().Window(HistogramKind::DiskWrite) == nullptr);
        QVERIFY(!w.Action(UiCommand::MenuHistoDiskWrite)->isChecked());
        QVERIFY(!w.Action(UiCommand::ToolDiskWrite)->isChecked());
    }

    void histogramWindowAfterARun() {
        QTemporaryDir dir;
        WindowRig app({.folder = dir.path()});
        app.data.Settings.DisableDataAcquisition = 1;
        QTimer::singleShot(300, app.window.get(), [&] { app.run.Controller().StopRun(); });
        app.run.Controller().StartRun();
        app.window->ToggleHistogramView(HistogramKind::TotalTime);
        HistogramWindow* window = app.window->HistogramWindows().Window(HistogramKind::TotalTime);
        QVERIFY(window != nullptr);
        QTRY_VERIFY(window->isVisible());
        QVERIFY(app.data.HistTotalTime->TotalCount() > 0);
        QTest::qWait(100);
        Grab(*window, QStringLiteral("histogram_total_time.png"));
    }

    // Shown histogram windows copy the counts only when they paint and never keep a
    // pointer into a histogram: the second Start replaces the histograms while the charts
    // still show the first run's, and afterwards every chart holds and draws the new run's
    // counts. A chart left pointing into a destroyed histogram fails the sanitizer build.
    void startStopStartWithHistogramWindowsShown() {
        QTemporaryDir dir;
        WindowRig app({.folder = dir.path()});
        app.data.Settings.DisableDataAcquisition = 1;
        const std::array kinds{HistogramKind::BufInterval, HistogramKind::DiskWrite,
                               HistogramKind::TotalTime};
        std::array<HistogramWindow*, 3> windows{};
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            app.window->ToggleHistogramView(kinds[i]);
            windows[i] = app.window->HistogramWindows().Window(kinds[i]);
            QVERIFY(windows[i] != nullptr);
            QVERIFY(QTest::qWaitForWindowExposed(windows[i]));
        }
        for (int run = 0; run < 2; ++run) {
            app.SimulatedRun(150);
            QTest::qWait(50);  // the charts' deferred repaints
            for (std::size_t i = 0; i < kinds.size(); ++i) {
                const CHistogram* histogram = app.data.Histogram(kinds[i]);
                auto* chart = windows[i]->findChild<ChartControl*>(QStringLiteral("Histo"));
                QVERIFY(histogram->TotalCount() > 0);
                QVERIFY(histogram->Chart() == &windows[i]->Histo());
                chart->grab();
                const QList<double> shown = chart->TracePoints();
                QCOMPARE(shown.size(), histogram->NumberOfBins());
                for (qsizetype bin = 0; bin < shown.size(); ++bin) {
                    QCOMPARE(shown[bin],
                             static_cast<double>(histogram->Bins()[static_cast<std::size_t>(bin)]));
                }
            }
        }
    }

    // One display frame repaints the chart and the labels together, and a new value text
    // never asks the window for a new layout: the labels keep one fixed size, wide enough
    // for the widest figure. Either fault would add window repaints or layout passes that
    // stall the run's thread.
    void chartAndLabelsShareOneFrameWithoutLayout() {
        QTemporaryDir dir;
        WindowRig app({.folder = dir.path()});
        QVERIFY(QTest::qWaitForWindowExposed(app.window.get()));
        QTest::qWait(100);  // the first paints are done
        QLabel* label = app.window->ValueLabel(StatRow::TotalTime);
        PaintCounter chartPaints(&app.chart);
        PaintCounter labelPaints(label);
        LayoutCounter layouts(label->parentWidget());
        const QSize size = label->size();
        QVERIFY(label->fontMetrics().horizontalAdvance(QStringLiteral("8,888,888.88")) <=
                label->contentsRect().width());

        std::array<float, 10> trace{1, 2, 3, 4, 5, 4, 3, 2, 1, 0};
        std::array<Variant, 6> args{Variant(std::int16_t{1}),         Variant(std::int32_t{10}),
                                    Variant(std::span<float>(trace)), Variant(std::int32_t{0}),
                                    Variant(std::int16_t{0}),         Variant(std::int32_t{0})};
        app.chart.invoke(dispid::chart::kTraceData, args);
        app.run.Model().SetValueText(StatRow::TotalTime, QStringLiteral("1,234,567.89"));
        app.window->OnFrame();
        QCoreApplication::processEvents();
        QCOMPARE(chartPaints.paints, 1);
        QCOMPARE(labelPaints.paints, 1);
        QCOMPARE(label->text(), QStringLiteral("1,234,567.89"));

        app.run.Model().SetValueText(StatRow::TotalTime, QStringLiteral("1"));
        app.window->OnFrame();
        QCoreApplication::processEvents();
        QCOMPARE(label->size(), size);
        QCOMPARE(layouts.requests, 0);
        // A frame with nothing new paints nothing.
        app.window->OnFrame();
        QCoreApplication::processEvents();
        QCOMPARE(chartPaints.paints, 1);
        QCOMPARE(labelPaints.paints, 2);
    }

    // A run started right after the window appears must wait neither behind the window's
    // first paint nor behind the repaint its own start asks for (Start and Stop change
    // state): both are done before acquisition begins.
    void firstPaintsAreDoneBeforeAcquisitionBegins() {
        QTemporaryDir dir;
        WindowRig app({.folder = dir.path()});
        QVERIFY(app.window->windowHandle()->isExposed());
        PaintCounter windowPaints(app.window.get());
        auto* toolbar = app.window->findChild<QToolBar*>();
        QVERIFY(toolbar != nullptr);
        PaintCounter toolbarPaints(toolbar);
        QCoreApplication::processEvents();
        QCOMPARE(windowPaints.paints, 0);

        app.controller.StartRun();
        QVERIFY(app.controller.IsRunning());
        const int duringStart = toolbarPaints.paints;
        QVERIFY(duringStart >= 1);
        QCoreApplication::processEvents();
        QCOMPARE(toolbarPaints.paints, duringStart);
        app.controller.StopRun();
    }

    void closeIsRefusedWhileRunning() {
        QTemporaryDir dir;
        WindowRig app({.folder = dir.path()});
        app.run.Controller().StartRun();
        QVERIFY(app.run.Controller().IsRunning());
        QVERIFY(!app.window->close());
        QCOMPARE(app.messages, QStringList{"Stop measurement task before quitting!"});
        QVERIFY(app.run.Controller().IsRunning());
        QVERIFY(QFile::exists(app.data.Settings.FileName));
    }

    // Closing when stopped saves the 24 settings and removes the data file this program
    // run created; a data file that existed before the program is left alone.
    void closeSavesSettingsAndRemovesOnlyOurDataFile_data() {
        QTest::addColumn<bool>("existedBefore");
        QTest::newRow("created by the run") << false;
        QTest::newRow("existed before") << true;
    }
    void closeSavesSettingsAndRemovesOnlyOurDataFile() {
        QFETCH(bool, existedBefore);
        QTemporaryDir dir;
        WindowRig app({.folder = dir.path()});
        const QString dataFile = app.data.Settings.FileName;
        if (existedBefore) {
            QFile file(dataFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        app.run.Controller().StartRun();
        QTest::qWait(100);
        app.run.Controller().StopRun();
        QVERIFY(app.window->close());
        QCOMPARE(QFile::exists(dataFile), existedBefore);

        QSettings saved(app.store->FilePath(), QSettings::IniFormat);
        saved.beginGroup(QStringLiteral("Properties"));
        QCOMPARE(saved.childKeys().size(), 24);
        QCOMPARE(saved.value(QStringLiteral("FileName")).toString(), dataFile);
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
