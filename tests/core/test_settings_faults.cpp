// The settings file as a user may find it: large, damaged, unreadable, in a folder that
// cannot be written. The program loads what it can, never crashes, writes the file once
// per save and never destroys a file it cannot replace.
#include "app_error.h"
#include "app_settings.h"
#include "settings_store.h"
#include "test_files.h"
#include "test_settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

using namespace kestrova;
using kestrova::testing::DefaultSettings;
using kestrova::testing::ReadAll;
using kestrova::testing::WriteFile;

namespace {

/// Notes the file's inode after every write: the store replaces the file as a whole, so
/// each new inode is one rewrite of the file.
class WatchedStore : public SettingsStore {
public:
    using SettingsStore::SettingsStore;
    void Write(const QString& section, const QString& key, const QString& text) override {
        SettingsStore::Write(section, key, text);
        Note();
    }
    void EndBatch() override {
        SettingsStore::EndBatch();
        Note();
    }
    void Note() {
        struct stat status {};
        if (::stat(QFile::encodeName(FilePath()).constData(), &status) == 0 &&
            (inodes.isEmpty() || inodes.last() != status.st_ino)) {
            inodes.append(status.st_ino);
        }
    }
    QList<ino_t> inodes;
};

/// Counts the parses of the file, through the one place the store parses it.
class CountingStore : public SettingsStore {
public:
    using SettingsStore::SettingsStore;
    mutable int parses = 0;

protected:
    std::unique_ptr<QSettings> Parse() const override {
        ++parses;
        return SettingsStore::Parse();
    }
};

QByteArray LargeSettingsText(qsizetype bytes) {
    QByteArray text = "[Other]\n";
    for (int i = 0; text.size() < bytes; ++i) {
        text += "Key" + QByteArray::number(i) + "=" + QByteArray(60, 'x') + "\n";
    }
    return text + "[Properties]\nSampleNumber=250\n";
}

// Runs this test program again as the unprivileged user "nobody" (the tests run as root,
// which no file permission stops), to save the default settings to `path`. Hands back
// what the child printed: the save's error text, or "saved".
QString SaveAsUnprivileged(const QString& path) {
    QStringList arguments{QStringLiteral("--save-settings"), path};
    QString program = QCoreApplication::applicationFilePath();
    if (::geteuid() == 0) {
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty()) {
            return QString();
        }
        arguments.prepend(program);
        arguments = QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                QStringLiteral("--clear-groups")} +
                    arguments;
        program = setpriv;
    }
    QProcess child;
    child.start(program, arguments);
    if (!child.waitForFinished(60000)) {
        return QStringLiteral("<child did not finish>");
    }
    return QString::fromUtf8(child.readAllStandardOutput()).trimmed();
}

// A folder the unprivileged user may enter; the test's own temporary folders are private.
void OpenToEveryone(const QString& folder) {
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
}

}  // namespace

