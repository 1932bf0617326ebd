// The runner's text report (with the 33-line results report in it), its JSON, its exit
// status and its one line on standard error, for scripted runs, byte for byte against the
// texts kept in reports/. A run here is the real run control, pass and runner on recording
// controls, a recording writer and a counter that moves a fixed step per reading, so every
// figure is the same at every run. What the runner measures with its own clock (the gaps
// between passes, its cost, the elapsed time) and what it reads from the machine (system,
// preflight) and the build's version are masked with "#".
//
// KESTROVA_WRITE_REPORTS=1 writes the texts instead of comparing (after a change that
// means to change them).
#include "acquisition_time_source.h"
#include "dispids.h"
#include "recording_control.h"
#include "recording_stream_writer.h"
#include "run.h"
#include "runner_command.h"
#include "scripted_perf_counter.h"
#include "settings_store.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <array>
#include <memory>

using namespace kestrova;
using kestrova::testing::RecordingStreamWriter;
using kestrova::testing::ScriptedPerfCounter;

namespace {

namespace sr = dispid::sr;

/// How the scripted driver behaves once started.
struct DriverScript {
    bool refuseStart = false;  ///< answers the start request with an error
    int lostAfter = 0;         ///< raises the data-lost event after that many buffers (0: never)
    WriterFigures disk;        ///< what the data file's writer thread met
    double fillLateMs = 0.0;   ///< how late it fills every buffer after its deadline
    int jumpAt = 0;            ///< the run's counter reading that jumps (0: none)
    std::int64_t jumpUs = 0;   ///< by how much
};

/// The writer thread's figures of a disk that kept up with overlapped writes.
WriterFigures QuickDisk() {
    WriterFigures disk;
    disk.overlapped = true;
    disk.writes = 40;
    disk.bytes = 1600;
    disk.p50Ns = 412'000.0;
    disk.p99Ns = 2'105'000.0;
    disk.maxNs = 2'300'000;
    disk.busyNs = 20'000'000;
    disk.openNs = 1'000'000'000;
    disk.queueBytes = StreamWriter::kQueueBytes;
    disk.highWater = 80;
    return disk;
}

/// A disk slower than the data: the queue filled and passes waited.
WriterFigures SlowDisk() {
    WriterFigures disk = QuickDisk();
    disk.p99Ns = 180'000'000.0;
    disk.maxNs = 250'000'000;
    disk.busyNs = 990'000'000;
    disk.highWater = StreamWriter::kQueueBytes;
    disk.fullWaits = 3;
    return disk;
}

/// The service-request control of a driver that delivers one buffer-filled event per turn
/// of the event loop from its start request to its stop request, each filled as late as
/// the script says.
class ScriptedDriver : public RecordingControl, public FillPace {
public:
    explicit ScriptedDriver(DriverScript script) : m_script(script) {
        if (script.refuseStart) {
            SetGetResult(sr::kResult, std::int32_t{7});
            SetGetResult(sr::kErrorText, QStringLiteral("The device cannot sample at that rate"));
        }
        m_events.setInterval(0);
        QObject::connect(&m_events, &QTimer::timeout, [this] { Deliver(); });
    }

    void put(int member, const Variant& value) override {
        RecordingControl::put(member, value);
        if (member == sr::kRequest) {
            m_request = value.ToInt32();
        }
    }
    Variant invoke(int member, std::span<Variant> args) override {
        Variant result = RecordingControl::invoke(member, args);
        if (member == dispid::kRefresh) {
            if (m_request == sr::kRequestStart && !m_script.refuseStart) {
                m_events.start();
            } else if (m_request == sr::kRequestStop) {
                m_events.stop();
            }
        }
        return result;
    }

    double FillLatenessS(std::int32_t) const override { return m_script.fillLateMs / 1e3; }
    FillPaceFigures Pace() const override {
        return FillPaceFigures{m_delivered, m_script.fillLateMs / 1e3,
                               m_script.fillLateMs > 0.0 ? 0.01 : 0.0};
    }

private:
    void Deliver() {
        if (m_script.lostAfter > 0 && m_delivered == m_script.lostAfter) {
            m_events.stop();
            std::array<Variant, 6> args{};
            Fire(sr::kEventDataLost, args);
            return;
        }
        std::array<Variant, 5> args{};
        args[4] = static_cast<std::int16_t>(m_delivered % 10);
        ++m_delivered;
        Fire(sr::kEventBufferFilled, args);
    }

