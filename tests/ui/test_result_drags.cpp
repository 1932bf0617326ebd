// Every result leaves the main window by a plain-text copy drag: the report from
// "Application Statistics", the interval listing from the "Last buffer interval:" caption
// and each histogram from its window's handle. The drags are caught at their start, so
// the tests read exactly what a drop would receive.
#include "acq_data.h"
#include "buf_proc_window.h"
#include "c_histogram.h"
#include "chart_control.h"
#include "component_factory.h"
#include "histogram_window.h"
#include "histogram_window_set.h"
#include "main_window.h"
#include "result_drags.h"
#include "results_report.h"
#include "run.h"
#include "run_controller.h"
#include "settings_store.h"
#include "text_drag_source.h"
#include "window_rig.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace kestrova;
using kestrova::testing::WindowOptions;
using kestrova::testing::WindowRig;

namespace {

/// A main window with everything real, its data file in `folder`, built as the program
/// builds it: a driver run of 10 ms buffers with a ring of 50, code generation on (the load
/// enables it with language 0 whatever the setting holds).
WindowOptions Options(const QString& folder, bool withCodeGenerator = false) {
    return {
        .settings = {.codex = 1, .bufferNumber = 50, .samplingRate = 1000, .writeThrough = false},
        .folder = folder,
        .codeGenerator = withCodeGenerator};
}

/// What the drags of one source would have handed to the platform.
struct Caught {
    explicit Caught(TextDragSource& source) {
        source.SetStarter(
            [this](QWidget* from, std::unique_ptr<QMimeData> data, Qt::DropActions allowed) {
                sources << from;
                texts << data->text();
                formats = data->formats();
                actions = allowed;
            });
    }
    QList<QWidget*> sources;
    QStringList texts;
    QStringList formats;
    Qt::DropActions actions;
};

/// Presses `buttons` over `widget`, moves, and lets them go again.
void PressAndMove(QWidget* widget, Qt::MouseButtons buttons) {
    const QPoint at = widget->rect().center();
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        if (buttons & button) {
            QTest::mousePress(widget, button, Qt::NoModifier, at);
        }
    }
    QTest::mouseMove(widget, at + QPoint(8, 2));
    for (Qt::MouseButton button : {Qt::RightButton, Qt::LeftButton}) {
        if (buttons & button) {
            QTest::mouseRelease(widget, button, Qt::NoModifier, at + QPoint(8, 2));
        }
    }
}

BufProcWindow* ProgressWindow(WindowRig& app) {
    return app.window->Drags().ProgressWindow();
}

void PressOk(BufProcWindow* window) {
    auto* ok = window->findChild<QPushButton*>(QStringLiteral("cmdOK"));
    QVERIFY(ok != nullptr && ok->isEnabled());
    QTest::mouseClick(ok, Qt::LeftButton);
}

}  // namespace