class TestSettingsFaults : public QObject {
    Q_OBJECT

private slots:
    // Closing with a large settings file froze the window for seconds: the store rewrote
    // the whole file once per key. One save is one rewrite.
    void saveRewritesTheFileOnce() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        WriteFile(path, LargeSettingsText(2'000'000));
        WatchedStore store(path);
        store.Note();
        SaveSettings(DefaultSettings(), store);
        QCOMPARE(store.inodes.size(), 2);  // the file as it was, then the one rewrite
        // The rest of the file survives, and every key is there.
        QSettings saved(path, QSettings::IniFormat);
        QCOMPARE(saved.value(QStringLiteral("Other/Key7")).toString(), QString(60, 'x'));
        saved.beginGroup(QStringLiteral("Properties"));
        QCOMPARE(saved.childKeys().size(), 24);
        QCOMPARE(saved.value(QStringLiteral("SampleNumber")).toString(), QStringLiteral("10"));
    }

    // Starting with a large settings file took seconds at full processor: the load parsed
    // the whole file once per key. One load is one parse, and the next load sees the file
    // as it is then.
    void loadParsesTheFileOnce() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        WriteFile(path, LargeSettingsText(2'000'000));
        CountingStore store(path);
        AppSettings loaded;
        LoadSettings(loaded, store);
        QCOMPARE(store.parses, 1);
        QCOMPARE(loaded.SampleNumber, 250);
        QCOMPARE(loaded.FileName, QStringLiteral("vantor.dat"));

        WriteFile(path, "[Properties]\nSampleNumber=300\n");
        LoadSettings(loaded, store);
        QCOMPARE(store.parses, 2);
        QCOMPARE(loaded.SampleNumber, 300);
        // A single read outside a load reads the file as it is now. (Another length: Qt
        // takes a file of the same size and time stamp, written within one clock tick, as
        // the one it parsed before.)
        WriteFile(path, "[Properties]\nSampleNumber=3001\n");
        QCOMPARE(store.Read(QStringLiteral("Properties"), QStringLiteral("SampleNumber"),
                            QStringLiteral("10")),
                 QStringLiteral("3001"));
        QCOMPARE(store.parses, 3);
    }

    // A damaged settings file loads what it can (defaults for the rest), and the next save
    // gives a file that loads back exactly.
    void damagedFileLoadsAndSaves_data() {
        QTest::addColumn<QByteArray>("content");
        // What the load gives: a text that does not convert leaves the field as it was
        // (0 in a fresh record), as the load of each key promises.
        QTest::addColumn<std::int32_t>("sampleNumber");
        QByteArray junk(4096, '\0');
        for (int i = 0; i < junk.size(); ++i) {
            junk[i] = static_cast<char>((i * 131 + 17) % 256);
        }
        QTest::newRow("empty") << QByteArray() << 10;
        QTest::newRow("truncated in a key")
            << QByteArray("[Properties]\nSampleNumber=250\nSampl") << 250;
        QTest::newRow("truncated in a section")
            << QByteArray("[Properties]\nSampleNumber=250\n[Pro") << 250;
        QTest::newRow("binary junk") << junk << 10;
        QTest::newRow("junk after good lines")
            << QByteArray("[Properties]\nSampleNumber=42\n") + junk << 42;
        QTest::newRow("10 MB of text") << LargeSettingsText(10'000'000) << 250;
        QTest::newRow("values of the wrong kind")
            << QByteArray("[Properties]\nSampleNumber=lots\nSamplingRate=1e99\nNoCache=maybe\n")
            << 0;
    }
    void damagedFileLoadsAndSaves() {
        QFETCH(QByteArray, content);
        QFETCH(std::int32_t, sampleNumber);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        WriteFile(path, content);
        SettingsStore store(path);
        AppSettings loaded;
        LoadSettings(loaded, store);
        QCOMPARE(loaded.SampleNumber, sampleNumber);
        QCOMPARE(loaded.FileName, QStringLiteral("vantor.dat"));

        SaveSettings(loaded, store);
        AppSettings again;
        SettingsStore reread(path);
        LoadSettings(again, reread);
        QCOMPARE(again, loaded);
    }

    // A settings file the user cannot write (its folder is read-only) or cannot even read:
    // the save says so with a clear text, and the file stays exactly as it was.
    void unwritableFileIsKept_data() {
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<QString>("reason");
        QTest::newRow("read-only folder") << 0555 << 0644 << "not writable";
        QTest::newRow("read-only file") << 0777 << 0444 << "not writable";
        QTest::newRow("unreadable file") << 0777 << 0200 << "cannot be read";
    }
    void unwritableFileIsKept() {
        QFETCH(int, folderMode);
        QFETCH(int, fileMode);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        OpenToEveryone(dir.path());
        const QString folder = dir.filePath(QStringLiteral("config"));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/settings.ini");
        const QByteArray before = "[Properties]\nSampleNumber=777\n; the user's own notes\n";
        WriteFile(path, before);
        QVERIFY(::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(fileMode)) == 0);
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), static_cast<mode_t>(folderMode)) ==
                0);
        const QString result = SaveAsUnprivileged(path);
        ::chmod(QFile::encodeName(folder).constData(), 0777);
        if (result.isNull()) {
            QSKIP("running as root without setpriv: no unprivileged user to try this as");
        }
        QVERIFY2(result.startsWith(QLatin1String("Cannot write the settings to")) &&
                     result.contains(reason),
                 qPrintable(result));
        QCOMPARE(ReadAll(path), before);
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);  // no leftovers
    }
};

int main(int argc, char* argv[]) {
    if (argc == 3 && qstrcmp(argv[1], "--save-settings") == 0) {
        // The unprivileged child of SaveAsUnprivileged.
        QCoreApplication app(argc, argv);
        SettingsStore store(QString::fromLocal8Bit(argv[2]));
        const QString failure = ErrorTextOf([&] { SaveSettings(DefaultSettings(), store); });
        std::printf("%s\n", qPrintable(failure.isNull() ? QStringLiteral("saved") : failure));
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestSettingsFaults test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_settings_faults.moc"
