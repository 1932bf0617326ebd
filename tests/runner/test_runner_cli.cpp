// The runner end to end, as a script sees it: its exit status, its one line on standard
// error, its report and its JSON.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

struct Result {
    int status = -1;
    QString out;
    QString err;
};

class Runner {
public:
    Runner() : m_dir(QStringLiteral(KESTROVA_BINARY_DIR "/runner-cli-XXXXXX")) {}

    QString DataFile() const { return m_dir.filePath(QStringLiteral("run.dat")); }
    QString ConfigFolder() const { return m_dir.filePath(QStringLiteral("config")); }

    QProcess* Start(QStringList arguments) {
        m_process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), ConfigFolder());
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));  // the runner chooses offscreen itself
        m_process->setProcessEnvironment(env);
        arguments.prepend(QStringLiteral("--FileName=") + DataFile());
        m_process->start(QStringLiteral(KESTROVA_RUN), arguments);
        return m_process.get();
    }

    Result Run(const QStringList& arguments) {
        QProcess* process = Start(arguments);
        process->waitForFinished(120'000);
        return Collect();
    }

    Result Collect() {
        Result result;
        result.status =
            m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
        result.out = QString::fromUtf8(m_process->readAllStandardOutput());
        result.err = QString::fromUtf8(m_process->readAllStandardError());
        return result;
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
};

QJsonObject Parse(const QString& text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        qWarning("%s", qPrintable(error.errorString()));
    }
    return document.object();
}

// The number a statistics text shows ("1,234.5", ".5", "" for 0).
double ShownNumber(QString text) {
    text.remove(QLatin1Char(','));
    return text.isEmpty() ? 0.0 : text.toDouble();
}

}  // namespace