    DriverScript m_script;
    QTimer m_events;
    std::int32_t m_request = -1;
    int m_delivered = 0;
};

/// A counter that moves `step` µs at every reading, and `jump` µs more once, at reading
/// `jumpAt` (0: never): one slow pass.
std::unique_ptr<ScriptedPerfCounter> SteppingCounter(std::int64_t step, int jumpAt = 0,
                                                     std::int64_t jump = 0) {
    auto counter = std::make_unique<ScriptedPerfCounter>();
    std::int64_t now = 1'000'000;
    for (std::int64_t i = 1; i <= 200'000; ++i) {
        now += step + (i == jumpAt ? jump : 0);
        counter->script.append(now);
    }
    return counter;
}

struct Output {
    int status = -1;
    QString out;
    QString err;
};

QString MaskText(QString text) {
    // The gap, its lateness and who was late come from the runner's own clock.
    static const QRegularExpression kGap(
        QStringLiteral("(Largest gap between two buffers: )[^;\\n]*(; late: [^;\\n]*)?"));
    static const QRegularExpression kCost(
        QStringLiteral("Measuring cost: \\S+ ns per pass, \\S+ of the pass time"));
    static const QRegularExpression kElapsed(QStringLiteral("( buffers in )\\S+( s\\n)"));
    text.replace(kGap, QStringLiteral("\\1#"));
    text.replace(kCost, QStringLiteral("Measuring cost: # ns per pass, # of the pass time"));
    text.replace(kElapsed, QStringLiteral("\\1#\\2"));
    return text;
}

QString MaskJson(const QString& text) {
    QJsonObject json = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString masked = QStringLiteral("#");
    json.insert(QStringLiteral("elapsed_s"), masked);
    json.insert(QStringLiteral("system"), masked);
    json.insert(QStringLiteral("preflight"), masked);
    json.insert(QStringLiteral("measuringCost"), masked);
    json.insert(QStringLiteral("toolVersion"), masked);
    QJsonObject verdict = json.value(QStringLiteral("verdict")).toObject();
    QJsonObject gap = verdict.value(QStringLiteral("largestGap")).toObject();
    for (const char* key : {"gap_ms", "at_s", "inPass_ms", "waiting_ms", "filledBy", "lateness_ms",
                            "late", "lateText", "earlierDiskWrite_ms"}) {
        gap.insert(QLatin1String(key), masked);
    }
    verdict.insert(QStringLiteral("largestGap"), gap);
    json.insert(QStringLiteral("verdict"), verdict);
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Indented));
}

/// A search's or a sweep's JSON with what the runner reads from the machine, and the
/// length of the confirmation runs (timed by the runner's clock), masked.
QString MaskSearchJson(const QString& text) {
    QJsonObject json = QJsonDocument::fromJson(text.toUtf8()).object();
    json.insert(QStringLiteral("system"), QStringLiteral("#"));
    json.insert(QStringLiteral("toolVersion"), QStringLiteral("#"));
    if (json.contains(QStringLiteral("confirmation"))) {
        QJsonObject confirmation = json.value(QStringLiteral("confirmation")).toObject();
        QJsonArray runs = confirmation.value(QStringLiteral("runs")).toArray();
        for (QJsonValueRef run : runs) {
            QJsonObject masked = run.toObject();
            masked.insert(QStringLiteral("elapsed_s"), QStringLiteral("#"));
            // The run's passes are as many as its length lets through, and its p99 with them.
            masked.insert(QStringLiteral("headroom"), QStringLiteral("#"));
            run = masked;
        }
        confirmation.insert(QStringLiteral("runs"), runs);
        confirmation.insert(QStringLiteral("confirmed_s"), QStringLiteral("#"));
        if (confirmation.contains(QStringLiteral("heldHeadroom"))) {
            confirmation.insert(QStringLiteral("heldHeadroom"), QStringLiteral("#"));
        }
        json.insert(QStringLiteral("confirmation"), confirmation);
    }
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Indented));
}

/// A sweep's heading names the machine and the date; a confirmation's runs last as long
/// as the runner's clock says, and their headroom follows the passes that length lets
/// through.
QString MaskSearchText(QString text) {
    static const QRegularExpression kHeading(QStringLiteral("( asked; )[^\\n]*\\n"));
    static const QRegularExpression kRunLength(
        QStringLiteral("^( +\\d+ +\\S+ +\\d+ +\\S+) +\\S+ +\\S+(  (held|not sustained|\\w+:))"),
        QRegularExpression::MultilineOption);
    static const QRegularExpression kHeldFor(QStringLiteral("( held for )\\S+( s, headroom )\\S+"));
    text.replace(kHeading, QStringLiteral("\\1#\n"));
    text.replace(kRunLength, QStringLiteral("\\1         #        #\\2"));
    text.replace(kHeldFor, QStringLiteral("\\1#\\2#"));
    return text;
}

