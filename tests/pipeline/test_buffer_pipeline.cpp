#include "run_rig.h"

#include "c_histogram.h"
#include "dispids.h"
#include "perf_counter.h"
#include "recording_stream_writer.h"
#include "scripted_perf_counter.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QTest>

#include <algorithm>
#include <cstring>

using namespace kestrova;
using kestrova::testing::PassRig;
using kestrova::testing::RecordingStreamWriter;
using kestrova::testing::ScriptedPerfCounter;

namespace {

using ScriptedRig = PassRig<RecordingStreamWriter, ScriptedPerfCounter>;
using RealClockRig = PassRig<RecordingStreamWriter, PerfCounter>;

/// The counter values one pass spends in its stages, in counts of the scripted counter
/// (1,000,000 a second, so counts are microseconds).
struct PassTiming {
    int conversion = 0;
    int display = 0;
    int disk = 0;
    int total = 0;  ///< from the pass's first reading to its last
};

// The start of a run reads the counter twice: StartCount, then IntervalMark.
constexpr std::int64_t kStartCount = 1000;
constexpr std::int64_t kIntervalMark = 2000;
constexpr std::int64_t kFirstPassStart = 5000;

// Count() readings of one pass, in order, while nothing is streamed and the simulated
// load is off:
//    1  t0, the pass starts
//    2  ConvertBuffer: start          3  ConvertBuffer: end
//    4  DisplayBuffer: start          5  DisplayBuffer: end
//    6  WriteBuffer: start            7  WriteBuffer: end
//       (StreamToDisk reads the counter between 6 and 7 only when it writes)
//    8  MeasureBufferInterval: now, which is also the next IntervalMark
//    9  SimulateCpuLoad: m0, read also when the load is off
//   10  t1, the pass ends
constexpr int kReadingsPerPass = 10;

QList<std::int64_t> PassReadings(std::int64_t start, const PassTiming& pass) {
    const std::int64_t converted = start + pass.conversion;
    const std::int64_t displayed = converted + pass.display;
    const std::int64_t written = displayed + pass.disk;
    return {start,     start,   converted, converted, displayed,
            displayed, written, written,   written,   start + pass.total};
}

/// Readings for the start of a run and then the passes, back to back.
QList<std::int64_t> RunScript(const QList<PassTiming>& passes) {
    QList<std::int64_t> script{kStartCount, kIntervalMark};
    std::int64_t start = kFirstPassStart;
    for (const PassTiming& pass : passes) {
        script += PassReadings(start, pass);
        start += pass.total;
    }
    return script;
}

/// The whole-ms values a histogram received, in ascending order.
QList<int> FedValues(const CHistogram* histogram) {
    QList<int> values;
    const auto bins = histogram->Bins();
    for (std::size_t i = 0; i < bins.size(); ++i) {
        values.insert(values.size(), bins[i], static_cast<int>(i));
    }
    return values;
}

}  // namespace

Q_DECLARE_METATYPE(PassTiming)