class TestRunnerCli : public QObject {
    Q_OBJECT

private slots:
    void badOptionsExitTwoWithOneLine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("unknown key") << QStringList{QStringLiteral("--NoSuchKey=1")};
        QTest::newRow("bad number") << QStringList{QStringLiteral("--SamplingRate=fast")};
        QTest::newRow("missing value") << QStringList{QStringLiteral("--BufferNumber")};
        QTest::newRow("out of range") << QStringList{QStringLiteral("--DisplayType=7")};
    }
    void badOptionsExitTwoWithOneLine() {
        QFETCH(QStringList, arguments);
        Runner runner;
        const Result result = runner.Run(arguments);
        QCOMPARE(result.status, 2);
        QVERIFY(result.out.isEmpty());
        QCOMPARE(result.err.count(QLatin1Char('\n')), 1);
        QVERIFY2(result.err.startsWith(QStringLiteral("kestrova-run: ")), qPrintable(result.err));
        QVERIFY(!QFile::exists(runner.DataFile()));
    }

    // The report of a run fed by the simulated loop, and the settings never saved.
    void aSimulatedRunPrintsTheReport() {
        Runner runner;
        const Result result = runner.Run({QStringLiteral("--buffers=200"),
                                          QStringLiteral("--DisableDataAcquisition=1"),
                                          QStringLiteral("--SampleNumber=100")});
        QCOMPARE(result.status, 0);
        QVERIFY2(result.err.isEmpty(), qPrintable(result.err));
        const QStringList lines = result.out.split(QStringLiteral("\r\n"));
        QVERIFY2(lines.size() > 33, qPrintable(result.out));
        const QStringList labels{"Disk Streaming Properties:",
                                 "Driver:",
                                 "Device:",
                                 "SamplingRate:",
                                 "SampleNumber:",
                                 "bBufferNumber:",
                                 "DisableDataAcquisition:",
                                 "EnableDataConversion:",
                                 "AddCPUOverhead:",
                                 "BufferOverhead:",
                                 "SampleOverhead:",
                                 "DisableBufferProcessing:",
                                 "DisplayType:",
                                 "ShowResultAtRealTime:",
                                 "DisableDataDisplay:",
                                 "OverlappedWrite:",
                                 "NoWriteCache:",
                                 "WriteThrough:",
                                 "SequentialAccess:",
                                 "DisableDiskStream:",
                                 "Disk Streaming Results:",
                                 "Data conversion time:",
                                 "Processing time:",
                                 "Data display time:",
                                 "Disk write time:",
                                 "Total time:",
                                 "Last buffer interval:",
                                 "Average buffer interval:",
                                 "Expected buffer interval:",
                                 "Disk write rate:",
                                 "Disk sample rate:",
                                 "Total data:",
                                 "Total samples:"};
        for (qsizetype i = 0; i < labels.size(); ++i) {
            QCOMPARE(lines[i].section(QLatin1Char('\t'), 0, 0), labels[i]);
        }
        QCOMPARE(lines[4], QStringLiteral("SampleNumber:\t 100"));
        QCOMPARE(lines[6], QStringLiteral("DisableDataAcquisition:\t 1"));
        QCOMPARE(lines[28], QStringLiteral("Expected buffer interval:\tn/a\tms"));
        QVERIFY(result.out.contains(QStringLiteral("Outcome: completed, 200 buffers")));
        // The overrides were for this run only, and the data file is gone with it.
        QVERIFY(!QFile::exists(runner.ConfigFolder() +
                               QStringLiteral("/Kestrova/Kestrova Application Simulator.ini")));
        QVERIFY(!QFile::exists(runner.DataFile()));
    }

    void jsonAgreesWithTheTexts() {
        Runner runner;
        const Result result = runner.Run({QStringLiteral("--json"), QStringLiteral("--buffers=30"),
                                          QStringLiteral("--SamplingRate=2000"),
                                          QStringLiteral("--SampleNumber=20")});
        QCOMPARE(result.status, 0);
        const QJsonObject json = Parse(result.out);
        QCOMPARE(json[QStringLiteral("outcome")].toString(), QStringLiteral("completed"));
        QCOMPARE(json[QStringLiteral("buffers")].toInt(), 30);
        QCOMPARE(json[QStringLiteral("settings")][QStringLiteral("SamplingRate")].toInt(), 2000);
        const QJsonArray figures = json[QStringLiteral("figures")].toArray();
        QCOMPARE(figures.size(), 12);
        for (const QJsonValue& figure : figures) {
            const QString text = figure[QStringLiteral("text")].toString();
            const double value = figure[QStringLiteral("value")].toDouble();
            // The texts round to two decimals, or one, or to whole kB.
            QVERIFY2(qAbs(ShownNumber(text) - value) <= 0.5 + 1e-9,
                     qPrintable(figure[QStringLiteral("caption")].toString() + text));
        }
        QCOMPARE(figures[7][QStringLiteral("text")].toString(), QStringLiteral("10.00"));
        QCOMPARE(figures[7][QStringLiteral("value")].toDouble(), 10.0);

        for (const char* name : {"bufferInterval", "diskWrite", "totalTime"}) {
            const QJsonObject h =
                json[QStringLiteral("histograms")][QLatin1String(name)].toObject();
            QCOMPARE(h[QStringLiteral("count")].toInt(), 30);
            QCOMPARE(h[QStringLiteral("recordedPasses")].toInt(), 30);
            QVERIFY(h[QStringLiteral("p50")].toDouble() <= h[QStringLiteral("p90")].toDouble());
            QVERIFY(h[QStringLiteral("p99")].toDouble() <= h[QStringLiteral("max")].toDouble());
        }
        const QJsonObject verdict = json[QStringLiteral("verdict")].toObject();
        QCOMPARE(verdict[QStringLiteral("sustained")].toBool(), true);
        QCOMPARE(verdict[QStringLiteral("bufferPeriod_ms")].toDouble(), 10.0);
        const double p99 =
            json[QStringLiteral("histograms")][QStringLiteral("totalTime")][QStringLiteral("p99")]
                .toDouble();
        QVERIFY(qAbs(verdict[QStringLiteral("headroom")].toDouble() - (1.0 - p99 / 10000.0)) <
                1e-6);
        QCOMPARE(verdict[QStringLiteral("largestGap")][QStringLiteral("ringAbsorbs_ms")].toDouble(),
                 100.0);
        QVERIFY(!verdict[QStringLiteral("culprit")][QStringLiteral("stage")].toString().isEmpty());
        QVERIFY(!json[QStringLiteral("system")][QStringLiteral("kernel")].toString().isEmpty());
        QVERIFY(json[QStringLiteral("preflight")].toArray().size() > 10);
    }

    // A flag holds whatever the settings file stored, and a check box's grayed state is 2.
    // Each rule reads DisableDiskStream as "nonzero: no streaming" or "0: streaming", so a
    // stored 2 streams nothing, like 1, and is reported as stored, not as 1.
    void aStoredTwoIsReadByEachRule_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("streams");
        QTest::newRow("clear") << QStringLiteral("0") << true;
        QTest::newRow("checked") << QStringLiteral("1") << false;
        QTest::newRow("grayed") << QStringLiteral("2") << false;
    }
    void aStoredTwoIsReadByEachRule() {
        QFETCH(QString, stored);
        QFETCH(bool, streams);
        Runner runner;
        const QString settingsFile =
            runner.ConfigFolder() + QStringLiteral("/Kestrova/Kestrova Application Simulator.ini");
        QVERIFY(QDir().mkpath(QFileInfo(settingsFile).path()));
        QFile file(settingsFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Properties]\nDisableDiskStream=" + stored.toLatin1() + "\n");
        file.close();

        const Result result =
            runner.Run({QStringLiteral("--buffers=20"),
                        QStringLiteral("--DisableDataAcquisition=1"), QStringLiteral("--json")});
        QCOMPARE(result.status, 0);
        const QJsonObject json = Parse(result.out);
        QCOMPARE(json[QStringLiteral("settings")][QStringLiteral("DisableDiskStream")].toInt(),
                 stored.toInt());
        const QJsonArray figures = json[QStringLiteral("figures")].toArray();
        QCOMPARE(figures.size(), 12);
        // "Disk write rate:" in kB/s: above zero only when the buffers were written.
        QCOMPARE(figures[8][QStringLiteral("caption")].toString(),
                 QStringLiteral("Disk write rate:"));
        QCOMPARE(figures[8][QStringLiteral("value")].toDouble() > 0.0, streams);
        QVERIFY(!QFile::exists(runner.DataFile()));
    }

    void versionIsTheBuildsVersion() {
        Runner runner;
        const Result result = runner.Run({QStringLiteral("--version")});
        QCOMPARE(result.status, 0);
        QCOMPARE(result.out, QStringLiteral("kestrova-run " KESTROVA_VERSION "\n"));
        QVERIFY(result.err.isEmpty());
    }

    // Exit statuses of the outcomes, each with its reason in one line.
    void outcomesGiveTheirExitStatus_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason");
        // 20 ms of load for every 10 ms buffer: the second pass finds the overrun.
        QTest::newRow("overrun") << QStringList{QStringLiteral("--seconds=5"),
                                                QStringLiteral("--SampleNumber=10"),
                                                QStringLiteral("--SamplingRate=1000"),
                                                QStringLiteral("--AddCPUOverhead=1"),
                                                QStringLiteral("--BufferOverhead=20000")}
                                 << 3 << "overrun: Buffer Overrun!";
        QTest::newRow("refused by the device")
            << QStringList{QStringLiteral("--seconds=5"), QStringLiteral("--SamplingRate=50000000")}
            << 2 << "refused: ";
        QTest::newRow("data file cannot be opened")
            << QStringList{QStringLiteral("--seconds=5"),
                           QStringLiteral("--FileName=/proc/no/such.dat")}
            << 1 << "error: ";
        // The file opens; the first buffer's write fails during the run.
        QTest::newRow("a write fails during the run")
            << QStringList{QStringLiteral("--seconds=5"), QStringLiteral("--FileName=/dev/full")}
            << 1 << "error: No space left on device";
    }
    void outcomesGiveTheirExitStatus() {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, reason);
        Runner runner;
        const Result result = runner.Run(arguments);
        QCOMPARE(result.status, status);
        QCOMPARE(result.err.count(QLatin1Char('\n')), 1);
        QVERIFY2(result.err.startsWith(QStringLiteral("kestrova-run: ") + reason),
                 qPrintable(result.err));
    }

    void aSignalEndsTheRunAsInterrupted() {
        Runner runner;
        QProcess* process = runner.Start({QStringLiteral("--seconds=60")});
        QVERIFY(process->waitForStarted());
        QTest::qWait(1500);
        ::kill(static_cast<pid_t>(process->processId()), SIGINT);
        QVERIFY(process->waitForFinished(20'000));
        const Result result = runner.Collect();
        QCOMPARE(result.status, 130);
        QCOMPARE(result.err, QStringLiteral("kestrova-run: interrupted\n"));
        QVERIFY(result.out.contains(QStringLiteral("Outcome: interrupted")));
        QVERIFY(!QFile::exists(runner.DataFile()));
    }
};

QTEST_GUILESS_MAIN(TestRunnerCli)
#include "test_runner_cli.moc"
