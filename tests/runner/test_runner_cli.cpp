// The runner end to end, as a script sees it: its exit status, its one line on standard
// error, its report and its JSON.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// What one finished run left behind, as Collect reads it from the process. A default-constructed
// Result carries a status that none of the tests expects.
struct Result {
    // -1 stands for a run ended by a crash or an uncaught signal. A normal exit on Unix gives 0 to
    // 255, so the two cannot be confused.
    int status = -1;
    QString out;
    QString err;
};

// Starts kestrova-run in a folder of its own, so that settings, state and data file are neither
// the user's nor another test's. Several runs from one Runner share that folder, which is how a
// test can see what one run leaves for the next. Use Run for a run that needs no help, or Start,
// then waiting, then Collect, when the test must act on the live process.
class Runner {
public:
    // QTemporaryDir replaces the XXXXXX with random characters, so parallel test runs get
    // different folders, and it deletes the folder with its contents when the Runner goes.
    Runner() : m_dir(QStringLiteral(KESTROVA_BINARY_DIR "/runner-cli-XXXXXX")) {}

    // Gives a path only; no file is created here. The tests therefore read the file's existence or
    // size as evidence of what the runner did.
    QString DataFile() const { return m_dir.filePath(QStringLiteral("run.dat")); }
    QString ConfigFolder() const { return m_dir.filePath(QStringLiteral("config")); }
    QString FilePath(const QString& name) const { return m_dir.filePath(name); }
    // The folder and file names must match what the runner looks up below XDG_CONFIG_HOME. With
    // another path the stored settings would go unread and the runner would start from its
    // defaults.
    QString SettingsFile() const {
        return ConfigFolder() + QStringLiteral("/Kestrova/Kestrova Application Simulator.ini");
    }

    /// Stores `lines` as the [Properties] of the user's settings file, as a hand-edited
    /// file or an older version would leave them. A stored FileName is then used as it
    /// is, not replaced by the test's data file.
    void StoreSettings(const QByteArray& lines) {
        // QVERIFY returns from this helper only, so a failure here marks the test as failed but
        // the caller still goes on to start the runner.
        QVERIFY(QDir().mkpath(ConfigFolder() + QStringLiteral("/Kestrova")));
        // The file is flushed and closed when this local goes at the end of the method, before the
        // caller can start a runner that reads it. WriteOnly truncates, so a second call replaces
        // the earlier settings.
        QFile file(SettingsFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Properties]\n" + lines);
        // A --FileName on the command line would hide the stored one. With "FileName=\n" stored,
        // this becomes false, Start adds nothing, and the empty name reaches the runner.
        m_nameDataFile = !lines.contains("FileName=");
    }

    // Returns at once, with the process perhaps not yet running: call waitForStarted before using
    // its id. The pointer stays owned by the Runner and is valid until the next Start, which
    // destroys the old QProcess and kills a process still running in it.
    QProcess* Start(QStringList arguments) {
        m_process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Both folders lie inside the temporary one: the user's real settings cannot change a
        // result, and whatever a run stores in its state folder is still there for the next run of
        // the same Runner.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), ConfigFolder());
        env.insert(QStringLiteral("XDG_STATE_HOME"), m_dir.filePath(QStringLiteral("state")));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));  // the runner chooses offscreen itself
        m_process->setProcessEnvironment(env);
        if (m_nameDataFile) {
            // Put in front, so that a --FileName given by the test comes later on the command
            // line. The tests that pass their own, such as /dev/full, count on the later one being
            // used.
            arguments.prepend(QStringLiteral("--FileName=") + DataFile());
        }
        m_process->start(QStringLiteral(KESTROVA_RUN), arguments);
        return m_process.get();
    }

    // Blocks until the process ends, for at most 120 s. Nothing has to drain the pipes meanwhile,
    // as QProcess buffers both streams while it waits.
    Result Run(const QStringList& arguments) {
        QProcess* process = Start(arguments);
        process->waitForFinished(120'000);
        return Collect();
    }

    // Call it once, after the process has finished: the exit status is final only then, and
    // reading empties the buffers, so a second call would return empty texts.
    Result Collect() {
        Result result;
        // exitCode means something only after a normal exit. A runner that catches SIGINT and
        // returns 130 exits normally and gives 130 here, while one that the signal itself ends
        // gives -1.
        result.status =
            m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
        result.out = QString::fromUtf8(m_process->readAllStandardOutput());
        result.err = QString::fromUtf8(m_process->readAllStandardError());
        return result;
    }

private:
    // Declared before m_process and so destroyed after it: a process still running when a test
    // returns early is killed before its folder is deleted.
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    // True makes Start name the test's data file. Only StoreSettings changes it, so a Runner
    // without stored settings passes --FileName in each of its runs.
    bool m_nameDataFile = true;
};

// Text that is not JSON gives a warning with the parser's reason and an empty object, not a
// failure. The caller's comparisons then meet default values, and the warning in the log tells why
// they fail.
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

