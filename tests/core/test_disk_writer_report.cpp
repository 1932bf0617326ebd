// Whether the disk kept up with a run's overlapped writes: each of the three conditions
// on its own, at its edge, and the runs where there is nothing to judge.
#include "disk_writer_report.h"

#include <QTest>

using namespace kestrova;

// The figures travel through the data table as a column, and addColumn and QFETCH tell a column's
// type by its meta-type. The macro has to stand at global scope, hence the qualified name ahead of
// the unnamed namespace.
Q_DECLARE_METATYPE(kestrova::WriterFigures)

namespace {

// The baseline that the rows below alter one condition at a time. It already sits on the queue's
// edge: 500 of 1000 bytes is exactly half and still counts as kept up, so a single byte more is
// enough for a No.
WriterFigures KeptUp() {
    WriterFigures figures;
    figures.overlapped = true;
    figures.writes = 100;
    figures.bytes = 200'000;
    figures.p50Ns = 400'000.0;
    figures.p99Ns = 25'000'000.0;  // slower than a 1 ms buffer period: gathered, no fault
    figures.maxNs = 31'000'000;
    figures.busyNs = 500'000'000;
    figures.openNs = 1'000'000'000;
    figures.queueBytes = 1000;
    figures.highWater = 500;
    return figures;
}

}  // namespace

class TestDiskWriterReport : public QObject {
    Q_OBJECT

private slots:
    void judgement_data() {
        QTest::addColumn<WriterFigures>("figures");
        QTest::addColumn<int>("keptUp");
        QTest::addColumn<QString>("reason");
        // Each call starts from a fresh baseline, so no row sees another row's change.
        const auto with = [](auto change) {
            WriterFigures figures = KeptUp();
            change(figures);
            return figures;
        };
        QTest::newRow("kept up, half the queue")
            << KeptUp() << int(DiskKeptUp::Yes)
            << "the queue never filled and stayed at or below half its size, and the writer "
               "thread was busy below 90% of the time";
        QTest::newRow("queue past half")
            << with([](WriterFigures& f) { f.highWater = 501; }) << int(DiskKeptUp::No)
            << "the queue reached 50.1% of its size: a stall as long again would have filled it";
        // A full queue is also past half. The expected reason pins which of the two is reported:
        // the filled queue wins.
        QTest::newRow("queue full") << with([](WriterFigures& f) {
            f.highWater = 1000;
            f.fullWaits = 2;
        }) << int(DiskKeptUp::No) << "the queue filled 2 times: passes waited for the disk";
        // 899,999,999 of 1,000,000,000 ns would print as 90.0%, yet it is a Yes: the limit applies
        // to the unrounded share. The empty reason makes judgement() skip the text comparison.
        QTest::newRow("busy just below the limit")
            << with([](WriterFigures& f) { f.busyNs = 899'999'999; }) << int(DiskKeptUp::Yes)
            << QString();
        QTest::newRow("busy at the limit")
            << with([](WriterFigures& f) { f.busyNs = 900'000'000; }) << int(DiskKeptUp::No)
            << "the writer thread was busy writing 90.0% of the time: the disk falls behind on "
               "a longer run";
        QTest::newRow("synchronous") << WriterFigures{} << int(DiskKeptUp::NotJudged)
                                     << "the writes were synchronous: Disk write time is the "
                                        "disk's own time per buffer";
        // The run is still overlapped and has a queue, but all its writes went past the thread, so
        // there is nothing to judge.
        QTest::newRow("nothing through the thread") << with([](WriterFigures& f) {
            f.writes = 0;
            f.bytes = 0;
            f.busyNs = 0;
            f.highWater = 0;
            f.passedBy = 12;
        }) << int(DiskKeptUp::NotJudged) << "no write went through the writer thread";
    }
    void judgement() {
        QFETCH(WriterFigures, figures);
        QFETCH(int, keptUp);
        QFETCH(QString, reason);
        const DiskJudgement judgement = JudgeDisk(figures);
        QCOMPARE(int(judgement.keptUp), keptUp);
        if (!reason.isEmpty()) {
            QCOMPARE(judgement.reason, reason);
        }
        const QStringList lines = DiskWriterLines(figures, QLocale::c());
        // A judged run gives the disk line, the queue line and the verdict; an unjudged one gives
        // the verdict alone. Either way the reason closes the last line.
        QCOMPARE(lines.size(), keptUp == int(DiskKeptUp::NotJudged) ? 1 : 3);
        QVERIFY(lines.last().endsWith(judgement.reason));
    }

    // The report's numbers: the disk's times in ms, the queue in kB of 1000 bytes.
    void linesOfAKeptUpDisk() {
        // 400,000 ns prints as 0.400 ms, 200,000 bytes over 100 writes as 2.0 kB, and 500 of 1000
        // ms as 50.0%. Below 1000 the queue is given in bytes, from 1000 on in kB.
        QCOMPARE(DiskWriterLines(KeptUp(), QLocale::c()),
                 (QStringList{
                     "Disk's own write time (writer thread): p50 0.400 ms, p99 25.000 ms, max "
                     "31.000 ms over 100 writes of 2.0 kB on average; busy 50.0% of the 1.00 s "
                     "the file was open",
                     "Writer queue: high-water mark 500 bytes of 1.0 kB (50.0%), never full",
                     "Disk kept up: yes, the queue never filled and stayed at or below half its "
                     "size, and the writer thread was busy below 90% of the time"}));
    }
};

QTEST_GUILESS_MAIN(TestDiskWriterReport)
#include "test_disk_writer_report.moc"
