// What a user may hand the program: data file names that are no plain new file, every
// setting at its extremes, a damaged drivers.ini. Each goes through a start and a stop of
// the real window: a clear message or a normalised value, never a crash, a hang, a lost
// settings file or a removed file that the program did not create.
#include "driver_catalog.h"
#include "properties_dialog.h"
#include "test_files.h"
#include "window_rig.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <limits>

using namespace kestrova;
using kestrova::testing::ReadAll;
using kestrova::testing::WindowOptions;
using kestrova::testing::WindowRig;
using kestrova::testing::WriteFile;

namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// A start and a stop as the user makes them: the simulated loop returns once stopped, a
// driver run is stopped after a moment.
void StartAndStop(WindowRig& app, int ms = 60) {
    QTimer::singleShot(ms, app.window.get(), [&app] {
        if (app.controller.IsRunning()) {
            app.controller.StopRun();
        }
    });
    app.controller.StartRun();
    if (app.controller.IsRunning()) {
        QTest::qWait(ms + 20);
        app.controller.StopRun();
    }
}

// The child role: one start and stop on the data file named, as the user running this
// program; prints panel 2 and the file's state.
constexpr char kChildRole[] = "--start-once";

int ChildStartOnce(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QString dataFile = QString::fromLocal8Bit(argv[2]);
    QTemporaryDir config;
    WindowRig window({.folder = config.path(), .settingsFile = QStringLiteral("settings.ini")});
    window.data.Settings.FileName = dataFile;
    window.data.Settings.DisableDataAcquisition = 1;
    StartAndStop(window);
    std::printf("%s\n", qPrintable(window.Panel(StatusPanel::Message)));
    return window.controller.IsRunning() ? 1 : 0;
}

QString StartOnceAsUnprivileged(const QString& dataFile) {
    QStringList arguments{QLatin1String(kChildRole), dataFile};
    QString program = QCoreApplication::applicationFilePath();
    if (::geteuid() == 0) {
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty()) {
            return QString();
        }
        arguments = QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                QStringLiteral("--clear-groups"), program} +
                    arguments;
        program = setpriv;
    }
    QProcess child;
    child.start(program, arguments);
    if (!child.waitForFinished(60000) || child.exitCode() != 0) {
        return QStringLiteral("<child failed>");
    }
    return QString::fromUtf8(child.readAllStandardOutput()).trimmed();
}

}  // namespace

