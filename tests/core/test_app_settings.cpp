/*
 * Checks how the simulator's settings travel between an AppSettings record and an ini file.
 * LoadSettings and SaveSettings run against either a plain SettingsStore on a temporary file or
 * RecordingStore, whose logs show which keys were touched, in what order and with which texts. The
 * conversion tests store one text, load it and save the record again, so the saved text stands for
 * the field's value. Failure tests set a key that throws and check that a load carries on while a
 * save stops. One test goes through the real per-user path, which initTestCase has to redirect
 * first if the environment has not done so.
 */
#include "app_error.h"
#include "app_settings.h"
#include "settings_store.h"
#include "test_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace kestrova;
using kestrova::testing::DefaultSettings;

namespace {

// Logs every access as "Section/key=text" (the default text for reads). Reads are passed
// on to a real file; writes are only logged. A chosen key raises instead.
class RecordingStore : public SettingsStore {
public:
    explicit RecordingStore(const QString& path) : SettingsStore(path) {}

    QString Read(const QString& section, const QString& key, const QString& defaultText) override {
        // The access is logged before the failure check, so a read that throws still counts. The
        // load test with a failing key depends on this when it expects the full number of reads.
        reads << section + '/' + key + '=' + defaultText;
        if (key == failingKey) {
            throw AppError(QStringLiteral("read failed"));
        }
        return SettingsStore::Read(section, key, defaultText);
    }
    void Write(const QString& section, const QString& key, const QString& text) override {
        // Logged before the throw, so the failing key is the last entry in the log. The text is
        // not handed to SettingsStore::Write: the log is the only place to find it, and reading
        // the key back from this store would not return it.
        writes << section + '/' + key + '=' + text;
        if (key == failingKey) {
            throw AppError(QStringLiteral("disk full"));
        }
    }

    // Holds the default text passed in, not the text that was read, so a log shows the defaults
    // LoadSettings asks for even where the file has another value.
    QStringList reads;
    QStringList writes;
    // Compared with the bare key, without its section, for both reads and writes. Set it before
    // the load or save under test.
    QString failingKey;
};

// Turns a record into text for failure messages by saving it into a recording store. The save
// order and the text format are therefore those of SaveSettings, and a new setting shows up here
// as soon as it is saved.
QString Describe(const AppSettings& settings) {
    QTemporaryDir dir;
    RecordingStore store(dir.filePath("describe.ini"));
    SaveSettings(settings, store);
    return store.writes.join(QStringLiteral(", "));
}

// Every field differs from both its default and zero.
AppSettings NonDefaults() {
    // Flags with a default of 1 are set to 0 or false here, the others to 1 or true. Changing a
    // value means changing its text in kNonDefaultWrites as well.
    AppSettings s;
    s.codex = 3;
    s.SampleNumber = 32760;
    s.DisableBufferProcessing = 1;
    s.DisableDataAcquisition = 1;
    s.DisableDataDisplay = 1;
    s.DisableDiskStream = 1;
    s.BufferNumber = 64;
    s.SamplingRate = 1000000;
    s.FileName = QStringLiteral("/tmp/run 1.dat");
    s.Driver = QStringLiteral("ZB7720");
    s.Device = -1;
    s.SequentialWrite = true;
    s.NoCache = true;
    s.OverlappedWrite = false;
    s.DisplayType = 2;
    s.EnableDataConversion = 0;
    s.AddCPUOverhead = 1;
    // 12.25 and 0.5 are exact in binary, so they survive the trip through text unchanged and the
    // records can be compared for equality.
    s.BufferOverhead = 12.25f;
    s.SampleOverhead = 0.5f;
    s.WriteThrough = false;
    s.LastBufferIntervalHisto = 0;
    s.DiskWriteHisto = 0;
    s.TotalTimeHisto = 0;
    s.ShowRealTimeResult = 0;
    return s;
}

// NonDefaults() as written, in the save order.
const QStringList kNonDefaultWrites = {
    "codex=3",
    "SampleNumber=32760",
    "BufferNumber=64",
    "SamplingRate=1000000",
    "FileName=/tmp/run 1.dat",
    "Driver=ZB7720",
    "Device=-1",
    "SequentialWrite=True",
    "NoCache=True",
    "OverlappedWrite=False",
    "DisplayType=2",
    "AddCPUOverhead=1",
    "BufferOverhead=12.25",
    "SampleOverhead=0.5",
    "EnableDataConversion=0",
    "DisableBufferProcessing=1",
    "DisableDataAcquisition=1",
    "DisableDataDisplay=1",
    "DisableDiskStream=1",
    "WriteThrough=False",
    "ShowRealTimeResult=0",
    "LastBufferIntervalHisto=0",
    "DiskWriteHisto=0",
    "TotalTimeHisto=0",
};

// RecordingStore logs the section with the key, while the lines of an ini file carry only the key.
// Keeping the expected lists without the section lets kNonDefaultWrites serve both comparisons.
QStringList Prefixed(const QStringList& entries) {
    QStringList prefixed;
    for (const QString& entry : entries) {
        prefixed << QStringLiteral("Properties/") + entry;
    }
    return prefixed;
}

}  // namespace

