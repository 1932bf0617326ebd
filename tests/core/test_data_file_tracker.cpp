// Which data files the close removes, across program runs: a file left behind by a killed
// run is removed by the next run that ran on it again, and only then; a file the program
// did not create, or that was replaced since, stays.
#include "data_file_tracker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <cstdio>

using namespace kestrova;

namespace {

// Opens the data file as a start does: create or truncate, then a few bytes of a run.
bool WriteRun(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    return file.write("samples") == 7;
}

// A program run that starts a run on `path` and is killed before its close.
void KilledRunOn(const QString& record, const QString& path) {
    DataFileTracker tracker(record);
    tracker.BeforeOpen(path);
    QVERIFY(WriteRun(path));
    tracker.AfterOpen(path);
}

QByteArray RecordOf(const QString& record) {
    QFile file(record);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class TestDataFileTracker : public QObject {
    Q_OBJECT

private slots:
    // The record of a killed run names its file; the next program run that runs on the
    // file removes it at its close and forgets it; one that never touches it leaves it.
    void aKilledRunsFileGoesWithTheNextRunOnIt() {
        QTemporaryDir dir;
        const QString record = dir.filePath(QStringLiteral("state/Kestrova/created-data-files"));
        const QString data = dir.filePath(QStringLiteral("with space.dat"));
        KilledRunOn(record, data);
        QVERIFY(QFileInfo::exists(data));
        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName(data).constData(), &status), 0);
        QCOMPARE(RecordOf(record), QByteArray::number(static_cast<qulonglong>(status.st_dev)) +
                                       ' ' +
                                       QByteArray::number(static_cast<qulonglong>(status.st_ino)) +
                                       ' ' + QFile::encodeName(data).toPercentEncoding("/") + '\n');

        // A program run that does not run on it: the killed run's data stays.
        {
            DataFileTracker idle(record);
            QVERIFY(!idle.RemoveIfCreated(data));
        }
        QVERIFY(QFileInfo::exists(data));
        QVERIFY(!RecordOf(record).isEmpty());

        DataFileTracker next(record);
        next.BeforeOpen(data);  // there already: not created by this program run
        QVERIFY(WriteRun(data));
        next.AfterOpen(data);
        QVERIFY(next.RemoveIfCreated(data));
        QVERIFY(!QFileInfo::exists(data));
        QCOMPARE(RecordOf(record), QByteArray());
    }

    // A recorded file that was replaced since (another inode under its name) is no longer
    // the program's: running on it does not make it removable, and its entry goes.
    void aReplacedFileIsNotTheProgramsAnyMore() {
        QTemporaryDir dir;
        const QString record = dir.filePath(QStringLiteral("record"));
        const QString data = dir.filePath(QStringLiteral("run.dat"));
        KilledRunOn(record, data);
        // Another file moved over it (made while the first still lives: a new inode).
        const QString theirs = dir.filePath(QStringLiteral("theirs.dat"));
        {
            QFile file(theirs);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("someone else's");
        }
        QCOMPARE(
            ::rename(QFile::encodeName(theirs).constData(), QFile::encodeName(data).constData()),
            0);
        DataFileTracker next(record);
        next.BeforeOpen(data);
        QVERIFY(WriteRun(data));
        next.AfterOpen(data);
        QVERIFY(!next.RemoveIfCreated(data));
        QVERIFY(QFileInfo::exists(data));
        QCOMPARE(RecordOf(record), QByteArray());
    }

    // A file this program run created goes at its close, also with no record kept (the
    // state folder cannot be written), and a file that was there before stays.
    void createdFilesGoPreExistingOnesStay() {
        QTemporaryDir dir;
        const QString ours = dir.filePath(QStringLiteral("ours.dat"));
        const QString theirs = dir.filePath(QStringLiteral("theirs.dat"));
        QVERIFY(WriteRun(theirs));
        for (const QString& record :
             {dir.filePath(QStringLiteral("record")), QStringLiteral("/proc/no/such/record")}) {
            DataFileTracker tracker(record);
            for (const QString& path : {ours, theirs}) {
                tracker.BeforeOpen(path);
                QVERIFY(WriteRun(path));
                tracker.AfterOpen(path);
            }
            QVERIFY(tracker.RemoveIfCreated(ours));
            QVERIFY(!tracker.RemoveIfCreated(theirs));
            QVERIFY(!QFileInfo::exists(ours));
            QVERIFY(QFileInfo::exists(theirs));
        }
    }

    // The record lives in the user's state folder, $XDG_STATE_HOME or ~/.local/state.
    void theRecordIsInTheStateFolder() {
        const QByteArray saved = qgetenv("XDG_STATE_HOME");
        qputenv("XDG_STATE_HOME", "/var/tmp/state");
        QCOMPARE(DataFileTracker::DefaultRecordPath(),
                 QStringLiteral("/var/tmp/state/Kestrova/created-data-files"));
        for (const char* unusable : {"", "relative/state"}) {
            qputenv("XDG_STATE_HOME", unusable);
            QCOMPARE(
                DataFileTracker::DefaultRecordPath(),
                QDir::homePath() + QStringLiteral("/.local/state/Kestrova/created-data-files"));
        }
        qputenv("XDG_STATE_HOME", saved);
    }
};

QTEST_GUILESS_MAIN(TestDataFileTracker)
#include "test_data_file_tracker.moc"
