#include "app_error.h"
#include "settings_store.h"
#include "test_files.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace kestrova;
using kestrova::testing::WriteFile;

namespace {

const QString kSection = QStringLiteral("Properties");

}  // namespace

class TestSettingsStore : public QObject {
    Q_OBJECT

private slots:
    // Texts that look like numbers, booleans, lists or QSettings' own markers must come
    // back as the very same text. The file is copied before reading so that the text is
    // read from disk, not from QSettings' in-process cache.
    void textsComeBackUnchangedFromDisk_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("truth word") << "True";
        QTest::newRow("number") << "1";
        QTest::newRow("fraction") << "0.5";
        QTest::newRow("comma") << "a,b";
        QTest::newRow("comma and space") << "a, b";
        QTest::newRow("leading space") << " lead";
        QTest::newRow("trailing space") << "trail ";
        QTest::newRow("variant marker") << "@Variant(x)";
        QTest::newRow("INI syntax") << "x=y;z";
        QTest::newRow("path with backslashes") << "C:\\data\\m\u00e4rz.dat";
        QTest::newRow("quotes") << "\"q\"";
        QTest::newRow("empty") << "";
    }
    void textsComeBackUnchangedFromDisk() {
        QFETCH(QString, text);
        QTemporaryDir dir;
        const QString path = dir.filePath("written.ini");
        SettingsStore(path).Write(kSection, "Key", text);

        const QString copy = dir.filePath("copy.ini");
        QVERIFY(QFile::copy(path, copy));
        QCOMPARE(SettingsStore(copy).Read(kSection, "Key", "default"), text);
    }

    // An absent key gives the default; a key stored with an empty text does not.
    void missingKeyGivesTheDefault() {
        QTemporaryDir dir;
        SettingsStore store(dir.filePath("s.ini"));
        QCOMPARE(store.Read(kSection, "SampleNumber", "10"), QStringLiteral("10"));
        store.Write(kSection, "SampleNumber", "");
        QCOMPARE(store.Read(kSection, "SampleNumber", "10"), QStringLiteral(""));
        QCOMPARE(store.Read("Other", "SampleNumber", "10"), QStringLiteral("10"));
    }

    // A file edited by hand: an unquoted comma would come back from QSettings as a list,
    // and keys of another section must not leak in.
    void handEditedFileReadsAsTexts() {
        QTemporaryDir dir;
        const QString path = dir.filePath("edited.ini");
        WriteFile(path,
                  "[Other]\nDevice=7\n"
                  "[Properties]\nSampleNumber=12.5\nDriver=ZB7710,x\nOverlappedWrite=True\n"
                  "FileName=\"a, b.dat\"\n");
        SettingsStore store(path);
        QCOMPARE(store.Read(kSection, "SampleNumber", "10"), QStringLiteral("12.5"));
        QCOMPARE(store.Read(kSection, "Driver", ""), QStringLiteral("ZB7710,x"));
        QCOMPARE(store.Read(kSection, "OverlappedWrite", "1"), QStringLiteral("True"));
        QCOMPARE(store.Read(kSection, "FileName", ""), QStringLiteral("a, b.dat"));
        QCOMPARE(store.Read(kSection, "Device", "0"), QStringLiteral("0"));
    }

    // A write that cannot reach the disk must raise, not pass for saved. A regular file
    // in the place of the folder fails for every user, root included.
    void unwritableFileRaises() {
        QTemporaryDir dir;
        const QString blocker = dir.filePath("not-a-folder");
        WriteFile(blocker, "x");
        const QString path = blocker + "/settings.ini";
        SettingsStore store(path);
        const QString error = ErrorTextOf([&] { store.Write(kSection, "SampleNumber", "10"); });
        QVERIFY2(!error.isNull(), "the write was reported as done");
        QVERIFY2(error.contains(path) && error.contains("SampleNumber"), qPrintable(error));
        QVERIFY(!QFile::exists(path));
    }

    // A damaged line in an existing file makes QSettings report a format error even
    // though the new value was written (and the file repaired): that must not count as
    // a failed write, or the settings could never be saved again.
    void damagedFileStillTakesWrites() {
        QTemporaryDir dir;
        const QString path = dir.filePath("damaged.ini");
        WriteFile(path, "[Properties]\nSampleNumber=5\n[broken\nx=1\n");
        SettingsStore store(path);
        const QString error = ErrorTextOf([&] { store.Write(kSection, "SampleNumber", "20"); });
        QVERIFY2(error.isNull(), qPrintable(error));

        const QString copy = dir.filePath("copy.ini");
        QVERIFY(QFile::copy(path, copy));
        QCOMPARE(SettingsStore(copy).Read(kSection, "SampleNumber", "10"), QStringLiteral("20"));
    }
};

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "test_settings_store.moc"