class TestAppSettings : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Never touch the real user's settings, also when started outside CTest.
        if (!qEnvironmentVariableIsSet("XDG_CONFIG_HOME")) {
            // Kept in a member so that the directory outlives this function. It has to exist until
            // the last test has used the variable.
            m_config = std::make_unique<QTemporaryDir>();
            qputenv("XDG_CONFIG_HOME", m_config->path().toLocal8Bit());
        }
    }

    void emptyStoreGivesTheDefaultSettings() {
        QTemporaryDir dir;
        SettingsStore store(dir.filePath("empty.ini"));
        AppSettings loaded;
        // With nothing stored, the default texts go through the same conversion as stored ones, so
        // this also checks that those texts convert properly.
        LoadSettings(loaded, store);
        QVERIFY2(loaded == DefaultSettings(), qPrintable(Describe(loaded)));
    }

    // One key stored with a text, loaded into a fresh record and written back: the
    // written text shows what the field holds. Bad texts leave the fresh record's zero
    // or false, never the key's default.
    void loadConvertsStoredTexts_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("written");

        QTest::newRow("bool 1") << "SequentialWrite"
                                << "1"
                                << "True";
        QTest::newRow("bool -1") << "SequentialWrite"
                                 << "-1"
                                 << "True";
        QTest::newRow("bool True") << "SequentialWrite"
                                   << "True"
                                   << "True";
        QTest::newRow("bool any case") << "SequentialWrite"
                                       << "tRUE"
                                       << "True";
        // Any nonzero number is true, and it is not rounded to an integer first: 0.5 rounded to
        // even would be 0 and give False.
        QTest::newRow("bool nonzero fraction") << "SequentialWrite"
                                               << "0.5"
                                               << "True";
        QTest::newRow("bool 0") << "OverlappedWrite"
                                << "0"
                                << "False";
        QTest::newRow("bool false") << "OverlappedWrite"
                                    << "false"
                                    << "False";
        // OverlappedWrite has the default 1, so False can only come from the fresh record. A
        // fallback to the default would write True.
        QTest::newRow("bool word fails, default unused") << "OverlappedWrite"
                                                         << "yes"
                                                         << "False";
        QTest::newRow("bool empty fails") << "WriteThrough"
                                          << ""
                                          << "False";

        // With the next row this pins ties to even: 12.5 gives 12 where rounding half up gives 13,
        // and 13.5 gives 14 where truncation gives 13.
        QTest::newRow("int 12.5 to even") << "SampleNumber"
                                          << "12.5"
                                          << "12";
        QTest::newRow("int 13.5 to even") << "SampleNumber"
                                          << "13.5"
                                          << "14";
        QTest::newRow("int 2.5 to even") << "SampleNumber"
                                         << "2.5"
                                         << "2";
        // Rounding half away from zero would give -3 here.
        QTest::newRow("int -2.5 to even") << "SampleNumber"
                                          << "-2.5"
                                          << "-2";
        QTest::newRow("int plus sign") << "SampleNumber"
                                       << "+8"
                                       << "8";
        // Integer fields accept floating-point notation; the number is parsed first and rounded
        // afterwards.
        QTest::newRow("int exponent") << "SampleNumber"
                                      << "1e3"
                                      << "1000";
        QTest::newRow("int spaces around") << "SampleNumber"
                                           << " 42 "
                                           << "42";
        QTest::newRow("int word fails, not default 10") << "SampleNumber"
                                                        << "abc"
                                                        << "0";
        // The whole text has to be a number. A parser that stops at the first bad character would
        // give 12.
        QTest::newRow("int trailing junk fails") << "SampleNumber"
                                                 << "12abc"
                                                 << "0";
        QTest::newRow("int hex fails") << "SampleNumber"
                                       << "0x10"
                                       << "0";
        // A comma is neither a decimal point nor a digit separator, whatever the locale: reading
        // it as 1.5 would give 2, and dropping it would give 15.
        QTest::newRow("int comma fails") << "SampleNumber"
                                         << "1,5"
                                         << "0";
        QTest::newRow("int grouped digits fail") << "SampleNumber"
                                                 << "1,000"
                                                 << "0";
        QTest::newRow("int infinity fails") << "SampleNumber"
                                            << "inf"
                                            << "0";
        QTest::newRow("int max") << "BufferNumber"
                                 << "2147483647"
                                 << "2147483647";
        // One above the 32-bit maximum counts as a failed conversion. It neither wraps to
        // -2147483648 nor is clamped to 2147483647.
        QTest::newRow("int above max fails") << "BufferNumber"
                                             << "2147483648"
                                             << "0";
        QTest::newRow("int min") << "BufferNumber"
                                 << "-2147483648"
                                 << "-2147483648";
        QTest::newRow("int empty fails") << "SamplingRate"
                                         << ""
                                         << "0";

        QTest::newRow("single half") << "BufferOverhead"
                                     << "0.5"
                                     << "0.5";
        QTest::newRow("single no zero before point") << "BufferOverhead"
                                                     << ".5"
                                                     << "0.5";
        QTest::newRow("single negative") << "BufferOverhead"
                                         << "-12.25"
                                         << "-12.25";
        // Singles are written with seven significant digits, so 3.14159265 is saved as 3.141593
        // and the remaining digits are lost.
        QTest::newRow("single to 7 digits") << "SampleOverhead"
                                            << "3.14159265"
                                            << "3.141593";
        QTest::newRow("single exponent") << "SampleOverhead"
                                         << "1.5E-06"
                                         << "1.5E-06";
        QTest::newRow("single word fails") << "SampleOverhead"
                                           << "abc"
                                           << "0";
        QTest::newRow("single comma fails") << "SampleOverhead"
                                            << "0,5"
                                            << "0";
        QTest::newRow("single NaN fails") << "SampleOverhead"
                                          << "nan"
                                          << "0";
        // The largest single is about 3.4e38. A larger number fails instead of becoming infinity.
        QTest::newRow("single beyond range fails") << "SampleOverhead"
                                                   << "1e40"
                                                   << "0";

        QTest::newRow("string empty kept") << "FileName"
                                           << ""
                                           << "";
        // Commas, semicolons, equals signs and outer spaces can have a meaning of their own in an
        // ini file, so this text has to be protected on the way out and restored on the way in.
        QTest::newRow("string odd characters kept") << "Driver"
                                                    << " a,b; c=d "
                                                    << " a,b; c=d ";
    }
    void loadConvertsStoredTexts() {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QString, written);
        QTemporaryDir dir;
        // The writing store is a temporary, gone by the end of this statement, before the next
        // line opens the same file for reading.
        SettingsStore(dir.filePath("in.ini")).Write("Properties", key, stored);
        SettingsStore in(dir.filePath("in.ini"));
        AppSettings loaded;
        LoadSettings(loaded, in);

        RecordingStore out(dir.filePath("out.ini"));
        SaveSettings(loaded, out);
        // The pattern is anchored at both ends of the key, so no other key can match. Comparing
        // the whole list below also proves that the key is saved exactly once.
        const QStringList match = out.writes.filter(QRegularExpression(
            QStringLiteral("^Properties/%1=").arg(QRegularExpression::escape(key))));
        QCOMPARE(match, QStringList{"Properties/" + key + '=' + written});
    }

    // A failed conversion or read keeps what the field already held (not zero, not the
    // default) and the remaining keys still load.
    void failureKeepsTheCurrentValueAndLoadGoesOn() {
        QTemporaryDir dir;
        const QString path = dir.filePath("bad.ini");
        SettingsStore writer(path);
        writer.Write("Properties", "SampleNumber", "abc");
        writer.Write("Properties", "NoCache", "maybe");
        writer.Write("Properties", "BufferOverhead", "x");
        writer.Write("Properties", "Driver", "ZB9999");
        writer.Write("Properties", "ShowRealTimeResult", "0");
        RecordingStore store(path);
        // The file holds a perfectly good Driver text, but reading it throws. This covers a
        // failing read, next to the three failing conversions above.
        store.failingKey = QStringLiteral("Driver");

        AppSettings settings;
        // The preset values differ from both zero and the key's default (SampleNumber 77 against 0
        // and 10), so either kind of overwrite would show.
        settings.SampleNumber = 77;
        settings.NoCache = true;
        settings.BufferOverhead = 2.5f;
        settings.Driver = QStringLiteral("Preset");
        LoadSettings(settings, store);

        AppSettings expected = DefaultSettings();
        expected.SampleNumber = 77;
        expected.NoCache = true;
        expected.BufferOverhead = 2.5f;
        expected.Driver = QStringLiteral("Preset");
        // ShowRealTimeResult is the last key loaded. Its stored 0 replacing the default 1 shows
        // that the load got past all four failures.
        expected.ShowRealTimeResult = 0;
        QVERIFY2(settings == expected, qPrintable(Describe(settings)));
        // One read for each of the 24 settings, the throwing Driver included.
        QCOMPARE(store.reads.size(), 24);
    }

    void loadOrder() {
        QTemporaryDir dir;
        RecordingStore store(dir.filePath("empty.ini"));
        AppSettings settings;
        LoadSettings(settings, store);
        // The load order is not the save order: DisableBufferProcessing is third here and
        // sixteenth in kNonDefaultWrites. Defaults of boolean settings are passed as 0 or 1,
        // although they are saved as False or True.
        const QStringList expected = Prefixed({
            "codex=0",
            "SampleNumber=10",
            "DisableBufferProcessing=0",
            "DisableDataAcquisition=0",
            "DisableDataDisplay=0",
            "DisableDiskStream=0",
            "BufferNumber=10",
            "SamplingRate=100",
            "FileName=vantor.dat",
            "Driver=ZB7710",
            "Device=0",
            "NoCache=0",
            "OverlappedWrite=1",
            "DisplayType=0",
            "EnableDataConversion=1",
            "AddCPUOverhead=0",
            "SequentialWrite=0",
            "BufferOverhead=0",
            "SampleOverhead=0",
            "WriteThrough=1",
            "LastBufferIntervalHisto=1",
            "DiskWriteHisto=1",
            "TotalTimeHisto=1",
            "ShowRealTimeResult=1",
        });
        QCOMPARE(store.reads, expected);
    }

    void saveOrder() {
        QTemporaryDir dir;
        RecordingStore store(dir.filePath("out.ini"));
        SaveSettings(NonDefaults(), store);
        QCOMPARE(store.writes, Prefixed(kNonDefaultWrites));
    }

    // The close sequence relies on the error reaching it: the failing write is the last
    // one attempted.
    void failedWriteAbandonsTheRest() {
        QTemporaryDir dir;
        RecordingStore store(dir.filePath("out.ini"));
        store.failingKey = QStringLiteral("Device");
        // The exception has to leave SaveSettings with its text intact; a save that swallowed it
        // would fail the next comparison.
        const QString error = ErrorTextOf([&] { SaveSettings(NonDefaults(), store); });
        QCOMPARE(error, QStringLiteral("disk full"));
        // Device is the seventh key saved, so the log holds six successful writes and the failing
        // one, and nothing after it.
        QCOMPARE(store.writes, Prefixed(kNonDefaultWrites.mid(0, 7)));
    }

    // The user's file: where it lives, that it holds plain texts under [Properties], and
    // that loading it gives back every field.
    void saveThenLoadThroughTheUsersFile() {
        const QString path = QDir(qEnvironmentVariable("XDG_CONFIG_HOME"))
                                 .filePath("Kestrova/Kestrova Application Simulator.ini");
        // Removes what an earlier run may have left, so that the lines read below come from this
        // save alone.
        QFile::remove(path);
        // Built without a path, the store picks the user's file itself, and the comparison below
        // pins that location. A RecordingStore would not do here, because its writes never reach
        // the disk.
        SettingsStore store;
        QCOMPARE(QFileInfo(store.FilePath()).absoluteFilePath(),
                 QFileInfo(path).absoluteFilePath());
        SaveSettings(NonDefaults(), store);

        // The store is still alive at this point, so the settings have to be on disk when
        // SaveSettings is done, without waiting for the store's destructor.
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(path));
        QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        QVERIFY(!lines.isEmpty());
        QCOMPARE(lines.takeFirst(), QStringLiteral("[Properties]"));
        QStringList expectedLines = kNonDefaultWrites;
        // Both lists are sorted because the order of keys within the file is not part of the
        // check. Comparing the complete lists still catches an extra, missing or quoted entry.
        lines.sort();
        expectedLines.sort();
        QCOMPARE(lines, expectedLines);

        // Read a copy, so that the values come from the file and not from QSettings'
        // in-process cache.
        QTemporaryDir dir;
        const QString copy = dir.filePath("copy.ini");
        QVERIFY(QFile::copy(path, copy));
        SettingsStore reader(copy);
        AppSettings loaded;
        LoadSettings(loaded, reader);
        QVERIFY2(loaded == NonDefaults(), qPrintable(Describe(loaded)));
    }

private:
    // Stays null when XDG_CONFIG_HOME was already set. Otherwise it owns the replacement
    // directory, which is deleted together with the test object.
    std::unique_ptr<QTemporaryDir> m_config;
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestAppSettings)
#include "test_app_settings.moc"