/// Compares `got` with the text kept in reports/ under the current data tag, line by
/// line, or writes it there with KESTROVA_WRITE_REPORTS=1.
void CompareWithReport(const QString& got) {
    const QString path =
        QStringLiteral(KESTROVA_REPORTS_DIR "/%1.txt").arg(QLatin1String(QTest::currentDataTag()));
    QFile file(path);
    if (qEnvironmentVariableIntValue("KESTROVA_WRITE_REPORTS") == 1) {
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(got.toUtf8());
        return;
    }
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
    const QString expected = QString::fromUtf8(file.readAll());
    if (got != expected) {
        const QStringList a = got.split(QLatin1Char('\n'));
        const QStringList b = expected.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < qMin(a.size(), b.size()); ++i) {
            QCOMPARE(a[i], b[i]);
        }
        QCOMPARE(a.size(), b.size());
    }
}

/// Runs the runner's command once on scripted parts.
Output RunScripted(const QStringList& arguments, DriverScript script, std::int64_t step,
                   const QString& openFailure) {
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("settings.ini")));
    RecordingControl chart;
    const runner::RunMaker makeRun = [&](const AppSettings& settings) {
        auto writer = std::make_unique<RecordingStreamWriter>();
        writer->openFailure = openFailure;
        writer->figures = script.disk;
        auto ldd = std::make_unique<RecordingControl>();
        ldd->SetGetResult(dispid::ldd::kMode2Selector1, std::int32_t{1});
        return std::make_unique<Run>(RunParts{
            settings, std::make_unique<ScriptedDriver>(script), std::move(ldd), std::move(writer),
            SteppingCounter(step, script.jumpAt, script.jumpUs), chart});
    };
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    runner::RunnerCommand command(store, makeRun, outStream, errStream, false);
    Output result;
    QStringList all = arguments;
    all.prepend(QStringLiteral("--FileName=") + dir.filePath(QStringLiteral("run.dat")));
    result.status = command.Execute(all);
    outStream.flush();
    errStream.flush();
    result.out = out.replace(dir.path(), QStringLiteral("DIR"));
    result.err = err.replace(dir.path(), QStringLiteral("DIR"));
    return result;
}

}  // namespace

