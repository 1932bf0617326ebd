#include "run_rig.h"

#include "perf_counter.h"
#include "recording_stream_writer.h"
#include "scripted_perf_counter.h"
#include "stream_writer.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

using namespace kestrova;
using kestrova::testing::PassRig;
using kestrova::testing::RecordingStreamWriter;
using kestrova::testing::ScriptedPerfCounter;

namespace {

using ScriptedRig = PassRig<RecordingStreamWriter, ScriptedPerfCounter>;
using RealFileRig = PassRig<StreamWriter, PerfCounter>;

// Figures a failing or idle call must leave alone; they are not reset at start.
constexpr std::int32_t kEarlierRate = 7;
constexpr std::int32_t kEarlierTotalKB = 9;

/// Runs the simulated loop for `turns` passes at most (fewer when the run stops
/// itself) and returns the passes made.
template <class Rig>
int RunSimulated(Rig& rig, int turns) {
    int passes = 0;
    rig.controller.Acquisition().SetYield([&] {
        if (++passes == turns) {
            rig.controller.StopRun();
        }
    });
    rig.data.Settings.DisableDataAcquisition = 1;
    rig.controller.StartRun();  // returns once the run has stopped
    return passes;
}

}  // namespace

class TestDiskStreamer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QLocale::setDefault(QLocale::c());
        QVERIFY(m_dir.isValid());
    }

    // One StreamToDisk call against a scripted counter: the block, the rate over the time
    // since StartCount (rounded half to even), the total, and the failure path, which
    // reports, stops the run and leaves both figures as they were.
    void oneCall_data() {
        QTest::addColumn<int>("volts");
        QTest::addColumn<int>("startSamples");  // SampleNumber at start (buffer size)
        QTest::addColumn<int>("samples");       // SampleNumber at the write
        QTest::addColumn<qint64>("startCount");
        QTest::addColumn<qint64>("now");
        QTest::addColumn<qint64>("frequency");
        QTest::addColumn<QString>("writeFailure");
        QTest::addColumn<QString>("written");  // the writer's log line, or empty
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("totalKB");
        QTest::addColumn<QString>("panel2");

        const QString ok = QStringLiteral("No errors");
        QTest::newRow("20 bytes in 0.4 ms: 50 kB/s")
            << 0 << 10 << 10 << 0LL << 400LL << 1000000LL << ""
            << "WriteInt16s 20" << 50 << 0 << ok;
        QTest::newRow("12.5 kB/s rounds to 12")
            << 0 << 3125 << 3125 << 0LL << 500000LL << 1000000LL << ""
            << "WriteInt16s 6250" << 12 << 6 << ok;
        QTest::newRow("13.5 kB/s rounds to 14")
            << 0 << 3375 << 3375 << 0LL << 500000LL << 1000000LL << ""
            << "WriteInt16s 6750" << 14 << 6 << ok;
        QTest::newRow("volts: 4 bytes a sample")
            << 1 << 250 << 250 << 1000LL << 1001000LL << 1000000LL << ""
            << "WriteSingles 1000" << 1 << 1 << ok;
        // 5 s of a nanosecond counter: beyond a 32-bit count difference, still measured.
        QTest::newRow("elapsed counts beyond 32 bits")
            << 0 << 12500 << 12500 << 0LL << 5000000000LL << 1000000000LL << ""
            << "WriteInt16s 25000" << 5 << 25 << ok;
        QTest::newRow("no time elapsed")
            << 0 << 10 << 10 << 1000LL << 1000LL << 1000000LL << ""
            << "WriteInt16s 20" << kEarlierRate << kEarlierTotalKB << "Division by zero";
        QTest::newRow("counter without frequency")
            << 0 << 10 << 10 << 0LL << 400LL << 0LL << ""
            << "WriteInt16s 20" << kEarlierRate << kEarlierTotalKB << "Division by zero";
        QTest::newRow("write fails")
            << 0 << 10 << 10 << 0LL << 400LL << 1000000LL << "Input/output error"
            << "WriteInt16s 20" << kEarlierRate << kEarlierTotalKB << "Input/output error";
        // The byte count overflows before any buffer is touched.
        QTest::newRow("byte count beyond 32 bits")
            << 1 << 10 << 600000000 << 0LL << 400LL << 1000000LL << ""
            << "" << kEarlierRate << kEarlierTotalKB << "Overflow";
        QTest::newRow("block longer than the buffer")
            << 0 << 10 << 12 << 0LL << 400LL << 1000000LL << ""
            << "" << kEarlierRate << kEarlierTotalKB << "Subscript out of range";
    }
    void oneCall() {
        QFETCH(int, volts);
        QFETCH(int, startSamples);
        QFETCH(int, samples);
        QFETCH(qint64, startCount);
        QFETCH(qint64, now);
        QFETCH(qint64, frequency);
        QFETCH(QString, writeFailure);
        QFETCH(QString, written);
        QFETCH(int, rate);
        QFETCH(int, totalKB);
        QFETCH(QString, panel2);

        ScriptedRig rig;
        rig.data.Settings.EnableDataConversion = volts;
        rig.data.Settings.SampleNumber = startSamples;
        rig.counter.script = {startCount, 0, now};
        rig.counter.frequency = frequency;
        rig.stats.DiskWriteRate = kEarlierRate;
        rig.stats.TotalDataKB = kEarlierTotalKB;
        rig.controller.StartRun();
        QCOMPARE(rig.model.PanelText(StatusPanel::Message), QStringLiteral("No errors"));
        rig.data.Settings.SampleNumber = samples;
        rig.writer.writeFailure = writeFailure;
        rig.writer.log.clear();

        rig.pipeline.StreamToDisk();

        QCOMPARE(rig.writer.log.filter(QStringLiteral("Write")),
                 written.isEmpty() ? QStringList() : QStringList{written});
        QCOMPARE(rig.stats.DiskWriteRate, rate);
        QCOMPARE(rig.stats.TotalDataKB, totalKB);
        QCOMPARE(rig.model.PanelText(StatusPanel::Message), panel2);
        QCOMPARE(rig.controller.IsRunning(), panel2 == QStringLiteral("No errors"));
        QCOMPARE(rig.writer.isOpen, rig.controller.IsRunning());
    }

    // A long streaming run goes past 2 GB written: the figures keep growing instead of
    // the run stopping on a 32-bit byte count.
    void keepsStreamingPastTwoGigabytes() {
        ScriptedRig rig;
        rig.data.Settings.EnableDataConversion = 0;
        rig.counter.script = {0, 0, 1000000000LL};
        rig.counter.frequency = 1000000LL;
        rig.controller.StartRun();
        rig.writer.extraBytes = 3'000'000'000LL;
        rig.pipeline.StreamToDisk();
        QCOMPARE(rig.model.PanelText(StatusPanel::Message), QStringLiteral("No errors"));
        QVERIFY(rig.controller.IsRunning());
        QCOMPARE(rig.stats.TotalDataKB, 3'000'000);
        QCOMPARE(rig.stats.DiskWriteRate, 3'000);  // 3 GB in 1000 s
    }

    // Nothing is written and the figures stay while the run is stopped or streaming is
    // off; the counter is not even read.
    void idleCall_data() {
        QTest::addColumn<bool>("running");
        QTest::addColumn<int>("disabled");  // DisableDiskStream
        QTest::newRow("run stopped") << false << 0;
        QTest::newRow("streaming disabled") << true << 1;
        QTest::newRow("streaming disabled, any nonzero") << true << -1;
    }
    void idleCall() {
        QFETCH(bool, running);
        QFETCH(int, disabled);
        ScriptedRig rig;
        rig.data.Settings.DisableDiskStream = disabled;
        rig.counter.script = {0, 0, 400};
        rig.stats.DiskWriteRate = kEarlierRate;
        rig.stats.TotalDataKB = kEarlierTotalKB;
        rig.controller.StartRun();
        if (!running) {
            rig.controller.StopRun();
        }
        rig.writer.log.clear();
        rig.counter.reads = 0;

        rig.pipeline.StreamToDisk();

        QVERIFY(rig.writer.log.isEmpty());
        QCOMPARE(rig.counter.reads, 0);
        QCOMPARE(rig.stats.DiskWriteRate, kEarlierRate);
        QCOMPARE(rig.stats.TotalDataKB, kEarlierTotalKB);
    }

    // Real passes into a real file: every pass appends the first SampleNumber samples,
    // exactly as they lie in memory, and the total and its text follow.
    void realFile_data() {
        QTest::addColumn<int>("volts");
        QTest::addColumn<int>("fileBytes");
        QTest::addColumn<int>("totalKB");
        QTest::newRow("counts: 20 bytes a pass") << 0 << 2000 << 2;
        QTest::newRow("volts: 40 bytes a pass") << 1 << 4000 << 4;
    }
    void realFile() {
        QFETCH(int, volts);
        QFETCH(int, fileBytes);
        QFETCH(int, totalKB);
        RealFileRig rig;
        rig.data.Settings.EnableDataConversion = volts;
        rig.data.Settings.FileName = m_dir.filePath(QStringLiteral("real.dat"));

        QCOMPARE(RunSimulated(rig, 100), 100);

        QFile file(rig.data.Settings.FileName);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        QCOMPARE(content.size(), fileBytes);
        const SampleBuffers& buffers = rig.data.Buffers;
        const QByteArray block =
            volts == 1 ? QByteArray(reinterpret_cast<const char*>(buffers.VoltBuffer.data()), 40)
                       : QByteArray(reinterpret_cast<const char*>(buffers.CountBuffer.data()), 20);
        QCOMPARE(content, block.repeated(100));
        QCOMPARE(rig.stats.TotalDataKB, totalKB);
        QVERIFY(rig.stats.DiskWriteRate >= 0);
        QCOMPARE(rig.model.ValueText(StatRow::TotalData), QString::number(totalKB));
        QCOMPARE(rig.model.PanelText(StatusPanel::Message), QStringLiteral("No errors"));
    }

    // A disk that is full: the first write fails, its text goes to panel 2 and the run
    // stops within that pass; buffer events that still arrive write nothing (a write to
    // the closed file would put another text in panel 2). The stop then gives the final
    // figures of what reached the file: nothing.
    void diskFull() {
        RealFileRig rig;
        AppSettings& settings = rig.data.Settings;
        settings.FileName = QStringLiteral("/dev/full");
        settings.OverlappedWrite = false;
        settings.NoCache = false;
        settings.WriteThrough = false;
        rig.stats.DiskWriteRate = kEarlierRate;
        rig.stats.TotalDataKB = kEarlierTotalKB;

        QCOMPARE(RunSimulated(rig, 10), 1);

        QVERIFY(!rig.controller.IsRunning());
        QCOMPARE(rig.model.PanelText(StatusPanel::RunState), QStringLiteral("Stopped"));
        QCOMPARE(rig.model.PanelText(StatusPanel::Message),
                 QStringLiteral("/dev/full: No space left on device"));
        QCOMPARE(rig.controller.EndReason(), RunEnd::DiskError);
        rig.pipeline.DoBufferFilledEvent(0);
        rig.pipeline.DoBufferFilledEvent(0);
        QCOMPARE(rig.model.PanelText(StatusPanel::Message),
                 QStringLiteral("/dev/full: No space left on device"));
        QCOMPARE(rig.stats.BufferCount, std::int64_t{3});
        QCOMPARE(rig.stats.DiskWriteRate, 0);
        QCOMPARE(rig.stats.TotalDataKB, 0);
    }

    // Streaming off: the file is opened (and truncated) but stays empty, and the figures
    // of the previous run stay.
    void streamingDisabled() {
        RealFileRig rig;
        rig.data.Settings.DisableDiskStream = 1;
        rig.data.Settings.FileName = m_dir.filePath(QStringLiteral("off.dat"));
        rig.stats.DiskWriteRate = kEarlierRate;
        rig.stats.TotalDataKB = kEarlierTotalKB;

        QCOMPARE(RunSimulated(rig, 10), 10);

        QFile file(rig.data.Settings.FileName);
        QVERIFY(file.exists());
        QCOMPARE(file.size(), 0);
        QCOMPARE(rig.stats.DiskWriteRate, kEarlierRate);
        QCOMPARE(rig.stats.TotalDataKB, kEarlierTotalKB);
        QCOMPARE(rig.model.ValueText(StatRow::TotalData), QStringLiteral("0.0"));
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestDiskStreamer)
#include "test_disk_streamer.moc"