class TestBufferPipeline : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    // Sums, averages, the histogram feeds and the overrun rule over whole runs of
    // scripted passes. A reading taken in the wrong place, a sum in the wrong field, an
    // interval measured from the wrong mark or an off-by-one in the overrun comparison
    // all show here.
    void passes_data() {
        QTest::addColumn<int>("simulated");  // DisableDataAcquisition
        QTest::addColumn<QList<PassTiming>>("passes");
        QTest::addColumn<int>("stopPass");        // the pass whose overrun check stops, 0 none
        QTest::addColumn<QList<double>>("sums");  // conversion, display, disk, total (s)
        QTest::addColumn<double>("processingMs");
        QTest::addColumn<double>("lastIntervalMs");
        QTest::addColumn<double>("avgIntervalMs");
        QTest::addColumn<QList<int>>("totalTimeFed");
        QTest::addColumn<QList<int>>("diskWriteFed");
        QTest::addColumn<QList<int>>("intervalFed");
        QTest::addColumn<QStringList>("passTexts");  // lbTotal, lbOverhead

        // The first interval runs from the start's IntervalMark (2000) to the first
        // interval stage (5600): 3.6 ms, and the average is that one interval.
        QTest::newRow("one pass: interval from the start's mark")
            << 0 << QList<PassTiming>{{100, 200, 300, 2000}} << 0
            << QList<double>{0.0001, 0.0002, 0.0003, 0.002} << 1.4 << 3.6 << 3.6 << QList<int>{2}
            << QList<int>{0} << QList<int>{4} << QStringList{"2.00", "1.40"};
        // HistTotalTime gets the running average pass time, not the pass's own.
        QTest::newRow("passes of 2, 4, 6 ms feed 2, 3, 4")
            << 0
            << QList<PassTiming>{{100, 200, 300, 2000},
                                 {100, 200, 300, 4000},
                                 {100, 200, 300, 6000}}
            << 0 << QList<double>{0.0003, 0.0006, 0.0009, 0.012} << 3.4 << 4.0 << 3.2
            << QList<int>{2, 3, 4} << QList<int>{0, 0, 0} << QList<int>{2, 4, 4}
            << QStringList{"4.00", "3.40"};
        // Disk times 1.5, 2.5, 3.5 ms; running averages 2, 2.5, 3 ms; intervals 4.5, 3, 4.
        QTest::newRow("histogram values round half to even")
            << 0 << QList<PassTiming>{{0, 0, 1500, 2000}, {0, 0, 2500, 3000}, {0, 0, 3500, 4000}}
            << 0 << QList<double>{0.0, 0.0, 0.0075, 0.009} << 0.5 << 4.0 << 11.5 / 3
            << QList<int>{2, 2, 3} << QList<int>{2, 2, 4} << QList<int>{3, 4, 4}
            << QStringList{"3.00", "0.50"};
        // Pass 3 sees 0.302 s for the first two buffers: more than 3 x 0.1 s. The pass
        // still adds its time, feeds HistTotalTime and shows its figures after the stop.
        QTest::newRow("overrun once the previous passes exceed k x 0.1 s")
            << 0 << QList<PassTiming>{{0, 0, 0, 100000}, {0, 0, 0, 202000}, {0, 0, 0, 1000}} << 3
            << QList<double>{0.0, 0.0, 0.0, 0.303} << 101.0 << 202.0 << 305.0 / 3
            << QList<int>{100, 101, 151} << QList<int>{0, 0, 0} << QList<int>{3, 100, 202}
            << QStringList{"101.00", "101.00"};
        // Passes 3 and 4 see exactly 0.3 s and 0.4 s: equal to the budget, no overrun.
        QTest::newRow("exactly k x 0.1 s does not overrun")
            << 0
            << QList<PassTiming>{{0, 0, 0, 100000},
                                 {0, 0, 0, 200000},
                                 {0, 0, 0, 100000},
                                 {0, 0, 0, 1000}}
            << 0 << QList<double>{0.0, 0.0, 0.0, 0.401} << 100.25 << 100.0 << 100.75
            << QList<int>{100, 100, 133, 150} << QList<int>{0, 0, 0, 0}
            << QList<int>{3, 100, 100, 200} << QStringList{"100.25", "100.25"};
        // The first pass has no previous buffers; the second sees 0.5 s against 0.2 s.
        QTest::newRow("never in the first pass")
            << 0 << QList<PassTiming>{{0, 0, 0, 500000}, {0, 0, 0, 2000}} << 2
            << QList<double>{0.0, 0.0, 0.0, 0.502} << 251.0 << 500.0 << 251.5
            << QList<int>{251, 500} << QList<int>{0, 0} << QList<int>{3, 500}
            << QStringList{"251.00", "251.00"};
        QTest::newRow("never in simulated acquisition")
            << 1 << QList<PassTiming>{{0, 0, 0, 500000}, {0, 0, 0, 500000}, {0, 0, 0, 500000}} << 0
            << QList<double>{0.0, 0.0, 0.0, 1.5} << 500.0 << 500.0 << 1003.0 / 3
            << QList<int>{500, 500, 500} << QList<int>{0, 0, 0} << QList<int>{3, 500, 500}
            << QStringList{"500.00", "500.00"};
    }
    void passes() {
        QFETCH(int, simulated);
        QFETCH(QList<PassTiming>, passes);
        QFETCH(int, stopPass);
        QFETCH(QList<double>, sums);
        QFETCH(double, processingMs);
        QFETCH(double, lastIntervalMs);
        QFETCH(double, avgIntervalMs);
        QFETCH(QList<int>, totalTimeFed);
        QFETCH(QList<int>, diskWriteFed);
        QFETCH(QList<int>, intervalFed);
        QFETCH(QStringList, passTexts);

        ScriptedRig rig;
        rig.data.Settings.DisableDiskStream = 1;  // no extra reading inside WriteBuffer
        rig.data.Settings.ShowRealTimeResult = 1;
        rig.counter.script = RunScript(passes);
        rig.controller.StartRun();
        QVERIFY(rig.controller.IsRunning());
        QCOMPARE(rig.stats.IntervalMark, double(kIntervalMark));
        // Settings are read afresh at every use; switching after the start keeps the
        // start on the driver path, which returns at once.
        rig.data.Settings.DisableDataAcquisition = simulated;

        int stoppedAfter = 0;
        for (int i = 0; i < passes.size(); ++i) {
            rig.pipeline.DoBufferFilledEvent(0);
            if (stoppedAfter == 0 && !rig.controller.IsRunning()) {
                stoppedAfter = i + 1;
            }
        }

        QCOMPARE(rig.counter.reads, 2 + kReadingsPerPass * int(passes.size()));
        QCOMPARE(stoppedAfter, stopPass);
        QCOMPARE(rig.model.PanelText(StatusPanel::Message),
                 stopPass != 0 ? QStringLiteral("Buffer Overrun!") : QStringLiteral("No errors"));
        QCOMPARE(rig.controller.EndReason(), stopPass != 0 ? RunEnd::Overrun : RunEnd::None);
        QCOMPARE(rig.stats.BufferCount, std::int64_t(passes.size()));
        QCOMPARE(rig.stats.ConversionTimeSum, sums[0]);
        QCOMPARE(rig.stats.DisplayTimeSum, sums[1]);
        QCOMPARE(rig.stats.DiskWriteTimeSum, sums[2]);
        QCOMPARE(rig.stats.TotalTimeSum, sums[3]);
        QCOMPARE(rig.stats.ProcessingTime, processingMs);
        QCOMPARE(rig.stats.LastBufferInterval, lastIntervalMs);
        QCOMPARE(rig.stats.AvgBufferInterval, avgIntervalMs);
        QCOMPARE(FedValues(rig.data.HistTotalTime.get()), totalTimeFed);
        QCOMPARE(FedValues(rig.data.HistDiskWrite.get()), diskWriteFed);
        QCOMPARE(FedValues(rig.data.HistBufInterval.get()), intervalFed);
        QCOMPARE(rig.model.ValueText(StatRow::TotalTime), passTexts[0]);
        QCOMPARE(rig.model.ValueText(StatRow::ProcessingTime), passTexts[1]);
        // An overrun says why in the panel's tool tip; a run without one has none.
        QCOMPARE(rig.model.PanelToolTip(StatusPanel::Message).isEmpty(), stopPass == 0);
    }

    // The tool tip after an overrun, in full: intervals of 3, 100 and 202 ms, the longest
    // ending at count 307,000, 0.306 s after the start's count of 1,000.
    void overrunExplainsTheLongestWait() {
        ScriptedRig rig;
        rig.data.Settings.DisableDiskStream = 1;
        rig.counter.script = RunScript({{0, 0, 0, 100000}, {0, 0, 0, 202000}, {0, 0, 0, 1000}});
        rig.controller.StartRun();
        for (int i = 0; i < 3; ++i) {
            rig.pipeline.DoBufferFilledEvent(0);
        }
        QCOMPARE(rig.model.PanelText(StatusPanel::Message), QStringLiteral("Buffer Overrun!"));
        QCOMPARE(rig.stats.LargestInterval, 202.0);
        QCOMPARE(rig.stats.LargestIntervalEnd, 0.306);
        QCOMPARE(rig.model.PanelToolTip(StatusPanel::Message),
                 QStringLiteral("Longest wait between two handled buffers: 202.0 ms, ending "
                                "0.31 s into the run.\nThe ring of 10 buffers absorbs a wait "
                                "of up to 1000.0 ms (BufferNumber x buffer period).\nA larger "
                                "BufferNumber lets a run survive longer stalls."));
    }

    // The intervals add up to the time from the start's mark to the last buffer's
    // interval reading. A counter that moves on at every reading shows a next mark taken
    // from a second reading after the histogram update: each interval would lose the
    // counts of that update and the average would run short.
    void intervalsAddUpToElapsedTime() {
        ScriptedRig rig;
        for (std::int64_t count = 1000; count <= 100000; count += 100) {
            rig.counter.script.append(count);
        }
        rig.controller.StartRun();
        const double startMark = rig.stats.IntervalMark;
        for (int i = 0; i < 5; ++i) {
            const double previousMark = rig.stats.IntervalMark;
            rig.pipeline.DoBufferFilledEvent(0);
            // The new mark is the reading this interval ended on.
            QCOMPARE(rig.stats.LastBufferInterval,
                     (rig.stats.IntervalMark - previousMark) / 1000.0);
        }
        QCOMPARE(rig.stats.BufferIntervalSum, (rig.stats.IntervalMark - startMark) / 1000.0);
        QCOMPARE(rig.stats.AvgBufferInterval, rig.stats.BufferIntervalSum / 5.0);
    }

    // With every stage off a pass still counts, times and measures, and feeds every
    // histogram whose View item is enabled; a disabled item or a missing instance means
    // that histogram gets nothing while its figure is still computed.
    void everyStageDisabled_data() {
        QTest::addColumn<int>("viewItemOff");  // HistogramKind, or -1
        QTest::addColumn<int>("missing");      // HistogramKind, or -1
        QTest::addColumn<QList<int>>("fed");   // observations: interval, disk, total

        const int interval = int(HistogramKind::BufInterval);
        const int disk = int(HistogramKind::DiskWrite);
        const int total = int(HistogramKind::TotalTime);
        QTest::newRow("all three fed") << -1 << -1 << QList<int>{2, 2, 2};
        QTest::newRow("buffer-interval item off") << interval << -1 << QList<int>{0, 2, 2};
        QTest::newRow("disk-write item off") << disk << -1 << QList<int>{2, 0, 2};
        QTest::newRow("total-time item off") << total << -1 << QList<int>{2, 2, 0};
        QTest::newRow("disk-write histogram missing") << -1 << disk << QList<int>{2, -1, 2};
    }
    void everyStageDisabled() {
        QFETCH(int, viewItemOff);
        QFETCH(int, missing);
        QFETCH(QList<int>, fed);

        ScriptedRig rig;
        AppSettings& settings = rig.data.Settings;
        settings.DisableBufferProcessing = 1;
        settings.DisableDataDisplay = 1;
        settings.DisableDiskStream = 1;
        // Asked for, but processing is off, so the load must not spin.
        settings.AddCPUOverhead = 1;
        settings.SampleOverhead = 4.0f;
        settings.BufferOverhead = 4.0f;
        rig.counter.script = RunScript({{100, 200, 300, 2000}, {100, 200, 300, 2000}});
        rig.controller.StartRun();
        if (viewItemOff >= 0) {
            rig.model.SetEnabled(RunModel::MenuOf(HistogramKind(viewItemOff)), false);
        }
        if (missing == int(HistogramKind::DiskWrite)) {
            rig.data.HistDiskWrite.reset();
        }
        rig.sr.ClearLog();
        rig.chart.ClearLog();
        rig.writer.log.clear();

        rig.pipeline.DoBufferFilledEvent(0);
        rig.pipeline.DoBufferFilledEvent(0);

        QCOMPARE(rig.stats.BufferCount, std::int64_t{2});
        QCOMPARE(rig.counter.reads, 2 + 2 * kReadingsPerPass);
        QVERIFY(rig.sr.Log().isEmpty());
        QVERIFY(rig.chart.Log().isEmpty());
        QVERIFY(rig.writer.log.isEmpty());
        QCOMPARE(rig.stats.LastBufferInterval, 2.0);  // 5600 to 7600
        QCOMPARE(rig.stats.AvgBufferInterval, 2.8);   // (3.6 + 2.0) / 2
        QCOMPARE(rig.stats.ProcessingTime, 1.4);      // 2 - 0.3 - 0.2 - 0.1
        const HistogramKind kinds[] = {HistogramKind::BufInterval, HistogramKind::DiskWrite,
                                       HistogramKind::TotalTime};
        for (int i = 0; i < 3; ++i) {
            const CHistogram* histogram = rig.data.Histogram(kinds[i]);
            QCOMPARE(histogram != nullptr ? histogram->TotalCount() : -1, fed[i]);
        }
        QVERIFY(rig.controller.IsRunning());
    }

    // The exact argument lists of the fetch (method 160 or 161) and of the trace
    // hand-over (method 112): kinds, order and the points the chart is told to take.
    void stageArguments_data() {
        QTest::addColumn<int>("volts");  // EnableDataConversion
        QTest::addColumn<int>("sampleNumber");
        QTest::addColumn<int>("bufIndex");
        QTest::addColumn<QString>("fetch");
        QTest::addColumn<QString>("trace");

        QTest::newRow("volts") << 1 << 10 << 3 << "invoke 160 I2:3 I4:0 I4:10 R4[11] I4:4 R4:0 R4:0"
                               << "invoke 112 I2:1 I4:10 R4[11] I4:0 I2:0 I4:0";
        QTest::newRow("counts") << 0 << 10 << 3 << "invoke 161 I2:3 I2[11] I4:0"
                                << "invoke 112 I2:1 I4:10 I2[11] I4:0 I2:0 I4:0";
        QTest::newRow("highest 16-bit index")
            << 0 << 10 << 32767 << "invoke 161 I2:32767 I2[11] I4:0"
            << "invoke 112 I2:1 I4:10 I2[11] I4:0 I2:0 I4:0";
        QTest::newRow("32767 samples, all plotted")
            << 0 << 32767 << 0 << "invoke 161 I2:0 I2[32768] I4:0"
            << "invoke 112 I2:1 I4:32767 I2[32768] I4:0 I2:0 I4:0";
        QTest::newRow("32768 samples, 32760 plotted")
            << 0 << 32768 << 0 << "invoke 161 I2:0 I2[32769] I4:0"
            << "invoke 112 I2:1 I4:32760 I2[32769] I4:0 I2:0 I4:0";
        QTest::newRow("40000 samples, 32760 plotted")
            << 1 << 40000 << 1 << "invoke 160 I2:1 I4:0 I4:40000 R4[40001] I4:4 R4:0 R4:0"
            << "invoke 112 I2:1 I4:32760 R4[40001] I4:0 I2:0 I4:0";
    }
    void stageArguments() {
        QFETCH(int, volts);
        QFETCH(int, sampleNumber);
        QFETCH(int, bufIndex);
        QFETCH(QString, fetch);
        QFETCH(QString, trace);

        RealClockRig rig;
        rig.data.Settings.EnableDataConversion = volts;
        rig.data.Settings.SampleNumber = sampleNumber;
        rig.controller.StartRun();
        rig.sr.ClearLog();
        rig.chart.ClearLog();

        rig.pipeline.DoBufferFilledEvent(bufIndex);

        QCOMPARE(rig.sr.Log(), QStringList{fetch});
        QCOMPARE(rig.chart.Log(), QStringList{trace});
    }

    // A failing stage drops the rest of itself (its time is not added) while the pass
    // goes on: the buffer is counted, the other stages and the pass are timed, and
    // nothing is reported.
    void failingStage_data() {
        QTest::addColumn<int>("bufIndex");
        QTest::addColumn<int>("failingFetch");  // member of sr that fails, or 0
        QTest::addColumn<bool>("chartFails");
        QTest::addColumn<bool>("conversionTimed");
        QTest::addColumn<bool>("displayTimed");

        QTest::newRow("fetch fails")
            << 0 << int(dispid::sr::kCopyBufferCounts) << false << false << true;
        QTest::newRow("index above 16 bits") << 32768 << 0 << false << false << true;
        QTest::newRow("index below 16 bits") << -32769 << 0 << false << false << true;
        QTest::newRow("chart fails") << 0 << 0 << true << true << false;
    }
    void failingStage() {
        QFETCH(int, bufIndex);
        QFETCH(int, failingFetch);
        QFETCH(bool, chartFails);
        QFETCH(bool, conversionTimed);
        QFETCH(bool, displayTimed);

        ScriptedRig rig;
        // A counter that moves on 100 counts at every reading, whichever readings a
        // failing stage skips.
        for (std::int64_t count = 100; count <= 10000; count += 100) {
            rig.counter.script.append(count);
        }
        rig.controller.StartRun();
        if (failingFetch != 0) {
            rig.sr.FailOn(failingFetch, QStringLiteral("Driver busy"));
        }
        if (chartFails) {
            rig.chart.FailOn(dispid::chart::kTraceData, QStringLiteral("Chart gone"));
        }
        rig.sr.ClearLog();

        rig.pipeline.DoBufferFilledEvent(bufIndex);

        QCOMPARE(rig.stats.BufferCount, std::int64_t{1});
        QCOMPARE(rig.stats.ConversionTimeSum > 0.0, conversionTimed);
        QCOMPARE(rig.stats.DisplayTimeSum > 0.0, displayTimed);
        QVERIFY(rig.stats.DiskWriteTimeSum > 0.0);
        QVERIFY(rig.stats.TotalTimeSum > 0.0);
        QCOMPARE(rig.data.HistTotalTime->TotalCount(), 1);
        QCOMPARE(rig.writer.bytes.size(), 20);  // the disk stage still wrote its block
        QCOMPARE(rig.model.PanelText(StatusPanel::Message), QStringLiteral("No errors"));
        QVERIFY(rig.controller.IsRunning());
        if (bufIndex != 0) {
            QVERIFY(rig.sr.Log().isEmpty());  // no fetch with a truncated index
        }
    }

    // The road of one buffer: what the driver copies into the sample array is what the
    // chart is handed and what reaches the data file.
    void fetchedSamplesTravel_data() {
        QTest::addColumn<int>("volts");
        QTest::newRow("volts") << 1;
        QTest::newRow("counts") << 0;
    }
    void fetchedSamplesTravel() {
        QFETCH(int, volts);
        ScriptedRig rig;
        rig.data.Settings.EnableDataConversion = volts;
        rig.counter.script = {0, 0};
        for (std::int64_t count = 100; count <= 5000; count += 100) {
            rig.counter.script.append(count);
        }
        QList<float> voltsFetched;
        QList<std::int16_t> countsFetched;
        for (int i = 0; i < 10; ++i) {
            voltsFetched.append(0.25f * float(i) - 1.0f);
            countsFetched.append(std::int16_t(-300 + 77 * i));
        }
        rig.sr.SetInvokeHandler(dispid::sr::kCopyBufferVolts, [&](std::span<Variant> args) {
            std::copy(voltsFetched.begin(), voltsFetched.end(), args[3].SingleArray().begin());
            return Variant();
        });
        rig.sr.SetInvokeHandler(dispid::sr::kCopyBufferCounts, [&](std::span<Variant> args) {
            std::copy(countsFetched.begin(), countsFetched.end(), args[1].Int16Array().begin());
            return Variant();
        });
        QByteArray plotted;
        rig.chart.SetInvokeHandler(dispid::chart::kTraceData, [&](std::span<Variant> args) {
            const int points = args[1].ToInt32();
            plotted = volts == 1
                          ? QByteArray(reinterpret_cast<const char*>(args[2].SingleArray().data()),
                                       points * 4)
                          : QByteArray(reinterpret_cast<const char*>(args[2].Int16Array().data()),
                                       points * 2);
            return Variant();
        });
        rig.controller.StartRun();

        rig.pipeline.DoBufferFilledEvent(0);

        const QByteArray fetched =
            volts == 1 ? QByteArray(reinterpret_cast<const char*>(voltsFetched.constData()), 40)
                       : QByteArray(reinterpret_cast<const char*>(countsFetched.constData()), 20);
        QCOMPARE(plotted, fetched);
        QCOMPARE(rig.writer.bytes, fetched);
    }

    // Counter readings the simulated load makes. Script: m0 = 5000, then 5010, 5020,
    // 5030, 5040, 5043, 5044 (44 us reached: the loop ends), then t1.
    void simulatedLoadReadings_data() {
        QTest::addColumn<int>("processingOff");  // DisableBufferProcessing
        QTest::addColumn<int>("addOverhead");    // AddCPUOverhead
        QTest::addColumn<float>("perSample");
        QTest::addColumn<float>("perBuffer");
        QTest::addColumn<int>("readings");  // in the pass

        QTest::newRow("4 x 10 + 4 us spins until 44 us")
            << 0 << 1 << 4.0f << 4.0f << kReadingsPerPass + 6;
        QTest::newRow("processing off does not spin") << 1 << 1 << 4.0f << 4.0f << kReadingsPerPass;
        QTest::newRow("load option off does not spin")
            << 0 << 0 << 4.0f << 4.0f << kReadingsPerPass;
        QTest::newRow("a target of 0 returns at once")
            << 0 << 1 << 0.0f << 0.0f << kReadingsPerPass;
    }
    void simulatedLoadReadings() {
        QFETCH(int, processingOff);
        QFETCH(int, addOverhead);
        QFETCH(float, perSample);
        QFETCH(float, perBuffer);
        QFETCH(int, readings);

        ScriptedRig rig;
        AppSettings& settings = rig.data.Settings;
        settings.DisableDiskStream = 1;
        settings.DisableBufferProcessing = processingOff;
        settings.AddCPUOverhead = addOverhead;
        settings.SampleOverhead = perSample;
        settings.BufferOverhead = perBuffer;
        rig.counter.script = {kStartCount, kIntervalMark};
        rig.counter.script += QList<std::int64_t>(9, 5000);
        rig.counter.script += {5010, 5020, 5030, 5040, 5043, 5044, 9000};
        rig.controller.StartRun();
        rig.counter.reads = 0;

        rig.pipeline.DoBufferFilledEvent(0);

        QCOMPARE(rig.counter.reads, readings);
    }

    // The load spins on the real clock too: the pass's processing time holds 44 us.
    void simulatedLoadTakesRealTime() {
        RealClockRig rig;
        AppSettings& settings = rig.data.Settings;
        settings.DisableDataDisplay = 1;
        settings.DisableDiskStream = 1;
        settings.AddCPUOverhead = 1;
        settings.SampleOverhead = 4.0f;
        settings.BufferOverhead = 4.0f;
        rig.controller.StartRun();

        QElapsedTimer wall;
        wall.start();
        rig.pipeline.DoBufferFilledEvent(0);
        const qint64 wallNs = wall.nsecsElapsed();

        QVERIFY2(rig.stats.ProcessingTime >= 0.044,
                 qPrintable(QString::number(rig.stats.ProcessingTime)));
        QVERIFY(wallNs >= 44'000);
    }
};

QTEST_GUILESS_MAIN(TestBufferPipeline)
#include "test_buffer_pipeline.moc"
