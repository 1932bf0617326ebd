// Real runs of the simulated driver and loop, checked against ground truth: the file on
// disk, the load that was injected, what a screen reader hears, and the way the program
// ends on a signal. No upper time bound here: those live in bench/.
#include "termination_signals.h"
#include "test_files.h"
#include "window_rig.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <optional>

using namespace kestrova;
using kestrova::testing::FlagsName;
using kestrova::testing::FlagsOf;
using kestrova::testing::RealDiskFolder;
using kestrova::testing::WindowRig;

namespace {

constexpr int kOverlapped = 1;
constexpr int kNoCache = 2;
constexpr int kSequential = 4;
constexpr int kWriteThrough = 8;

// What "#####,###" shows for a whole number: grouped by thousands, empty for 0.
QString GroupedWhole(qint64 value) {
    if (value == 0) {
        return QString();
    }
    QLocale grouped = QLocale();
    grouped.setNumberOptions(grouped.numberOptions() & ~QLocale::OmitGroupSeparator);
    return grouped.toString(value);
}

// Starts this test program again in its child role: a window that runs until a signal
// arrives, with its data file and settings file in `folder`, built in the order of the
// program's entry. As "loading", it sends itself SIGHUP before its window is built and
// loaded, and starts no run.
constexpr char kChildRole[] = "--run-until-signal";

int ChildRunUntilSignal(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const bool simulated = qstrcmp(argv[3], "simulated") == 0;
    const bool loading = qstrcmp(argv[3], "loading") == 0;
    TerminationSignals termination;
    if (loading) {
        ::raise(SIGHUP);
    }
    WindowRig window({.folder = folder, .settingsFile = QStringLiteral("settings.ini")});
    window.data.Settings.DisableDataAcquisition = simulated ? 1 : 0;
    window.data.Settings.SampleNumber = 100;
    window.data.Settings.BufferNumber = 50;
    CloseOnTerminationSignals(*window.window, window.controller, termination);
    if (qstrcmp(argv[3], "dialog") == 0) {
        // The properties dialog open instead of a run; the marker file says it is shown.
        QTimer::singleShot(0, window.window.get(), [&window, folder] {
            QTimer::singleShot(0, [folder] {
                QWidget* modal = QApplication::activeModalWidget();
                QFile marker(QDir(folder).filePath(QStringLiteral("dialog-open")));
                if (modal != nullptr && modal->objectName() == QLatin1String("frmProps")) {
                    marker.open(QIODevice::WriteOnly);
                }
            });
            window.window->ShowProperties();
        });
        return QApplication::exec();
    }
    if (!loading) {
        QTimer::singleShot(0, window.window.get(), [&window] { window.controller.StartRun(); });
    }
    return QApplication::exec();
}

// Ignores SIGHUP while it lives, as `nohup` does for the programs it starts.
class HangUpIgnored {
public:
    HangUpIgnored() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGHUP, &ignore, &m_previous);
    }
    ~HangUpIgnored() { ::sigaction(SIGHUP, &m_previous, nullptr); }
    HangUpIgnored(const HangUpIgnored&) = delete;
    HangUpIgnored& operator=(const HangUpIgnored&) = delete;

private:
    struct sigaction m_previous {};
};

}  // namespace