class TestResultDrags : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void reportNeedsTheLeftButtonAlone_data() {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("drags");
        QTest::newRow("left") << int(Qt::LeftButton) << 1;
        QTest::newRow("right") << int(Qt::RightButton) << 0;
        QTest::newRow("both") << int(Qt::LeftButton | Qt::RightButton) << 0;
    }
    void reportNeedsTheLeftButtonAlone() {
        QFETCH(int, buttons);
        QFETCH(int, drags);
        QTemporaryDir dir;
        WindowRig app(Options(dir.path()));
        Caught caught(app.window->Drags().ReportSource());
        PressAndMove(app.window->ResultBox(), Qt::MouseButtons(buttons));
        QCOMPARE(caught.texts.size(), drags);
        if (drags == 1) {
            QCOMPARE(caught.sources.first(), app.window->ResultBox());
            QCOMPARE(caught.formats, QStringList{"text/plain"});
            QCOMPARE(caught.actions, Qt::DropActions(Qt::CopyAction));
            QCOMPARE(caught.texts.first(), ResultsReportText(app.data.Settings, app.run.Model()));
        }
    }

    // After a run without streaming the disk rows read as on the screen: "0.00" for the
    // write time, "0.0" for the four disk figures.
    void reportAfterARunWithoutStreaming() {
        QTemporaryDir dir;
        WindowRig app(Options(dir.path()));
        app.data.Settings.DisableDiskStream = 1;
        app.SimulatedRun(200);
        Caught caught(app.window->Drags().ReportSource());
        PressAndMove(app.window->ResultBox(), Qt::LeftButton);
        QCOMPARE(caught.texts.size(), 1);
        const QStringList lines = caught.texts.first().split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 34);
        QCOMPARE(lines[19], QStringLiteral("DisableDiskStream:\t 1"));
        QCOMPARE(lines[24], QStringLiteral("Disk write time:\t0.00\tms"));
        QCOMPARE(lines[29], QStringLiteral("Disk write rate:\t0.0\tkb/s"));
        QCOMPARE(lines[30], QStringLiteral("Disk sample rate:\t0.0\tks/s"));
        QCOMPARE(lines[31], QStringLiteral("Total data:\t0.0\tkb"));
        QCOMPARE(lines[32], QStringLiteral("Total samples:\t0.0\tks"));
        QCOMPARE(lines[28], QStringLiteral("Expected buffer interval:\tn/a\tms"));
        QTest::qWait(50);  // the labels catch up with the model at the display's pace
        QCOMPARE(lines[27].section(QLatin1Char('\t'), 1, 1),
                 app.window->ValueLabel(StatRow::AverageBufferInterval)->text());
    }

    // Before any run the record is empty: the first drag builds the three-line listing
    // in "Processing Data"; a later drag reuses it without the window.
    void listingOfAnEmptyRecord() {
        QTemporaryDir dir;
        WindowRig app(Options(dir.path()));
        QLabel* caption = app.window->CaptionLabel(5);
        Caught caught(app.window->Drags().IntervalSource());
        PressAndMove(app.window->CaptionLabel(4), Qt::LeftButton);  // not a drag source
        QCOMPARE(caught.texts.size(), 0);

        PressAndMove(caption, Qt::LeftButton);
        QCOMPARE(caught.texts, QStringList{"bin:\r\n 0\r\nBuffer Intervals:\r\n"});
        QCOMPARE(caught.actions, Qt::DropActions(Qt::CopyAction));
        BufProcWindow* progress = ProgressWindow(app);
        QVERIFY(progress != nullptr && progress->isVisible());
        QCOMPARE(progress->windowTitle(), QStringLiteral("Processing Data"));
        QVERIFY(!(progress->windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(!progress->close());  // only OK closes it
        auto* bar = progress->findChild<QProgressBar*>(QStringLiteral("Progress"));
        QCOMPARE(bar->maximum(), 0);
        PressOk(progress);
        QTRY_VERIFY(ProgressWindow(app) == nullptr);

        PressAndMove(caption, Qt::LeftButton);
        QCOMPARE(caught.texts.size(), 2);
        QCOMPARE(caught.texts[1], caught.texts[0]);
        QVERIFY(ProgressWindow(app) == nullptr);
    }

    // The listing never goes out empty, nor stale: a drag that finds it empty while the
    // window of an earlier drag is still open builds it again in that window, and a drag
    // after the record has grown (intervals are recorded live) lists the new intervals.
    void listingFollowsTheRecord() {
        QTemporaryDir dir;
        WindowRig app(Options(dir.path()));
        Caught caught(app.window->Drags().IntervalSource());
        QLabel* caption = app.window->CaptionLabel(5);
        app.data.IntervalRecord.Record(12.5);
        PressAndMove(caption, Qt::LeftButton);
        BufProcWindow* first = ProgressWindow(app);
        QVERIFY(first != nullptr);
        const QString one = QStringLiteral(
            "bin:\r\n 0\r\n 1\r\n 2\r\n 3\r\n 4\r\n 5\r\n 6\r\n "
            "7\r\n 8\r\n 9\r\n 10\r\n 11\r\n 12\r\n"
            "Buffer Intervals:\r\n 12.5\r\n");
        QCOMPARE(caught.texts.last(), one);

        app.data.IntervalListing.clear();  // as a Start would, the window still open
        PressAndMove(caption, Qt::LeftButton);
        QCOMPARE(caught.texts.last(), one);
        QCOMPARE(ProgressWindow(app), first);
        QVERIFY(first->findChild<QPushButton*>(QStringLiteral("cmdOK"))->isEnabled());

        app.data.IntervalRecord.Record(14.0);  // the run goes on
        PressAndMove(caption, Qt::LeftButton);
        QVERIFY(
            caught.texts.last().endsWith(QStringLiteral("\r\n 14\r\nBuffer Intervals:\r\n"
                                                        " 12.5\r\n 14\r\n")));
        PressOk(first);
        QTRY_VERIFY(ProgressWindow(app) == nullptr);

        // Nothing new: the listing is reused without the window.
        PressAndMove(caption, Qt::LeftButton);
        QCOMPARE(caught.texts.size(), 4);
        QCOMPARE(caught.texts[3], caught.texts[2]);
        QVERIFY(ProgressWindow(app) == nullptr);
    }

    // The listing is the run's own: Start empties it and the driver's buffer intervals
    // (10 ms each at 1000 Hz and 10 samples) are what the next drag lists.
    void listingAfterADriverRun() {
        QTemporaryDir dir;
        WindowRig app(Options(dir.path()));
        Caught caught(app.window->Drags().IntervalSource());
        PressAndMove(app.window->CaptionLabel(5), Qt::LeftButton);
        PressOk(ProgressWindow(app));
        QTRY_VERIFY(ProgressWindow(app) == nullptr);

        for (int i = 0; i < 5000; ++i) {
            app.data.IntervalRecord.Record(999.0);  // what an earlier run left behind
        }
        app.run.Controller().StartRun();
        QVERIFY(app.data.IntervalListing.isEmpty());
        QTest::qWait(600);
        app.run.Controller().StopRun();
        const std::int64_t buffers = app.run.Statistics().BufferCount;
        QVERIFY2(buffers >= 20, qPrintable(QString::number(buffers)));

        PressAndMove(app.window->CaptionLabel(5), Qt::LeftButton);
        QVERIFY(ProgressWindow(app) != nullptr);
        const QStringList lines = caught.texts.last().split(QStringLiteral("\r\n"));
        const qsizetype data = lines.indexOf(QStringLiteral("Buffer Intervals:"));
        QVERIFY(data > 1);
        QCOMPARE(lines.first(), QStringLiteral("bin:"));
        QCOMPARE(lines[1], QStringLiteral(" 0"));
        const QStringList intervals = lines.mid(data + 1, lines.size() - data - 2);
        QCOMPARE(intervals.size(), qsizetype(buffers));
        double sum = 0.0;
        for (const QString& line : intervals) {
            QVERIFY2(line.startsWith(QLatin1Char(' ')) && line.toDouble() < 999.0,
                     qPrintable(line));
            sum += line.toDouble();
        }
        // The first interval runs from the start mark; the others follow the 10 ms clock.
        const double average = (sum - intervals.first().toDouble()) / double(buffers - 1);
        QVERIFY2(qAbs(average - 10.0) < 1.0, qPrintable(QString::number(average)));
        QCOMPARE(app.data.IntervalRecord.Entries()[std::size_t(buffers)], 0.0f);
    }

    void histogramDragBeforeAndAfterAStart() {
        QTemporaryDir dir;
        WindowRig app(Options(dir.path()));
        app.window->ToggleHistogramView(HistogramKind::DiskWrite);
        HistogramWindow* window = app.window->HistogramWindows().Window(HistogramKind::DiskWrite);
        QVERIFY(window != nullptr);
        auto* handle = window->findChild<QLabel*>(QStringLiteral("DragSource"));
        Caught caught(window->DragSource());
        PressAndMove(handle, Qt::LeftButton | Qt::RightButton);
        QCOMPARE(caught.texts.size(), 0);
        PressAndMove(handle, Qt::LeftButton);
        QCOMPARE(caught.texts, QStringList{"DiskWriteTime"});
        QCOMPARE(caught.formats, QStringList{"text/plain"});
        QCOMPARE(caught.actions, Qt::DropActions(Qt::CopyAction));

        app.SimulatedRun(150);
        PressAndMove(handle, Qt::LeftButton);
        QCOMPARE(caught.texts.size(), 2);
        const QStringList lines = caught.texts[1].split(QStringLiteral("\r\n"));
        QCOMPARE(lines.first(), QStringLiteral("DiskWriteTime\tFrequency"));
        QCOMPARE(lines.size(), 1 + 101 + 1);
        qint64 counted = 0;
        for (const QString& row : lines.mid(1, 101)) {
            counted += row.section(QLatin1Char('\t'), 1, 1).toLongLong();
        }
        QCOMPARE(counted, qint64(app.data.HistDiskWrite->TotalCount()));
        QVERIFY(counted > 0);
    }

    // The load creates the code generator and enables it on the main chart in Basic,
    // whatever language is stored; a drag then offers the request of the last start.
    void codeGenerationFromTheMainChart() {
        QTemporaryDir dir;
        WindowRig app(Options(dir.path(), true));
        QCOMPARE(app.data.Settings.codex, 1);
        QVERIFY(app.window->CodeXAvailable());
        ChartControl& chart = app.chart;
        auto* source = chart.findChild<TextDragSource*>();
        QVERIFY(source != nullptr);
        Caught caught(*source);
        PressAndMove(&chart, Qt::LeftButton);
        QCOMPARE(caught.texts.size(), 1);
        QVERIFY2(caught.texts[0].startsWith(QStringLiteral("' No acquisition request")),
                 qPrintable(caught.texts[0]));

        app.data.Settings.SamplingRate = 2000;
        app.data.Settings.SampleNumber = 40;
        app.run.Controller().StartRun();
        app.run.Controller().StopRun();
        PressAndMove(&chart, Qt::RightButton);
        PressAndMove(&chart, Qt::LeftButton);
        QCOMPARE(caught.texts.size(), 2);
        for (const char* piece : {"Const DRIVER_NAME = \"ZB7710\"", "Const DEVICE_NUMBER = 0",
                                  "Const SAMPLING_RATE = 2000", "Const SAMPLES_PER_BUFFER = 40",
                                  "Const BUFFER_COUNT = 50", "Const REQUEST_MODE = 2"}) {
            QVERIFY2(caught.texts[1].contains(QLatin1String(piece)), qPrintable(caught.texts[1]));
        }
        QCOMPARE(caught.formats, QStringList{"text/plain"});
        QCOMPARE(caught.actions, Qt::DropActions(Qt::CopyAction));
    }
};

QTEST_MAIN(TestResultDrags)
#include "test_result_drags.moc"