// Qt Test calls each private slot as a test, once for each row when a slot of the same name ending
// in _data supplies rows. The column names there must match the QFETCH names. Each test builds its
// own Runner, so no order between tests is needed, and a failed check, which returns from the
// slot, still kills the process and deletes the folder.
class TestRunnerCli : public QObject {
    Q_OBJECT

private slots:
    // Each row is rejected from the command line alone, whether for its key, its number, its
    // missing value or its range.
    void badOptionsExitTwoWithOneLine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("unknown key") << QStringList{QStringLiteral("--NoSuchKey=1")};
        QTest::newRow("bad number") << QStringList{QStringLiteral("--SamplingRate=fast")};
        QTest::newRow("missing value") << QStringList{QStringLiteral("--BufferNumber")};
        QTest::newRow("out of range") << QStringList{QStringLiteral("--DisplayType=7")};
        QTest::newRow("preflight of no time") << QStringList{QStringLiteral("--preflight=0")};
    }
    // A bad option stops the runner before any run: standard output stays empty and no data file
    // appears. A run refused by the start's rules also exits 2 but does print a report, as
    // storedSettingsMeetTheStartsRules checks.
    void badOptionsExitTwoWithOneLine() {
        QFETCH(QStringList, arguments);
        Runner runner;
        const Result result = runner.Run(arguments);
        QCOMPARE(result.status, 2);
        QVERIFY(result.out.isEmpty());
        // One newline means both that there is a single line and that it is terminated; a message
        // without its final newline would count 0.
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
        // The report ends its lines with CRLF. A line ended by a bare LF would stay joined to the
        // next one, and the label that follows would be missed.
        const QStringList lines = result.out.split(QStringLiteral("\r\n"));
        // The 33 labels take indexes 0 to 32, and at least one more piece must follow them.
        // Checking the size first keeps the indexing below within the list.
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
        // Compares only what stands before the first tab, so the order and wording of the labels
        // are fixed while measured values may vary. A heading has no tab and is compared whole.
        for (qsizetype i = 0; i < labels.size(); ++i) {
            QCOMPARE(lines[i].section(QLatin1Char('\t'), 0, 0), labels[i]);
        }
        QCOMPARE(lines[4], QStringLiteral("SampleNumber:\t 100"));
        QCOMPARE(lines[6], QStringLiteral("DisableDataAcquisition:\t 1"));
        // With acquisition disabled no device sets the pace, so there is no expected interval to
        // show, though a sampling rate is still set.
        QCOMPARE(lines[28], QStringLiteral("Expected buffer interval:\tn/a\tms"));
        QVERIFY(result.out.contains(QStringLiteral("Outcome: completed, 200 buffers")));
        // The overrides were for this run only, and the data file is gone with it.
        QVERIFY(!QFile::exists(runner.ConfigFolder() +
                               QStringLiteral("/Kestrova/Kestrova Application Simulator.ini")));
        QVERIFY(!QFile::exists(runner.DataFile()));
    }

    void jsonAgreesWithTheTexts() {
        Runner runner;
        // 20 samples at 2000 a second make a buffer of 10 ms, so 30 buffers take about 300 ms. The
        // 10 ms period is the base of the expected interval, the headroom and the ring figure
        // below.
        const Result result = runner.Run({QStringLiteral("--json"), QStringLiteral("--buffers=30"),
                                          QStringLiteral("--SamplingRate=2000"),
                                          QStringLiteral("--SampleNumber=20")});
        QCOMPARE(result.status, 0);
        const QJsonObject json = Parse(result.out);
        QCOMPARE(json[QStringLiteral("outcome")].toString(), QStringLiteral("completed"));
        QCOMPARE(json[QStringLiteral("buffers")].toInt(), 30);
        QCOMPARE(json[QStringLiteral("settings")][QStringLiteral("SamplingRate")].toInt(), 2000);
        const QJsonArray figures = json[QStringLiteral("figures")].toArray();
        // The figures are found by position: index 7 is the expected buffer interval and index 8
        // the disk write rate. Inserting or reordering figures shifts these indexes here and in
        // aStoredTwoIsReadByEachRule.
        QCOMPARE(figures.size(), 12);
        for (const QJsonValue& figure : figures) {
            // The check allows the widest gap that rounding to a whole number leaves: a value of
            // 1234.5 shown as "1,235" is 0.5 away and passes. The extra 1e-9 covers the error of
            // the subtraction in binary.
            const QString text = figure[QStringLiteral("text")].toString();
            const double value = figure[QStringLiteral("value")].toDouble();
            // The texts round to two decimals, or one, or to whole kB.
            QVERIFY2(qAbs(ShownNumber(text) - value) <= 0.5 + 1e-9,
                     qPrintable(figure[QStringLiteral("caption")].toString() + text));
        }
        // 20 samples / 2000 per second = 0.01 s, shown in milliseconds with two decimals. It is
        // computed from the settings, so it can be compared exactly, unlike the measured figures.
        QCOMPARE(figures[7][QStringLiteral("text")].toString(), QStringLiteral("10.00"));
        QCOMPARE(figures[7][QStringLiteral("value")].toDouble(), 10.0);

        for (const char* name : {"bufferInterval", "diskWrite", "totalTime"}) {
            const QJsonObject h =
                json[QStringLiteral("histograms")][QLatin1String(name)].toObject();
            // count covers all 30 passes, while recordedPasses covers those the percentiles are
            // drawn from, which is one fewer for the interval between buffers.
            QCOMPARE(h[QStringLiteral("count")].toInt(), 30);
            // The first interval, timed from Start, is the start-up: not in the percentiles.
            QCOMPARE(h[QStringLiteral("recordedPasses")].toInt(),
                     QLatin1String(name) == QLatin1String("bufferInterval") ? 29 : 30);
            QVERIFY(h[QStringLiteral("p50")].toDouble() <= h[QStringLiteral("p90")].toDouble());
            QVERIFY(h[QStringLiteral("p99")].toDouble() <= h[QStringLiteral("max")].toDouble());
        }
        QVERIFY(json[QStringLiteral("startUpInterval_ms")].toDouble() > 0.0);
        const QJsonObject verdict = json[QStringLiteral("verdict")].toObject();
        // 100 buffers a second keep any machine's device on pace; the headroom of 30 passes
        // on a shared machine may still fall short of the 0.2 asked.
        const QString word = verdict[QStringLiteral("verdict")].toString();
        QVERIFY2(word == QStringLiteral("sustained") || word == QStringLiteral("marginal"),
                 qPrintable(word));
        // The flag is true for "sustained" alone; a "marginal" run must report false.
        QCOMPARE(verdict[QStringLiteral("sustained")].toBool(),
                 word == QStringLiteral("sustained"));
        QCOMPARE(verdict[QStringLiteral("devicePace")][QStringLiteral("onPace")].toBool(), true);
        // 30 processed buffers need at least 30 fills. No upper bound is set, so a device that
        // fills more before it stops also passes.
        QCOMPARE(verdict[QStringLiteral("devicePace")][QStringLiteral("fills")].toInt() >= 30,
                 true);
        QCOMPARE(verdict[QStringLiteral("reasons")].toArray().size(), 3);
        QCOMPARE(verdict[QStringLiteral("bufferPeriod_ms")].toDouble(), 10.0);
        const double p99 =
            json[QStringLiteral("histograms")][QStringLiteral("totalTime")][QStringLiteral("p99")]
                .toDouble();
        // Headroom is the share of the buffer period that the 99th percentile of the total time
        // leaves free. The histogram is in microseconds, hence 10000 for the 10 ms period: a p99
        // of 2000 gives 0.8, and the 0.2 asked is reached at 8000.
        QVERIFY(qAbs(verdict[QStringLiteral("headroom")].toDouble() - (1.0 - p99 / 10000.0)) <
                1e-6);
        // 100 ms is ten buffer periods of 10 ms. The run passes no --BufferNumber, so this figure
        // depends on the default ring size.
        QCOMPARE(verdict[QStringLiteral("largestGap")][QStringLiteral("ringAbsorbs_ms")].toDouble(),
                 100.0);
        QVERIFY(!verdict[QStringLiteral("culprit")][QStringLiteral("stage")].toString().isEmpty());
        QVERIFY(!json[QStringLiteral("system")][QStringLiteral("kernel")].toString().isEmpty());
        QVERIFY(json[QStringLiteral("preflight")].toArray().size() > 10);

        // The disk's own side, from the real writer thread: every byte of the 30 buffers
        // went through it, and the disk's answer is given with its reason.
        const QJsonObject disk = json[QStringLiteral("diskWriter")].toObject();
        QCOMPARE(disk[QStringLiteral("overlapped")].toBool(), true);
        // How many writes the buffers took is left open; only their total size is fixed, by the
        // next check.
        QVERIFY(disk[QStringLiteral("writes")].toInt() >= 1);
        // 30 buffers of 20 samples at 4 bytes each are 2400 bytes. A buffer lost or written twice
        // would change the sum.
        QCOMPARE(disk[QStringLiteral("bytes")].toInt(), 30 * 20 * 4);
        const QJsonObject writeTime = disk[QStringLiteral("writeTime")].toObject();
        QVERIFY(writeTime[QStringLiteral("p50")].toDouble() > 0.0);
        QVERIFY(writeTime[QStringLiteral("p99")].toDouble() <=
                writeTime[QStringLiteral("max")].toDouble());
        const QJsonObject queue = disk[QStringLiteral("queue")].toObject();
        // 4 << 20 is 4194304 bytes, or 4 MiB. The high-water mark must reach at least 80 bytes,
        // which is one buffer of 20 samples at 4 bytes.
        QCOMPARE(queue[QStringLiteral("size_bytes")].toInt(), 4 << 20);
        QVERIFY(queue[QStringLiteral("highWater_bytes")].toInt() >= 80);
        // Whether the disk kept up depends on the machine, so only the type of the answer and the
        // presence of a reason are checked.
        QVERIFY(disk[QStringLiteral("keptUp")].isBool());
        QVERIFY(!disk[QStringLiteral("keptUpReason")].toString().isEmpty());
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
        // The same path as SettingsFile gives. The file is written by hand here, so Start still
        // names the test's data file.
        const QString settingsFile =
            runner.ConfigFolder() + QStringLiteral("/Kestrova/Kestrova Application Simulator.ini");
        QVERIFY(QDir().mkpath(QFileInfo(settingsFile).path()));
        QFile file(settingsFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Properties]\nDisableDiskStream=" + stored.toLatin1() + "\n");
        // Needed before the run: QFile buffers what it is given and this object lives to the end
        // of the test, so without the close the runner could find the file still empty.
        file.close();

        const Result result =
            runner.Run({QStringLiteral("--buffers=20"),
                        QStringLiteral("--DisableDataAcquisition=1"), QStringLiteral("--json")});
        QCOMPARE(result.status, 0);
        const QJsonObject json = Parse(result.out);
        // The stored number must come through unchanged: a 2 turned into a 1 on loading would
        // stream nothing either, and only this comparison would notice.
        QCOMPARE(json[QStringLiteral("settings")][QStringLiteral("DisableDiskStream")].toInt(),
                 stored.toInt());
        const QJsonArray figures = json[QStringLiteral("figures")].toArray();
        QCOMPARE(figures.size(), 12);
        // "Disk write rate:" in kB/s: above zero only when the buffers were written.
        QCOMPARE(figures[8][QStringLiteral("caption")].toString(),
                 QStringLiteral("Disk write rate:"));
        // Compares two truth values: the rate must be above zero for a stored 0, and exactly zero
        // for 1 and 2.
        QCOMPARE(figures[8][QStringLiteral("value")].toDouble() > 0.0, streams);
        QVERIFY(!QFile::exists(runner.DataFile()));
    }

    // The version is compiled into the test from the same macro, so the whole output can be
    // compared. It ends in a plain newline, not the report's CRLF, and the --FileName that Start
    // adds does not disturb it.
    void versionIsTheBuildsVersion() {
        Runner runner;
        const Result result = runner.Run({QStringLiteral("--version")});
        QCOMPARE(result.status, 0);
        QCOMPARE(result.out, QStringLiteral("kestrova-run " KESTROVA_VERSION "\n"));
        QVERIFY(result.err.isEmpty());
    }

    // Exit statuses of the outcomes, each with its reason in one line.
    void outcomesGiveTheirExitStatus_data() {
        // The rows cover 3 for an overrun, 2 for a refused start and 1 for a data file that fails,
        // whether at its opening or during the run. The last row uses /dev/full, a Linux device
        // that opens normally but fails each write for lack of space.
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
        // The default driver is kept and only the rate is raised to 50 million samples a second,
        // so the refusal comes from the device's limits and not from a malformed option.
        QTest::newRow("refused by the device")
            << QStringList{QStringLiteral("--seconds=5"), QStringLiteral("--SamplingRate=50000000")}
            << 2 << "refused: ";
        // Nobody, not even root, can create folders or files of one's own below /proc, so the
        // opening fails whatever user runs the tests.
        QTest::newRow("data file cannot be opened")
            << QStringList{QStringLiteral("--seconds=5"),
                           QStringLiteral("--FileName=/proc/no/such.dat")}
            << 1 << "error: ";
        // The file opens; the first buffer's write fails during the run.
        QTest::newRow("a write fails during the run")
            << QStringList{QStringLiteral("--seconds=5"), QStringLiteral("--FileName=/dev/full")}
            << 1 << "error: /dev/full: No space left on device";
    }
    // The reason is compared as a prefix, so a row may give only the kind of outcome, such as
    // "refused: ", and leave the rest of the wording free.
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

    // A run that ends with buffer events still queued reports exactly the buffers in its
    // file: the buffers are counted by the passes, the file by its bytes. The overrun:
    // 200 us of load per 100 us buffer with a ring of 1000, so two events queue behind
    // every pass. The pause: the whole program stopped for 2 s mid-way (a loaded machine,
    // a debugger), after which the buffers due arrive in a burst that reaches past the
    // run's end (its 1500 buffers, or the overrun that a pass stopped inside finds). The
    // file exists before the run, so the runner leaves it behind.
    void buffersCountedAreTheBuffersInTheFile_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("pause");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("overrun with events queued")
            << QStringList{QStringLiteral("--buffers=50"),
                           QStringLiteral("--SamplingRate=100000"),
                           QStringLiteral("--SampleNumber=10"),
                           QStringLiteral("--BufferNumber=1000"),
                           QStringLiteral("--AddCPUOverhead=1"),
                           QStringLiteral("--BufferOverhead=200")}
            << false << "overrun";
        // 10 samples at 10000 a second make a buffer of 1 ms, so the 1500 buffers last 1.5 s and
        // the ring of 5000 holds 5 s. A stop of 2 s is therefore longer than the whole run but
        // well within the ring.
        QTest::newRow("paused mid-way")
            << QStringList{QStringLiteral("--buffers=1500"),
                           QStringLiteral("--SamplingRate=10000"),
                           QStringLiteral("--SampleNumber=10"),
                           QStringLiteral("--BufferNumber=5000"),
                           QStringLiteral("--AddCPUOverhead=1"),
                           QStringLiteral("--BufferOverhead=100")}
            << true << "";  // an overrun when the pause fell inside a pass
    }
    void buffersCountedAreTheBuffersInTheFile() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, pause);
        QFETCH(QString, outcome);
        // 40 bytes a buffer holds only while both rows keep SampleNumber at 10 and the conversion,
        // forced below, stays on. Change them together.
        constexpr qint64 kBytesPerBuffer = 10 * 4;  // SampleNumber 10, as volts
        Runner runner;
        QFile existing(runner.DataFile());
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.close();
        arguments << QStringLiteral("--json") << QStringLiteral("--EnableDataConversion=1");
        QProcess* process = runner.Start(arguments);
        // The process id used for the signals below is known only once the process has started.
        QVERIFY(process->waitForStarted());
        if (pause) {
            // Bytes in the file show that passes are being made, so the stop falls inside the run
            // and not in its start-up. The file was created empty above, so its mere existence
            // would tell nothing.
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(runner.DataFile()).size() > 0, 60000);
            const auto pid = static_cast<pid_t>(process->processId());
            // SIGSTOP cannot be caught or ignored and halts all threads of the runner together,
            // the writer as well as the passes. Without the SIGCONT after it the runner would
            // never finish.
            QCOMPARE(::kill(pid, SIGSTOP), 0);
            QTest::qWait(2000);
            QCOMPARE(::kill(pid, SIGCONT), 0);
        }
        QVERIFY(process->waitForFinished(120'000));
        const Result result = runner.Collect();
        const QJsonObject json = Parse(result.out);
        if (!outcome.isEmpty()) {
            QCOMPARE(json[QStringLiteral("outcome")].toString(), outcome);
        }
        const qint64 fileBytes = QFileInfo(runner.DataFile()).size();
        // Checked before the division, which drops a remainder: 2020 bytes would give 50 buffers
        // and hide half a buffer at the end.
        QCOMPARE(fileBytes % kBytesPerBuffer, 0);
        const qint64 buffers = json[QStringLiteral("buffers")].toInteger();
        QCOMPARE(buffers, fileBytes / kBytesPerBuffer);
        // Each histogram takes one entry per pass, so a pass counted in one and left out of
        // another shows up here.
        for (const char* name : {"bufferInterval", "diskWrite", "totalTime"}) {
            QCOMPARE(
                json[QStringLiteral("histograms")][QLatin1String(name)][QStringLiteral("count")]
                    .toInteger(),
                buffers);
        }
        // Without this, a run that processed nothing would satisfy all the equalities above with
        // zeros.
        QVERIFY(buffers > 0);
    }

    // Values a settings file may hold, through the start's own rules: what the start
    // refuses exits 2 naming the key (a negative SampleNumber once aborted the runner
    // with 134, a SamplingRate of 0 said only "Division by zero"); what a run can use
    // runs, also where the command line would refuse it. Exit 1 is the data file's alone.
    void storedSettingsMeetTheStartsRules_data() {
        // In a refused row the first entry of "named" is what the line must start with after the
        // program's name, and the others may stand anywhere in it. Rows with status 0 leave the
        // list empty.
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("named");  // each in the one line on standard error
        QTest::newRow("negative SampleNumber")
            << QByteArray("SampleNumber=-5\n") << 2 << QStringList{"refused: ", "SampleNumber -5"};
        // Disabling acquisition does not excuse a negative SampleNumber, while it does excuse a
        // SamplingRate of 0 in a later row: the rate is needed only to pace a device, the sample
        // count for the buffers themselves.
        QTest::newRow("negative SampleNumber, acquisition disabled")
            << QByteArray("SampleNumber=-1\nDisableDataAcquisition=1\n") << 2
            << QStringList{"refused: ", "SampleNumber -1"};
        QTest::newRow("SamplingRate 0")
            << QByteArray("SamplingRate=0\n") << 2 << QStringList{"refused: ", "SamplingRate 0"};
        QTest::newRow("SamplingRate abc loads as 0")
            << QByteArray("SamplingRate=abc\n") << 2 << QStringList{"refused: ", "SamplingRate 0"};
        // 1e400 is above the largest double, about 1.8e308, so it cannot be held as a number and
        // ends up like the text "abc".
        QTest::newRow("SamplingRate 1e400 loads as 0")
            << QByteArray("SamplingRate=1e400\n") << 2
            << QStringList{"refused: ", "SamplingRate 0"};
        // Each refusal names the setting at fault, not a request mode nobody chose or a
        // file without a name.
        QTest::newRow("unknown Driver")
            << QByteArray("Driver=ZB9999\n") << 2
            << QStringList{"refused: ", "Driver ZB9999 is not installed", "Driver \"ZB9999\""};
        QTest::newRow("empty Driver")
            << QByteArray("Driver=\n") << 2 << QStringList{"refused: ", "(Driver \"\", Device 0)"};
        QTest::newRow("Device that does not exist")
            << QByteArray("Device=9\n") << 2
            << QStringList{"refused: ", "Device 9 of driver ZB7710 does not exist"};
        QTest::newRow("empty FileName")
            << QByteArray("FileName=\n") << 2 << QStringList{"refused: ", "FileName is empty"};
        QTest::newRow("SamplingRate 0, acquisition disabled")
            << QByteArray("SamplingRate=0\nDisableDataAcquisition=1\n") << 0 << QStringList{};
        // Three values at once that a run without a device can do with: the samples are cut to 12,
        // and neither the display type nor the missing driver stops the run.
        QTest::newRow("12.5 samples, DisplayType 7, empty Driver, acquisition disabled")
            << QByteArray("SampleNumber=12.5\nDisplayType=7\nDriver=\nDisableDataAcquisition=1\n")
            << 0 << QStringList{};
    }
    // The values go in through the settings file, not the command line, so they skip the option
    // checks that badOptionsExitTwoWithOneLine covers and meet the rules of the start.
    void storedSettingsMeetTheStartsRules() {
        QFETCH(QByteArray, stored);
        QFETCH(int, status);
        QFETCH(QStringList, named);
        Runner runner;
        runner.StoreSettings(stored);
        const Result result = runner.Run({QStringLiteral("--buffers=20")});
        QCOMPARE(result.status, status);
        if (status == 0) {
            QVERIFY2(result.err.isEmpty(), qPrintable(result.err));
            QVERIFY(result.out.contains(QStringLiteral("Outcome: completed, 20 buffers")));
            // Picks out the one row that stores a fraction: 12.5 must be reported as 12, cut and
            // not rounded up.
            if (stored.contains("12.5")) {
                QVERIFY(result.out.contains(QStringLiteral("SampleNumber:\t 12\r\n")));
            }
        } else {
            QCOMPARE(result.err.count(QLatin1Char('\n')), 1);
            QVERIFY2(result.err.startsWith(QStringLiteral("kestrova-run: ") + named.first()),
                     qPrintable(result.err));
            for (const QString& part : named) {
                QVERIFY2(result.err.contains(part), qPrintable(result.err));
            }
            // A refused start still prints its report on standard output, with no buffers counted.
            QVERIFY(result.out.contains(QStringLiteral("Outcome: refused, 0 buffers")));
        }
        QVERIFY(!QFile::exists(runner.DataFile()));
    }

    // SIGINT, SIGTERM and SIGHUP end the run cleanly; under `nohup` SIGHUP stays ignored
    // and the run goes on until a SIGINT.
    void aSignalEndsTheRunAsInterrupted_data() {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<bool>("nohup");
        QTest::newRow("SIGINT") << int{SIGINT} << false;
        QTest::newRow("SIGTERM") << int{SIGTERM} << false;
        QTest::newRow("SIGHUP") << int{SIGHUP} << false;
        QTest::newRow("SIGHUP under nohup") << int{SIGHUP} << true;
    }
    // Each signal must lead to the same orderly end: a report, one line on standard error, status
    // 130 and no data file left.
    void aSignalEndsTheRunAsInterrupted() {
        QFETCH(int, signalNumber);
        QFETCH(bool, nohup);
        Runner runner;
        QProcess* process = nullptr;
        {
            struct sigaction ignore {};
            struct sigaction previous {};
            // An ignored signal stays ignored across fork and exec, whereas a handler is reset to
            // the default. Ignoring SIGHUP in the test before Start thus gives the runner the same
            // state as nohup does.
            ignore.sa_handler = SIG_IGN;
            sigemptyset(&ignore.sa_mask);
            if (nohup) {
                ::sigaction(SIGHUP, &ignore, &previous);  // inherited by the runner
            }
            process = runner.Start({QStringLiteral("--seconds=60")});
            // Waiting here keeps SIGHUP ignored until the runner has been launched. Only then is
            // the test's own disposition put back, so that it does not leak into later tests.
            QVERIFY(process->waitForStarted());
            if (nohup) {
                ::sigaction(SIGHUP, &previous, nullptr);
            }
        }
        // The signal waits until data has been written, so that it meets a run in progress and not
        // a program still starting up.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(runner.DataFile()).size() > 0, 60000);  // running
        const auto pid = static_cast<pid_t>(process->processId());
        ::kill(pid, signalNumber);
        // The SIGHUP must have had no effect: waiting 1.5 s has to end without an exit. A SIGINT
        // then ends the run, which would otherwise last its 60 s.
        if (nohup) {
            QVERIFY(!process->waitForFinished(1500));
            ::kill(pid, SIGINT);
        }
        QVERIFY(process->waitForFinished(20'000));
        const Result result = runner.Collect();
        // 130 is the shell's convention for SIGINT, 128 + 2. It is also expected after SIGTERM and
        // SIGHUP, so the status says that a run was interrupted, not by which signal.
        QCOMPARE(result.status, 130);
        QCOMPARE(result.err, QStringLiteral("kestrova-run: interrupted\n"));
        QVERIFY(result.out.contains(QStringLiteral("Outcome: interrupted")));
        QVERIFY(!QFile::exists(runner.DataFile()));
    }

    // --hold on a saved series: fitted on its first 4.5 s (40 short stalls), replayed
    // over the rest (stalls of 2.5, 12 and 40 ms), the picture drawn.
    void holdReplaysASavedSeries() {
        Runner runner;
        const QString picture = runner.FilePath(QStringLiteral("hold.png"));
        // The hour is the span the answer is for, not the length of this run, and --seconds says
        // how much of the saved series is used for the fit. The work has to fit in Run's 120 s.
        const Result result =
            runner.Run({QStringLiteral("--hold=1h"),
                        QStringLiteral("--replay=" KESTROVA_GAPS_DIR "/small.gaps"),
                        QStringLiteral("--seconds=4.5"), QStringLiteral("--json"),
                        QStringLiteral("--plot=") + picture});
        QCOMPARE(result.status, 0);
        QVERIFY2(result.err.isEmpty(), qPrintable(result.err));
        const QJsonObject document = Parse(result.out);
        QCOMPARE(document.value(QStringLiteral("kind")).toString(), QStringLiteral("hold"));
        QCOMPARE(document.value(QStringLiteral("exitStatus")).toInt(), 0);
        const QJsonObject hold = document.value(QStringLiteral("hold")).toObject();
        // No --BufferNumber was passed, so 1000 is what this mode takes by itself. The second run
        // below passes 10 and must see it in its text.
        QCOMPARE(hold.value(QStringLiteral("bufferNumber")).toInt(), 1000);
        const QJsonObject stalls = hold.value(QStringLiteral("stalls")).toObject();
        QVERIFY(stalls.value(QStringLiteral("fitted")).toBool());
        QCOMPARE(stalls.value(QStringLiteral("stallsAboveFloor")).toInt(), 40);
        QVERIFY(hold.value(QStringLiteral("advice"))
                    .toObject()
                    .value(QStringLiteral("found"))
                    .toBool());
        // Keyed by ring size, so the checks do not depend on the order of the rows.
        QMap<int, int> losses;
        for (const QJsonValue row : hold.value(QStringLiteral("replay"))
                                        .toObject()
                                        .value(QStringLiteral("rows"))
                                        .toArray()) {
            losses.insert(row.toObject().value(QStringLiteral("bufferNumber")).toInt(),
                          row.toObject().value(QStringLiteral("losses")).toInt());
        }
        // The results fit buffers of 1 ms, where a ring of n buffers bridges n ms. Against stalls
        // of 2.5, 12 and 40 ms, 2 buffers lose three times, 10 lose to the longer two, 20 only to
        // the 40 ms one, and 50 outlast them all.
        QCOMPARE(losses.value(2), 3);
        QCOMPARE(losses.value(10), 2);
        QCOMPARE(losses.value(20), 1);
        QCOMPARE(losses.value(50), 0);
        QFile png(picture);
        QVERIFY(png.open(QIODevice::ReadOnly));
        // The first four bytes of the PNG signature, enough to tell a picture from an empty file
        // or an error text. The hex escape ends at the P, which is not a hex digit.
        QCOMPARE(png.read(4), QByteArray("\x89PNG"));

        const Result text =
            runner.Run({QStringLiteral("--hold=1h"),
                        QStringLiteral("--replay=" KESTROVA_GAPS_DIR "/small.gaps"),
                        QStringLiteral("--seconds=4.5"), QStringLiteral("--BufferNumber=10")});
        QCOMPARE(text.status, 0);
        // Without --json the same analysis comes out as prose, and a phrase from each part shows
        // that none was left out: the ring, the fitting method, the replay and the limits of the
        // model.
        QVERIFY(text.out.contains(QStringLiteral("a ring of 10 buffers")));
        QVERIFY(text.out.contains(QStringLiteral("probability-weighted moments")));
        QVERIFY(text.out.contains(QStringLiteral("Replay of the rest of the series")));
        QVERIFY(text.out.contains(QStringLiteral("Outside this model: overruns")));
    }

    // Wrong or conflicting options exit 2. A series that cannot be read exits 1, as the command
    // line itself is in order.
    void holdOptionsAreChecked_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::newRow("no duration")
            << QStringList{QStringLiteral("--hold=soon")} << 2 << QStringLiteral("not a duration");
        QTest::newRow("replay alone") << QStringList{QStringLiteral("--replay=x.gaps")} << 2
                                      << QStringLiteral("--replay needs --hold");
        QTest::newRow("buffers") << QStringList{QStringLiteral("--hold=1h"),
                                                QStringLiteral("--buffers=5")}
                                 << 2 << QStringLiteral("not --buffers");
        // A risk of 100 percent would ask for nothing, so the upper end of the range is refused.
        QTest::newRow("risk") << QStringList{QStringLiteral("--hold=1h"),
                                             QStringLiteral("--hold-risk=100")}
                              << 2 << QStringLiteral("percentage");
        QTest::newRow("no acquisition") << QStringList{QStringLiteral("--hold=1h"),
                                                       QStringLiteral("--DisableDataAcquisition=1")}
                                        << 2 << QStringLiteral("needs data acquisition");
        QTest::newRow("missing series")
            << QStringList{QStringLiteral("--hold=1h"), QStringLiteral("--replay=/no/such.gaps")}
            << 1 << QStringLiteral("cannot read /no/such.gaps");
    }
    void holdOptionsAreChecked() {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, error);
        Runner runner;
        const Result result = runner.Run(arguments);
        QCOMPARE(result.status, status);
        QCOMPARE(result.err.count(QLatin1Char('\n')), 1);
        // The text may stand anywhere in the line, so the rows need not repeat the program's name
        // or what comes before the reason.
        QVERIFY2(result.err.contains(error), qPrintable(result.err));
    }

    // A real watch, ended by Ctrl+C: what it saw is reported as cut short, its gaps are
    // saved, and the exit status says interrupted.
    void holdWatchEndsCleanlyOnASignal() {
        Runner runner;
        const QString gaps = runner.FilePath(QStringLiteral("watch.gaps"));
        // 100 samples at 100000 a second make a buffer of 1 ms, which the saved series must repeat
        // as a period of 1000 microseconds. The 120 s is far more than the test intends to wait.
        QProcess* process = runner.Start(
            {QStringLiteral("--hold=8h"), QStringLiteral("--seconds=120"),
             QStringLiteral("--SamplingRate=100000"), QStringLiteral("--SampleNumber=100"),
             QStringLiteral("--json"), QStringLiteral("--save-gaps=") + gaps});
        QVERIFY(process->waitForStarted());
        // At 4 bytes a sample a buffer is 400 bytes, so 100,000 bytes are 250 buffers, or about a
        // quarter of a second. That leaves room for the more than 100 wake-ups expected below.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(runner.DataFile()).size() > 100'000, 60000);
        ::kill(static_cast<pid_t>(process->processId()), SIGINT);
        QVERIFY(process->waitForFinished(30'000));
        const Result result = runner.Collect();
        QCOMPARE(result.status, 130);
        QCOMPARE(result.err, QStringLiteral("kestrova-run: interrupted\n"));
        const QJsonObject hold = Parse(result.out).value(QStringLiteral("hold")).toObject();
        const QJsonObject watch = hold.value(QStringLiteral("watch")).toObject();
        QVERIFY(watch.value(QStringLiteral("interrupted")).toBool());
        // Well under the 120 s asked, so the report must give the time really watched and not the
        // time requested.
        QVERIFY(watch.value(QStringLiteral("seconds")).toDouble() < 100.0);
        QVERIFY(watch.value(QStringLiteral("buffers")).toDouble() > 10);
        QVERIFY(watch.value(QStringLiteral("bufferNumber")).toInt() >= 2000);  // 2 s of ring
        QVERIFY(hold.value(QStringLiteral("wakeUps"))
                    .toObject()
                    .value(QStringLiteral("wakeUps"))
                    .toInt() > 100);
        QFile saved(gaps);
        // An interrupted watch must still save its gaps. The first line is read alone because it
        // has to be the header; readAll then continues from the second line.
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readLine(), QByteArray("# kestrova gap series 1\n"));
        QVERIFY(saved.readAll().contains("# periodUs 1000.000\n"));
        QVERIFY(!QFile::exists(runner.DataFile()));
    }

    // A run killed outright (SIGKILL) leaves its data file behind. The next runner that
    // runs on that very file removes it at its end, since the program created it; one
    // that runs on another file leaves it, as it may be the killed run's only data.
    void aKilledRunsFileGoesWithTheNextRunOnIt() {
        // One Runner serves all the runs below, so they share the data file and the state folder
        // of the killed one. With a new Runner for each there would be nothing left over to find.
        Runner runner;
        QProcess* process = runner.Start({QStringLiteral("--seconds=60")});
        QVERIFY(process->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(runner.DataFile()).size() > 0, 60000);
        ::kill(static_cast<pid_t>(process->processId()), SIGKILL);
        // SIGKILL cannot be caught, so the runner has no chance to clean up. Waiting for its end
        // makes sure that the next run does not meet it still alive.
        QVERIFY(process->waitForFinished(20'000));
        QVERIFY(QFile::exists(runner.DataFile()));

        const QStringList shortRun{QStringLiteral("--buffers=20"),
                                   QStringLiteral("--DisableDataAcquisition=1")};
        const QString other = runner.FilePath(QStringLiteral("other.dat"));
        // The added --FileName follows the one from Start and replaces it. This run must delete
        // its own file and leave the killed run's alone.
        const Result elsewhere =
            runner.Run(shortRun + QStringList{QStringLiteral("--FileName=") + other});
        QCOMPARE(elsewhere.status, 0);
        QVERIFY(!QFile::exists(other));
        QVERIFY(QFile::exists(runner.DataFile()));
        // Refused at the start, before the file is opened: the file is not touched either.
        const Result refused =
            runner.Run(shortRun + QStringList{QStringLiteral("--AddCPUOverhead=1"),
                                              QStringLiteral("--BufferOverhead=20000000")});
        // The options ask for 20,000,000 microseconds of load, or 20 s for each buffer. The
        // refusal comes even though this run names the killed run's file, which must survive it.
        QCOMPARE(refused.status, 2);
        QVERIFY(QFile::exists(runner.DataFile()));

        // The same options without the refused load, on the leftover file: this run completes, so
        // the file goes with it.
        const Result again = runner.Run(shortRun);
        QCOMPARE(again.status, 0);
        QVERIFY(!QFile::exists(runner.DataFile()));
    }
};

// Supplies a main with a QCoreApplication, so the test needs no display; the runner is a separate
// process and sets up its own.
QTEST_GUILESS_MAIN(TestRunnerCli)
#include "test_runner_cli.moc"