class TestRunnerReports : public QObject {
    Q_OBJECT

private slots:
    void scriptedRuns_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("refuseStart");
        QTest::addColumn<int>("lostAfter");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("openFailure");
        QTest::addColumn<int>("disk");  // 0 synchronous, 1 quick, 2 slow
        QTest::addColumn<double>("fillLateMs");
        QTest::addColumn<int>("jumpAt");
        const QStringList driver{QStringLiteral("--SampleNumber=10"),
                                 QStringLiteral("--SamplingRate=1000"),
                                 QStringLiteral("--DisableDiskStream=0")};
        QTest::newRow("sustained") << (driver + QStringList{QStringLiteral("--buffers=40")})
                                   << false << 0 << 137 << QString() << 1 << 0.0 << 0;
        QTest::newRow("disk-behind") << (driver + QStringList{QStringLiteral("--buffers=40")})
                                     << false << 0 << 137 << QString() << 2 << 0.0 << 0;
        QTest::newRow("sustained-counts")
            << (driver + QStringList{QStringLiteral("--buffers=25"),
                                     QStringLiteral("--EnableDataConversion=0"),
                                     QStringLiteral("--ShowRealTimeResult=0"),
                                     QStringLiteral("--OverlappedWrite=0")})
            << false << 0 << 211 << QString() << 0 << 0.0 << 0;
        // Completed, but its device filled every buffer later than the ring absorbs.
        QTest::newRow("device-behind") << (driver + QStringList{QStringLiteral("--buffers=40")})
                                       << false << 0 << 137 << QString() << 1 << 150.0 << 0;
        QTest::newRow("overrun") << (driver + QStringList{QStringLiteral("--buffers=40")}) << false
                                 << 0 << 1500 << QString() << 1 << 0.0 << 0;
        // One pass 30 ms long early in the run: the running average exceeds the 10 ms
        // period, though a ring of 100 ms would have held the backlog.
        QTest::newRow("overrun-absorbed") << (driver + QStringList{QStringLiteral("--buffers=40")})
                                          << false << 0 << 137 << QString() << 1 << 0.0 << 18;
        QTest::newRow("data-lost") << (driver + QStringList{QStringLiteral("--buffers=40")})
                                   << false << 12 << 137 << QString() << 1 << 0.0 << 0;
        QTest::newRow("setup-refused") << (driver + QStringList{QStringLiteral("--seconds=0.2")})
                                       << true << 0 << 137 << QString() << 1 << 0.0 << 0;
        QTest::newRow("start-refused")
            << (driver + QStringList{QStringLiteral("--buffers=40")}) << false << 0 << 137
            << QStringLiteral("Permission denied") << 1 << 0.0 << 0;
        // Refused by the start's own check, before the run knew its sample size.
        QTest::newRow("load-refused")
            << (driver + QStringList{QStringLiteral("--buffers=40"),
                                     QStringLiteral("--AddCPUOverhead=1"),
                                     QStringLiteral("--BufferOverhead=10000000"),
                                     QStringLiteral("--SampleOverhead=10000000")})
            << false << 0 << 137 << QString() << 1 << 0.0 << 0;
        QTest::newRow("simulated")
            << QStringList{QStringLiteral("--buffers=30"), QStringLiteral("--SampleNumber=100"),
                           QStringLiteral("--DisableDataAcquisition=1"),
                           QStringLiteral("--DisableDiskStream=1")}
            << false << 0 << 53 << QString() << 1 << 0.0 << 0;
    }
    void scriptedRuns() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, refuseStart);
        QFETCH(int, lostAfter);
        QFETCH(int, step);
        QFETCH(QString, openFailure);
        QFETCH(int, disk);
        QFETCH(double, fillLateMs);
        QFETCH(int, jumpAt);
        const DriverScript script{
            refuseStart,
            lostAfter,
            disk == 0 ? WriterFigures{} : disk == 1 ? QuickDisk() : SlowDisk(),
            fillLateMs,
            jumpAt,
            30'000};
        const Output text = RunScripted(arguments, script, step, openFailure);
        const Output json = RunScripted(arguments + QStringList{QStringLiteral("--json")}, script,
                                        step, openFailure);
        QCOMPARE(json.status, text.status);
        QCOMPARE(json.err, text.err);
        QCOMPARE(QJsonDocument::fromJson(json.out.toUtf8())[QStringLiteral("exitStatus")].toInt(-1),
                 json.status);

        const QString got = QStringLiteral("exit %1\nstderr: %2\n--- text\n%3--- json\n%4")
                                .arg(text.status)
                                .arg(text.err, MaskText(text.out), MaskJson(json.out));
        CompareWithReport(got);
    }

    // A rate search and a sweep over scripted trials: every trial runs the scripted
    // driver for a fixed number of buffers, so where the search closes is the same at
    // every run.
    void scriptedSearches_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("step");
        QTest::newRow("search") << QStringList{QStringLiteral("--find-max-rate"),
                                               QStringLiteral("--buffers=20"),
                                               QStringLiteral("--confirm=0.2"),
                                               QStringLiteral("--SampleNumber=10"),
                                               QStringLiteral("--DisableDiskStream=0")}
                                << 137;
        QTest::newRow("sweep") << QStringList{QStringLiteral("--sweep=10,1000"),
                                              QStringLiteral("--vary=DisableDiskStream"),
                                              QStringLiteral("--buffers=20")}
                               << 211;
    }
    void scriptedSearches() {
        QFETCH(QStringList, arguments);
        QFETCH(int, step);
        const Output text = RunScripted(arguments, {}, step, QString());
        const Output json =
            RunScripted(arguments + QStringList{QStringLiteral("--json")}, {}, step, QString());
        QCOMPARE(json.status, text.status);
        QCOMPARE(json.err, text.err);
        QCOMPARE(QJsonDocument::fromJson(json.out.toUtf8())[QStringLiteral("exitStatus")].toInt(-1),
                 json.status);
        CompareWithReport(QStringLiteral("exit %1\nstderr: %2\n--- text\n%3--- json\n%4")
                              .arg(text.status)
                              .arg(text.err, MaskSearchText(text.out), MaskSearchJson(json.out)));
    }
};

QTEST_GUILESS_MAIN(TestRunnerReports)
#include "test_runner_reports.moc"