class TestRunGroundTruth : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    // After Stop, "Total data" is the file's size in kB and "Total samples" follows from
    // it, whatever the file options: the last blocks of an overlapped queue or of a
    // no-cache staging buffer reach the file at the close and must be counted.
    void totalDataIsTheFileSize_data() {
        QTest::addColumn<int>("flags");
        for (int mask = 0; mask < 16; ++mask) {
            QTest::newRow(qPrintable(FlagsName(FlagsOf(mask)))) << mask;
        }
    }
    void totalDataIsTheFileSize() {
        QFETCH(int, flags);
        QTemporaryDir dir(RealDiskFolder() + QStringLiteral("/ground-truth-XXXXXX"));
        WindowRig app({.folder = dir.path()});
        AppSettings& s = app.data.Settings;
        s.SampleNumber = 1001;  // 4004 bytes a buffer: never a whole number of blocks
        s.OverlappedWrite = (flags & kOverlapped) != 0;
        s.NoCache = (flags & kNoCache) != 0;
        s.SequentialWrite = (flags & kSequential) != 0;
        s.WriteThrough = (flags & kWriteThrough) != 0;
        app.SimulatedRun(150);

        const RunStatistics& stats = app.stats;
        const qint64 size = QFileInfo(s.FileName).size();
        QCOMPARE(app.Panel(StatusPanel::Message), QStringLiteral("No errors"));
        QVERIFY(stats.BufferCount > 0);
        QCOMPARE(size, stats.BufferCount * 4004);  // every buffer reached the file
        QCOMPARE(qint64{stats.TotalDataKB}, size / 1000);
        QTRY_COMPARE(app.window->ValueLabel(StatRow::TotalData)->text(), GroupedWhole(size / 1000));
        QCOMPARE(app.window->ValueLabel(StatRow::TotalSamples)->text(),
                 GroupedWhole(size / 1000 / 4));
    }

    // A load of L µs per buffer shows as at least L in "Processing time:".
    void injectedLoadShowsInProcessingTime_data() {
        QTest::addColumn<float>("loadUs");
        QTest::newRow("1 ms") << 1000.0f;
        QTest::newRow("3.5 ms") << 3500.0f;
    }
    void injectedLoadShowsInProcessingTime() {
        QFETCH(float, loadUs);
        QTemporaryDir dir;
        WindowRig app({.folder = dir.path()});
        AppSettings& s = app.data.Settings;
        s.SamplingRate = 200;  // 50 ms buffers: room for the load on a busy machine
        s.BufferNumber = 50;
        s.AddCPUOverhead = 1;
        s.BufferOverhead = loadUs;
        app.controller.StartRun();
        QTest::qWait(600);
        app.controller.StopRun();
        QCOMPARE(app.Panel(StatusPanel::Message), QStringLiteral("No errors"));
        QVERIFY(app.stats.BufferCount >= 5);
        const double loadMs = static_cast<double>(loadUs) / 1000.0;
        QVERIFY2(app.stats.ProcessingTime >= loadMs,
                 qPrintable(QString::number(app.stats.ProcessingTime)));
        QTRY_VERIFY(app.window->ValueLabel(StatRow::ProcessingTime)->text().toDouble() >= loadMs);
    }

    // A screen reader hears the value each label shows; its caption is its buddy.
    void valueLabelsReadTheirValues() {
        QTemporaryDir dir;
        WindowRig app({.folder = dir.path()});
        app.SimulatedRun(150);
        QTest::qWait(50);  // the labels follow the model at the display's pace
        for (int row = 0; row < kStatRowCount; ++row) {
            QLabel* value = app.window->ValueLabel(static_cast<StatRow>(row));
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(value);
            QVERIFY(accessible != nullptr);
            QCOMPARE(accessible->text(QAccessible::Name), value->text());
            QCOMPARE(app.window->CaptionLabel(row)->buddy(), value);
        }
        QCOMPARE(app.window->ValueLabel(StatRow::ExpectedBufferInterval)->text(),
                 QStringLiteral("n/a"));
    }

    // A logout (SIGTERM), a Ctrl+C (SIGINT) or a closed terminal (SIGHUP) during a run
    // ends the program as its close does: the run stops, the settings are saved, the data
    // file it created is removed, and the exit status is 0. Started under `nohup`, SIGHUP
    // stays ignored and the run goes on until a SIGTERM. A signal that comes while the
    // window loads is acted on once the load is done: the whole record is saved. The same
    // holds with the properties dialog open instead of a run.
    void signalEndsTheProgramLikeItsClose_data() {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("nohup");
        QTest::newRow("SIGTERM, simulated loop") << int{SIGTERM} << "simulated" << false;
        QTest::newRow("SIGINT, simulated loop") << int{SIGINT} << "simulated" << false;
        QTest::newRow("SIGHUP, simulated loop") << int{SIGHUP} << "simulated" << false;
        QTest::newRow("SIGTERM, driver") << int{SIGTERM} << "driver" << false;
        QTest::newRow("SIGINT, driver") << int{SIGINT} << "driver" << false;
        QTest::newRow("SIGHUP, driver") << int{SIGHUP} << "driver" << false;
        QTest::newRow("SIGHUP under nohup, driver") << int{SIGHUP} << "driver" << true;
        QTest::newRow("SIGHUP during the load") << 0 << "loading" << false;
        QTest::newRow("SIGTERM, properties dialog open") << int{SIGTERM} << "dialog" << false;
    }
    void signalEndsTheProgramLikeItsClose() {
        QFETCH(int, signalNumber);
        QFETCH(QString, source);
        QFETCH(bool, nohup);
        QTemporaryDir dir;
        const QString dataFile = dir.filePath(QStringLiteral("vantor.dat"));
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        {
            std::optional<HangUpIgnored> ignored;
            if (nohup) {
                ignored.emplace();
            }
            child.start(QCoreApplication::applicationFilePath(),
                        {QLatin1String(kChildRole), dir.path(), source});
            QVERIFY(child.waitForStarted());
        }
        if (source == QLatin1String("dialog")) {
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(dir.filePath(QStringLiteral("dialog-open"))),
                                     20000);
        } else if (signalNumber != 0) {
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(dataFile).size() > 0, 20000);  // running
        }
        if (signalNumber != 0) {
            QCOMPARE(::kill(static_cast<pid_t>(child.processId()), signalNumber), 0);
        }
        if (nohup) {
            // Still running: the file keeps growing.
            const qint64 size = QFileInfo(dataFile).size();
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(dataFile).size() > size, 20000);
            QCOMPARE(child.state(), QProcess::Running);
            QCOMPARE(::kill(static_cast<pid_t>(child.processId()), SIGTERM), 0);
        }
        QVERIFY(child.waitForFinished(20000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QVERIFY(!QFileInfo::exists(dataFile));
        QSettings saved(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        saved.beginGroup(QStringLiteral("Properties"));
        QCOMPARE(saved.childKeys().size(), 24);
        QCOMPARE(saved.value(QStringLiteral("SampleNumber")).toString(), QStringLiteral("100"));
    }

    // Settings that cannot be saved at the close are reported; the close goes on and the
    // data file this run created still goes.
    void failedSaveAtCloseIsReported() {
        QTemporaryDir dir;
        WindowRig app(
            {.folder = dir.path(), .settingsFile = QStringLiteral("/dev/null/settings.ini")});
        app.SimulatedRun(50);
        QVERIFY(QFileInfo::exists(app.data.Settings.FileName));
        QVERIFY(app.window->close());
        QCOMPARE(app.messages.size(), 1);
        QVERIFY2(app.messages.front().startsWith(
                     QLatin1String("The settings could not be saved: Cannot write the settings")),
                 qPrintable(app.messages.front()));
        QVERIFY(!QFileInfo::exists(app.data.Settings.FileName));
    }
};

int main(int argc, char* argv[]) {
    if (argc == 4 && qstrcmp(argv[1], kChildRole) == 0) {
        return ChildRunUntilSignal(argc, argv);
    }
    QApplication app(argc, argv);
    TestRunGroundTruth test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_run_ground_truth.moc"