class TestFaultInputs : public QObject {
    Q_OBJECT

private slots:
    // Data file names that are no plain new file. "reason" is what panel 2 must contain
    // (empty: the run goes ahead with "No errors").
    void dataFileNames_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("folder that does not exist") << "missing folder"
                                                    << "No such file or directory";
        QTest::newRow("a folder") << "folder"
                                  << "Is a directory";
        QTest::newRow("full device") << "/dev/full"
                                     << "/dev/full: No space left on device";
        QTest::newRow("null device") << "/dev/null"
                                     << "";
        QTest::newRow("named pipe") << "fifo"
                                    << "named pipe or socket";
        QTest::newRow("link to an existing file") << "link"
                                                  << "";
        QTest::newRow("file another window writes") << "in use"
                                                    << "in use by another run";
    }
    void dataFileNames() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString sentinel = dir.filePath(QStringLiteral("keep.txt"));
        WriteFile(sentinel, "not ours");
        const QString target = dir.filePath(QStringLiteral("target.dat"));
        QString name = dir.filePath(QStringLiteral("vantor.dat"));
        std::unique_ptr<WindowRig> other;
        if (kind == QLatin1String("missing folder")) {
            name = dir.filePath(QStringLiteral("missing/vantor.dat"));
        } else if (kind == QLatin1String("folder")) {
            name = dir.path();
        } else if (kind.startsWith(QLatin1Char('/'))) {
            name = kind;
        } else if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(name).constData(), 0666), 0);
        } else if (kind == QLatin1String("link")) {
            WriteFile(target, "the user's own data");
            QVERIFY(QFile::link(target, name));
        } else if (kind == QLatin1String("in use")) {
            other = std::make_unique<WindowRig>(WindowOptions{.folder = dir.path()});
            other->data.Settings.FileName = name;
            other->controller.StartRun();  // a driver run: it goes on beside the second window
            QTRY_VERIFY(QFileInfo(name).size() > 0);
        }
        {
            WindowRig app({.folder = dir.path()});
            app.data.Settings.FileName = name;
            app.data.Settings.DisableDataAcquisition = 1;
            StartAndStop(app);
            QVERIFY(!app.controller.IsRunning());
            QCOMPARE(app.Panel(StatusPanel::RunState), QStringLiteral("Stopped"));
            if (reason.isEmpty()) {
                QCOMPARE(app.Panel(StatusPanel::Message), QStringLiteral("No errors"));
            } else {
                QVERIFY2(app.Panel(StatusPanel::Message).contains(reason),
                         qPrintable(app.Panel(StatusPanel::Message)));
            }
            if (kind == QLatin1String("link")) {
                // Truncated and written because the user named it ...
                QCOMPARE(QFileInfo(target).size(), app.stats.BufferCount * 40);
            }
            QVERIFY(app.window->close());
        }
        // ... but never removed: neither a file that existed nor a device nor a folder.
        QCOMPARE(ReadAll(sentinel), QByteArray("not ours"));
        QVERIFY(QFileInfo::exists(dir.path()));
        if (kind == QLatin1String("link")) {
            QVERIFY(QFileInfo(name).isSymLink());
            QVERIFY(QFileInfo::exists(target));
        }
        if (kind.startsWith(QLatin1Char('/'))) {
            QVERIFY(QFileInfo::exists(kind));
        }
        if (other) {
            // The first window's run went on untouched: its file holds only its buffers.
            const qint64 size = QFileInfo(name).size();
            other->controller.StopRun();
            QCOMPARE(QFileInfo(name).size(), other->stats.BufferCount * 40);
            QVERIFY(size > 0);
            QVERIFY(other->window->close());
            QVERIFY(!QFileInfo::exists(name));  // its own file, removed at its exit
        }
    }

    // Two windows, one after the other on one file: the first one's exit must not remove
    // the file while the second one writes it. The program made the file (the record in
    // the state folder says so) and the second window ran on it: its exit removes it.
    void exitLeavesAFileAnotherRunWrites() {
        QTemporaryDir dir;
        WindowRig first({.folder = dir.path()});
        const QString name = first.data.Settings.FileName;
        first.data.Settings.DisableDataAcquisition = 1;
        StartAndStop(first);  // creates the file: it is the first window's to remove
        WindowRig second({.folder = dir.path()});
        second.controller.StartRun();  // a driver run on the same file
        QVERIFY(second.controller.IsRunning());
        QCOMPARE(second.Panel(StatusPanel::Message), QStringLiteral("No errors"));
        QVERIFY(first.window->close());
        QVERIFY(QFileInfo::exists(name));
        second.controller.StopRun();
        QVERIFY(second.window->close());
        QVERIFY(!QFileInfo::exists(name));
    }

    // A folder the user may not write: the start says so (as root nothing would stop the
    // write, so the start runs as the unprivileged user "nobody").
    void readOnlyFolder() {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("read-only"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
        const QString result = StartOnceAsUnprivileged(folder + QStringLiteral("/vantor.dat"));
        if (result.isNull()) {
            QSKIP("running as root without setpriv: no unprivileged user to try this as");
        }
        QVERIFY2(result.contains(QLatin1String("Permission denied")), qPrintable(result));
        QVERIFY(QDir(folder).isEmpty());
    }

    // Every setting at its extremes through a start and a stop, then the close: a clear
    // message or a normalised value, and the settings file and a file not ours survive.
    void settingsAtTheirExtremes_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        const QStringList integerKeys{"codex",
                                      "SampleNumber",
                                      "BufferNumber",
                                      "SamplingRate",
                                      "Device",
                                      "DisplayType",
                                      "EnableDataConversion",
                                      "AddCPUOverhead",
                                      "DisableBufferProcessing",
                                      "DisableDataAcquisition",
                                      "DisableDataDisplay",
                                      "DisableDiskStream",
                                      "LastBufferIntervalHisto",
                                      "DiskWriteHisto",
                                      "TotalTimeHisto",
                                      "ShowRealTimeResult"};
        for (const QString& key : integerKeys) {
            for (std::int32_t value : {0, -1, kMax, kMin}) {
                QTest::addRow("%s = %d", qPrintable(key), value) << key << QString::number(value);
            }
        }
        const QString longText(10'000, QLatin1Char('k'));
        for (const char* key : {"FileName", "Driver"}) {
            QTest::addRow("%s of 10,000 characters", key) << QString::fromLatin1(key) << longText;
            QTest::addRow("%s empty", key) << QString::fromLatin1(key) << QString();
        }
        for (const char* key : {"BufferOverhead", "SampleOverhead"}) {
            for (const char* value : {"nan", "inf", "-inf", "1e30", "-1e30", "3.4e38"}) {
                QTest::addRow("%s = %s", key, value)
                    << QString::fromLatin1(key) << QString::fromLatin1(value);
            }
        }
    }
    void settingsAtTheirExtremes() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QTemporaryDir dir;
        const QString settingsFile = dir.filePath(QStringLiteral("settings.ini"));
        const QString sentinel = dir.filePath(QStringLiteral("keep.txt"));
        WriteFile(sentinel, "not ours");
        WindowRig app({.folder = dir.path(), .settingsFile = settingsFile});
        AppSettings& s = app.data.Settings;
        s.AddCPUOverhead = 1;  // the overheads count only with the load switched on
        s.DisableDataAcquisition = 1;
        const QString dataFile = QDir(dir.path()).filePath(QStringLiteral("vantor.dat"));
        if (key == QLatin1String("FileName")) {
            s.FileName = value.isEmpty() ? QString() : dir.filePath(value);
        } else if (key == QLatin1String("Driver")) {
            s.Driver = value;
            s.DisableDataAcquisition = 0;
        } else if (key.endsWith(QLatin1String("Overhead"))) {
            const float number = value == QLatin1String("nan")    ? std::nanf("")
                                 : value == QLatin1String("inf")  ? HUGE_VALF
                                 : value == QLatin1String("-inf") ? -HUGE_VALF
                                                                  : value.toFloat();
            (key == QLatin1String("BufferOverhead") ? s.BufferOverhead : s.SampleOverhead) = number;
        } else {
            // Through the settings file, as a hand-edited file would bring it.
            QSettings file(settingsFile, QSettings::IniFormat);
            file.setValue(QStringLiteral("Properties/") + key, value);
            file.sync();
            SettingsStore store(settingsFile);
            LoadSettings(s, store);
            s.FileName = dataFile;
        }
        StartAndStop(app);
        QVERIFY(!app.controller.IsRunning());
        QCOMPARE(app.Panel(StatusPanel::RunState), QStringLiteral("Stopped"));
        QVERIFY(!app.Panel(StatusPanel::Message).isEmpty());
        // The refusals of a name name the setting.
        if (key == QLatin1String("Driver")) {
            QVERIFY2(app.Panel(StatusPanel::Message).contains(QStringLiteral("(Driver \"")),
                     qPrintable(app.Panel(StatusPanel::Message)));
        } else if (key == QLatin1String("FileName") && value.isEmpty()) {
            QVERIFY2(app.Panel(StatusPanel::Message).contains(QStringLiteral("FileName is empty")),
                     qPrintable(app.Panel(StatusPanel::Message)));
        }
        QVERIFY(app.window->close());
        QVERIFY2(app.messages.isEmpty(), qPrintable(app.messages.join(QLatin1Char('\n'))));
        QSettings saved(settingsFile, QSettings::IniFormat);
        saved.beginGroup(QStringLiteral("Properties"));
        QCOMPARE(saved.childKeys().size(), 24);
        QCOMPARE(ReadAll(sentinel), QByteArray("not ours"));
        QVERIFY(!QFileInfo::exists(dataFile));  // created by the run, removed at the close
    }

    // A SamplingRate of 0 typed into the dialog. With "Disable data acquisition" ticked the
    // rate is unused and the run goes; with the driver the start names SamplingRate. Both
    // once ended every start with "Division by zero".
    void rateOfZeroThroughTheDialog_data() {
        QTest::addColumn<bool>("acquisitionOff");
        QTest::addColumn<QString>("reason");  // in panel 2 after the start; empty: it ran
        QTest::newRow("acquisition disabled") << true << "";
        QTest::newRow("with the driver") << false << "SamplingRate 0";
    }
    void rateOfZeroThroughTheDialog() {
        QFETCH(bool, acquisitionOff);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        WindowRig app({.folder = dir.path()});
        bool edited = false;
        QTimer::singleShot(0, app.window.get(), [&] {
            auto* dialog = qobject_cast<PropertiesDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog != nullptr);
            // A failed check below must not leave the modal dialog waiting for ever.
            const auto closeAnyway = qScopeGuard([dialog] {
                if (dialog->isVisible()) {
                    dialog->reject();
                }
            });
            // Each control is used on its own page, as the user reaches it.
            const auto show = [dialog](QWidget* widget) {
                for (int page = 0; page < dialog->Pages()->count(); ++page) {
                    if (dialog->Pages()->widget(page)->isAncestorOf(widget)) {
                        dialog->Pages()->setCurrentIndex(page);
                    }
                }
                QVERIFY(widget->isVisible());
            };
            auto* rate = dialog->findChild<QLineEdit*>(QStringLiteral("txtSamplingRate"));
            show(rate);
            rate->selectAll();
            QTest::keyClicks(rate, QStringLiteral("0"));
            auto* disable =
                dialog->findChild<QCheckBox*>(QStringLiteral("chkDisableDataAcquisition"));
            show(disable);
            if (disable->isChecked() != acquisitionOff) {
                // On the box itself: the check box may be wider than its caption.
                QTest::mouseClick(disable, Qt::LeftButton, Qt::NoModifier,
                                  QPoint(4, disable->height() / 2));
            }
            QCOMPARE(disable->isChecked(), acquisitionOff);
            auto* close = dialog->findChild<QPushButton*>(QStringLiteral("cmdClose"));
            QTest::mouseClick(close, Qt::LeftButton);
            edited = true;
        });
        app.window->Action(UiCommand::MenuProperties)->trigger();
        QVERIFY(edited);
        QCOMPARE(app.data.Settings.SamplingRate, 0);
        QCOMPARE(app.data.Settings.DisableDataAcquisition, acquisitionOff ? 1 : 0);

        QString panelWhileRunning;
        QTimer::singleShot(300, app.window.get(), [&] {
            panelWhileRunning = app.window->StatusPanel(StatusPanel::Message)->text();
            if (app.controller.IsRunning()) {
                app.window->OnToolbarKey(QStringLiteral("Stop"));
            }
        });
        app.window->OnToolbarKey(QStringLiteral("Start"));  // with the loop: returns once stopped
        QTRY_VERIFY(!app.controller.IsRunning());
        QCOMPARE(app.window->StatusPanel(StatusPanel::RunState)->text(), QStringLiteral("Stopped"));
        if (reason.isEmpty()) {
            QCOMPARE(panelWhileRunning, QStringLiteral("No errors"));
            QCOMPARE(app.window->StatusPanel(StatusPanel::Message)->text(),
                     QStringLiteral("No errors"));
            QVERIFY(app.stats.BufferCount > 0);
        } else {
            const QString shown = app.window->StatusPanel(StatusPanel::Message)->text();
            QVERIFY2(shown.contains(reason), qPrintable(shown));
            QCOMPARE(app.stats.BufferCount, 0);
            QVERIFY(app.window->Action(UiCommand::ToolStart)->isEnabled());
        }
        QVERIFY(app.window->close());
    }

    // A start refused before its first buffer (here the program's first start) still
    // leaves the disk rows of the panel alike: the figures of nothing written, each in
    // its own form, not a blank "Total data:" above rows that still read 0.
    void refusedFirstStartLeavesAConsistentPanel_data() {
        QTest::addColumn<int>("sampleNumber");
        QTest::addColumn<int>("conversion");
        QTest::newRow("negative SampleNumber, volts") << -1 << 1;
        QTest::newRow("negative SampleNumber, counts") << -5 << 0;
    }
    void refusedFirstStartLeavesAConsistentPanel() {
        QFETCH(int, sampleNumber);
        QFETCH(int, conversion);
        QTemporaryDir dir;
        WindowRig app({.folder = dir.path()});
        app.data.Settings.SampleNumber = sampleNumber;
        app.data.Settings.EnableDataConversion = conversion;
        app.controller.StartRun();
        QVERIFY(!app.controller.IsRunning());
        QVERIFY2(app.Panel(StatusPanel::Message).contains(QLatin1String("SampleNumber")),
                 qPrintable(app.Panel(StatusPanel::Message)));
        QTest::qWait(200);  // the labels follow the figures in the next display frame
        const auto shown = [&](StatRow row) { return app.window->ValueLabel(row)->text(); };
        QCOMPARE(shown(StatRow::TotalSamples), shown(StatRow::TotalData));
        QCOMPARE(shown(StatRow::DiskSampleRate), shown(StatRow::DiskWriteRate));
    }

    // drivers.ini as a user may leave it: the program starts, and skips what it cannot use.
    void damagedDriversFile_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("devicesAdded");
        QByteArray binary(8192, '\0');
        for (int i = 0; i < binary.size(); ++i) {
            binary[i] = static_cast<char>((i * 151 + 3) % 256);
        }
        QByteArray many = "[ZB9000]\n";
        for (int i = 0; i < 100'000; ++i) {
            many += "Device" + QByteArray::number(i % 40'000) + " = 1000\n";
        }
        QTest::newRow("junk lines") << QByteArray(
                                           "Device0 = 5\n[bad name!]\nDevice1=7\n[ZB9000]\n"
                                           "Device0 = fast\nDevice-1 = 5\nDevice2 = 500 mode7\n"
                                           "Device3 = 2000 mode3 ; fine\n=\n[\n]\n")
                                    << 1;
        QTest::newRow("duplicate sections") << QByteArray(
                                                   "[ZB9000]\nDevice0=1000\n[ZB9000]\n"
                                                   "Device0=2000\nDevice1=3000\n")
                                            << 2;
        QTest::newRow("100,000 lines") << many << 32768;
        QTest::newRow("binary") << binary << 0;
        QTest::newRow("empty") << QByteArray() << 0;
    }
    void damagedDriversFile() {
        QFETCH(QByteArray, content);
        QFETCH(int, devicesAdded);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("drivers.ini"));
        WriteFile(path, content);
        DriverCatalog catalog = DriverCatalog::BuiltIn();
        QCOMPARE(catalog.LoadFile(path), devicesAdded);
        // A run on the first device the file added (or the built-in one) still works.
        const DriverCatalog::Driver& last = catalog.Drivers().back();
        QVERIFY(!last.devices.empty());
        QVERIFY(catalog.FindDriver(QStringLiteral("ZB7710")) != nullptr);
    }
};

int main(int argc, char* argv[]) {
    if (argc == 3 && qstrcmp(argv[1], kChildRole) == 0) {
        return ChildStartOnce(argc, argv);
    }
    QApplication app(argc, argv);
    TestFaultInputs test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_fault_inputs.moc"
