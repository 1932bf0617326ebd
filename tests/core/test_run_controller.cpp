/*
 * Runs the run controller against recording fakes of the driver, device and chart controls, the
 * stream writer and the performance counter, then compares their logs with the expected ones.
 * Members appear in the logs by number with their value type, so a changed number, type or order
 * fails a test as surely as a missing call. A test builds a fresh rig, adjusts settings or
 * scripted results before the start, since the start is what reads them, and then looks at logs,
 * status panels, command states and figures. Functions ending in _data supply rows, and Qt Test
 * runs the function of the same name once per row. The toolbar test stands apart and checks key
 * dispatch without a controller.
 */
#include "acq_data.h"
#include "dispids.h"
#include "recording_control.h"
#include "recording_stream_writer.h"
#include "run_controller.h"
#include "run_hooks.h"
#include "run_rig.h"
#include "run_statistics.h"
#include "scripted_perf_counter.h"
#include "settings_store.h"
#include "toolbar_dispatcher.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <limits>

using namespace kestrova;
using kestrova::testing::DefaultSettings;
using kestrova::testing::RecordingStreamWriter;
using kestrova::testing::RunRig;
using kestrova::testing::ScriptedPerfCounter;

namespace {

/// A run on recording fakes whose controller hands its passes to a counting pipeline.
struct Rig : RunRig<> {
    Rig() : RunRig(DefaultSettings()) {
        CountPasses();
        // A start takes two counter readings: the first becomes StartCount (5000), the second
        // IntervalMark (6000). Two different values let a test notice if the readings are swapped
        // or taken once and shared.
        counter.script = {5000, 6000};
    }
};

// The chart writes expected for volts with 10 samples, the default settings. Member 48 takes the
// last index (10 - 1 = 9) and member 103 the count (10). Changing the default SampleNumber means
// changing both entries.
const QStringList kChartFormatVolts10{"put 97 I4:6",  "put 45 I2:1",   "put 46 I2:0",
                                      "put 48 I4:9",  "put 103 I4:10", "put 47 I2:-10",
                                      "put 49 I2:20", "put 57 I4:1"};

}  // namespace

// Lets RunEnd travel through a QTest data column, which stores its values as QVariant. The macro
// has to stand at global scope and before the first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(kestrova::RunEnd)

class TestRunController : public QObject {
    Q_OBJECT

private slots:
    // The driver sees exactly these requests, in this order; a reordering changes what a
    // real driver would do with the request.
    void startWritesMembersInOrderWithDriver() {
        Rig rig;
        // The answer 10000 is recognisable further down the log: the start passes the period 1 /
        // 100 = 0.01 to member 151 and writes the returned timebase count to member 33 as "put 33
        // I4:10000".
        rig.sr.SetInvokeHandler(dispid::sr::kPeriodToTimebase,
                                [](std::span<Variant>) { return Variant(std::int32_t{10000}); });
        rig.controller.StartRun();

        QStringList chartLog = kChartFormatVolts10;
        chartLog << "put 19 I2:0";
        QCOMPARE(rig.chart.Log(), chartLog);
        // Member 127 selects the operation and the invoke of -550 submits it, so whatever a
        // request needs has to be written before that invoke. The value 4 initialises, 0 at the
        // end starts the acquisition, and a stop uses 1. Driver and device are read back between
        // the two requests because the driver may answer with others than were asked for.
        QCOMPARE(
            rig.sr.Log(),
            (QStringList{// driver and device, initialise
                         "put 2 S:\"ZB7710\"", "put 126 I4:0", "put 132 I4:0", "put 128 I4:0",
                         "put 127 I4:4", "invoke -550", "get 3",
                         // read back
                         "get 2", "get 126",
                         // acquisition request
                         "put 132 I4:1", "put 128 I4:3", "get 126", "get 2", "put 128 I4:2",
                         "put 49 I4:1", "put 82 I4:1", "put 142 I4:8", "put 29 I4:253",
                         "put 30 I4:0", "put 31 I4:0", "put 32 I4:1", "invoke 151 I2:253 R4:0.01",
                         "put 33 I4:10000", "put 135 I4:0", "put 117 I2:1", "put 137 I2:0",
                         "put 139 I2:0", "put 138 I2:0", "put 140 I2:0", "put 116 I4:10",
                         "put 113 I4:10", "put 133 I4:1", "put 127 I4:0", "invoke -550", "get 3"}));
        QCOMPARE(rig.ldd.Log(),
                 (QStringList{"put 3 I2:0", "put 2 S:\"ZB7710\"", "get 57", "put 2 S:\"\""}));
        // The flags are built up in steps and the writer sees each one: 128 is 0x00000080, then
        // 0x40000080, then 0xC0000080. The last prints as a negative number because bit 31 is the
        // sign bit of the 32-bit value. The open comes after the final SetFlags.
        QCOMPARE(rig.writer.log, (QStringList{"SetFlags 128", "SetFlags 1073741952",
                                              "SetFlags -1073741696", "OpenFile vantor.dat"}));
        QCOMPARE(rig.model.PanelText(StatusPanel::RunState), QStringLiteral("Running"));
        QCOMPARE(rig.model.PanelText(StatusPanel::Message), QStringLiteral("No errors"));
        QVERIFY(rig.controller.IsRunning());
        QCOMPARE(rig.stats.StartCount, std::int64_t{5000});
        QCOMPARE(rig.stats.IntervalMark, 6000.0);
        QCOMPARE(rig.stats.BytesPerSample, 4);
        // Each histogram was created with its size and bound to its window's chart.
        QCOMPARE(rig.host.loads, 3);
        QCOMPARE(rig.data.HistBufInterval->NumberOfBins(), 1024);
        QCOMPARE(rig.data.HistDiskWrite->NumberOfBins(), 100);
        QCOMPARE(rig.data.HistTotalTime->NumberOfBins(), 1024);
        QCOMPARE(rig.data.HistDiskWrite->Chart(), &rig.host.charts[1]);
    }

    // The warm-up before the first interval must be invisible: a start with it leaves
    // every control, the writer, the counter, the figures, the texts and the histograms
    // exactly as a start without it, and it runs before the start reads its two counts.
    void warmUpCountsNothingAndChangesNothing() {
        // One start with its own rig, so the warm and the cold run share no state and can be
        // compared member by member.
        struct Started {
            RunRig<> rig{DefaultSettings()};
            // -1 means the warm-up did not run; a real reading count is 0 or more, so a skipped
            // warm-up cannot look like one that ran before the first reading.
            int readsAtWarmUp = -1;
        };
        // Forwards to the real pass and notes how many counter readings preceded its warm-up.
        struct Watching : RunPipeline {
            Started& started;
            explicit Watching(Started& s) : started(s) {}
            void DoBufferFilledEvent(std::int32_t index) override {
                started.rig.pipeline.DoBufferFilledEvent(index);
            }
            void ShowStatistics() override { started.rig.pipeline.ShowStatistics(); }
            // The reading count is noted before forwarding, so it shows where in the start the
            // warm-up was called. The real pipeline then does its real warm-up, which is the work
            // whose side effects the test looks for.
            void WarmUp() noexcept override {
                started.readsAtWarmUp = started.rig.counter.reads;
                started.rig.pipeline.WarmUp();
            }
        };
        const auto start = [](Started& started, bool warm) {
            RunRig<>& rig = started.rig;
            // Real-time display and the histograms are switched on so that a warm-up which
            // displayed or recorded something would have a place to leave a trace.
            rig.data.Settings.ShowRealTimeResult = 1;
            rig.controller.EnableHistos();
            // Figures a start keeps until the first pass recomputes them.
            rig.stats.LastBufferInterval = 2.5;
            // Values unlike a fresh rig's make an overwrite visible: had they been left at their
            // defaults, a warm-up that reset them could go unnoticed.
            rig.stats.ProcessingTime = 1.25;
            rig.stats.DiskWriteRate = 7;
            rig.stats.TotalDataKB = 9;
            rig.model.SetValueText(StatRow::TotalTime, QStringLiteral("3.14"));
            rig.counter.script = {5000, 6000};
            rig.sr.SetInvokeHandler(dispid::sr::kPeriodToTimebase, [](std::span<Variant>) {
                return Variant(std::int32_t{10000});
            });
            Watching watching(started);
            if (warm) {
                rig.controller.SetPipeline(&watching);
            } else {
                rig.CountPasses();  // a pass without a warm-up
            }
            rig.controller.StartRun();
            // The watcher is local to this lambda while the controller outlives the call, so the
            // controller is pointed back at the rig's own pipeline before the watcher is
            // destroyed.
            rig.controller.SetPipeline(&rig.pipeline);
        };
        Started warm;
        Started cold;
        start(warm, true);
        start(cold, false);

        // Proves that a warm-up took place and was timed. Without this check the comparisons below
        // could pass by comparing two cold starts.
        QVERIFY(warm.rig.controller.WarmUpSeconds() > 0.0);
        // Both counts were read after the warm-up, from the script's first value on.
        QCOMPARE(warm.readsAtWarmUp, warm.rig.counter.reads - 2);
        QCOMPARE(warm.rig.stats.StartCount, std::int64_t{5000});
        QCOMPARE(warm.rig.stats.IntervalMark, 6000.0);
        QCOMPARE(warm.rig.counter.reads, cold.rig.counter.reads);

        QCOMPARE(warm.rig.sr.Log(), cold.rig.sr.Log());
        QCOMPARE(warm.rig.ldd.Log(), cold.rig.ldd.Log());
        QCOMPARE(warm.rig.chart.Log(), cold.rig.chart.Log());
        for (std::size_t i = 0; i < 3; ++i) {
            QCOMPARE(warm.rig.host.charts[i].Log(), cold.rig.host.charts[i].Log());
        }
        QCOMPARE(warm.rig.writer.log, cold.rig.writer.log);

        const RunStatistics& w = warm.rig.stats;
        const RunStatistics& c = cold.rig.stats;
        QCOMPARE(w.BufferCount, std::int64_t{0});
        QCOMPARE((QList<double>{w.LastBufferInterval, w.BufferIntervalSum, w.AvgBufferInterval,
                                w.ConversionTimeSum, w.DisplayTimeSum, w.DiskWriteTimeSum,
                                w.TotalTimeSum, w.ProcessingTime, w.LargestInterval}),
                 (QList<double>{c.LastBufferInterval, c.BufferIntervalSum, c.AvgBufferInterval,
                                c.ConversionTimeSum, c.DisplayTimeSum, c.DiskWriteTimeSum,
                                c.TotalTimeSum, c.ProcessingTime, c.LargestInterval}));
        QCOMPARE((QList<std::int32_t>{w.DiskWriteRate, w.TotalDataKB}),
                 (QList<std::int32_t>{c.DiskWriteRate, c.TotalDataKB}));
        for (int row = 0; row < kStatRowCount; ++row) {
            QCOMPARE(warm.rig.model.ValueText(static_cast<StatRow>(row)),
                     cold.rig.model.ValueText(static_cast<StatRow>(row)));
        }
        // Equality alone would also hold if both starts had wiped the text, so the value set
        // before the start is checked by itself. The zero histogram counts below are absolute for
        // the same reason.
        QCOMPARE(warm.rig.model.ValueText(StatRow::TotalTime), QStringLiteral("3.14"));
        for (HistogramKind kind :
             {HistogramKind::BufInterval, HistogramKind::DiskWrite, HistogramKind::TotalTime}) {
            QCOMPARE(warm.rig.data.Histogram(kind)->TotalCount(), 0);
        }
        QCOMPARE(warm.rig.data.IntervalRecord.Count(), cold.rig.data.IntervalRecord.Count());
    }

    void startWithoutDriverRunsTheSimulatedLoop() {
        Rig rig;
        rig.data.Settings.DisableDataAcquisition = 1;
        rig.data.Settings.DisplayType = 1;
        int turns = 0;
        QStringList panelsSeen;
        // The simulated loop runs inside StartRun and calls this function after a pass, so it is
        // the test's one chance to act during the run. Without the stop on the third turn StartRun
        // would not return. The panels are copied before that stop, which would change them to the
        // stopped texts.
        rig.controller.Acquisition().SetYield([&] {
            panelsSeen = {rig.model.PanelText(StatusPanel::RunState),
                          rig.model.PanelText(StatusPanel::Message)};
            if (++turns == 3) {
                rig.controller.StopRun();  // the user's Stop, handled between two passes
            }
        });
        rig.controller.StartRun();  // returns only once the run stopped

        // Three yields mean three passes, and the simulated loop hands over buffer index 0 for
        // each of them. The stop in the third yield takes effect before a fourth pass.
        QCOMPARE(rig.counting.passes, (QList<std::int32_t>{0, 0, 0}));
        QCOMPARE(panelsSeen, (QStringList{"Running", "No errors"}));
        // No driver member is touched but the stop request every stop sends.
        QCOMPARE(rig.sr.Log(), (QStringList{"put 127 I4:1", "invoke -550"}));
        QVERIFY(rig.ldd.Log().isEmpty());
        QCOMPARE(rig.chart.Log().last(), QStringLiteral("put 19 I2:-1"));
        QCOMPARE(rig.model.PanelText(StatusPanel::RunState), QStringLiteral("Stopped"));
        QCOMPARE(rig.counting.statistics, 1);
        QVERIFY(!rig.controller.IsRunning());
    }

    // The rows show which setting adds which bits to the base value 0x80: write-through adds
    // 0x80000000, no cache and sequential together add 0x28000000, and that leaves 0x40000000 for
    // overlapped. The casts are needed because values with bit 31 set are unsigned literals, while
    // the column holds a signed 32-bit integer.
    void fileFlags_data() {
        QTest::addColumn<bool>("overlapped");
        QTest::addColumn<bool>("noCache");
        QTest::addColumn<bool>("sequential");
        QTest::addColumn<bool>("writeThrough");
        QTest::addColumn<std::int32_t>("flags");
        QTest::newRow("none") << false << false << false << false << std::int32_t{128};
        QTest::newRow("all four") << true << true << true << true
                                  << static_cast<std::int32_t>(0xE8000080u);
        QTest::newRow("write-through only")
            << false << false << false << true << static_cast<std::int32_t>(0x80000080u);
        QTest::newRow("no cache, sequential")
            << false << true << true << false << std::int32_t{0x28000080};
    }
    void fileFlags() {
        QFETCH(bool, overlapped);
        QFETCH(bool, noCache);
        QFETCH(bool, sequential);
        QFETCH(bool, writeThrough);
        QFETCH(std::int32_t, flags);
        Rig rig;
        rig.data.Settings.OverlappedWrite = overlapped;
        rig.data.Settings.NoCache = noCache;
        rig.data.Settings.SequentialWrite = sequential;
        rig.data.Settings.WriteThrough = writeThrough;
        rig.controller.StartRun();
        // The log holds several SetFlags entries, and the one directly before the open carries the
        // complete value. indexOf gives -1 when the file was not opened and 0 would leave no entry
        // before it, so the check on the next line guards the index.
        const int open = rig.writer.log.indexOf(QStringLiteral("OpenFile vantor.dat"));
        QVERIFY(open > 0);
        QCOMPARE(rig.writer.log[open - 1], QStringLiteral("SetFlags %1").arg(flags));
    }

    // Every way a start can fail ends Stopped, with the reason in panel 2 and Start
    // available again, and never crashes.
    void startFailurePath_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("reason");
        QTest::newRow("sampling rate 0") << "SamplingRate" << 0 << "SamplingRate 0";
        QTest::newRow("negative sampling rate") << "SamplingRate" << -100 << "SamplingRate -100";
        QTest::newRow("negative samples") << "SampleNumber" << -5 << "samples per buffer";
        // The buffers hold SampleNumber + 1 elements, and for the largest int that sum no longer
        // fits in an int. The start has to refuse the value before it sizes anything from it.
        QTest::newRow("absurd samples")
            << "SampleNumber" << std::numeric_limits<int>::max() << "samples per buffer";
        // 70000 is above 32767, the largest signed 16-bit value. It comes from the driver's
        // read-back and not from the settings, so this start fails after the driver has already
        // been addressed.
        QTest::newRow("device beyond 16 bits") << "DeviceReadBack" << 70000 << "Overflow";
        QTest::newRow("file cannot be opened") << "OpenFailure" << 0 << "Permission denied";
    }
    void startFailurePath() {
        QFETCH(QString, setting);
        QFETCH(int, value);
        QFETCH(QString, reason);
        Rig rig;
        if (setting == QLatin1String("SamplingRate")) {
            rig.data.Settings.SamplingRate = value;
        } else if (setting == QLatin1String("SampleNumber")) {
            rig.data.Settings.SampleNumber = value;
        } else if (setting == QLatin1String("DeviceReadBack")) {
            // The remaining rows change the fakes instead of the settings: this one the driver's
            // answer, the last one the writer's open. The value column is unused for the open
            // failure.
            rig.sr.SetGetResult(dispid::sr::kDeviceNumber, std::int32_t{value});
        } else {
            rig.writer.openFailure = QStringLiteral("vantor.dat: Permission denied");
        }
        rig.controller.StartRun();
        QVERIFY2(rig.model.PanelText(StatusPanel::Message).contains(reason, Qt::CaseInsensitive),
                 qPrintable(rig.model.PanelText(StatusPanel::Message)));
        QCOMPARE(rig.model.PanelText(StatusPanel::RunState), QStringLiteral("Stopped"));
        QVERIFY(!rig.controller.IsRunning());
        QVERIFY(rig.model.IsEnabled(UiCommand::ToolStart));
        QVERIFY(rig.model.IsEnabled(UiCommand::MenuStart));
        QVERIFY(!rig.model.IsEnabled(UiCommand::MenuStop));
        // A refused start cleans up through the same steps as a stop: the stop request goes to the
        // driver and the writer is closed. This holds even for the row where the file could not be
        // opened, so CloseFile has to cope with a file that is not open.
        QCOMPARE(rig.sr.Log().mid(rig.sr.Log().size() - 2),
                 (QStringList{"put 127 I4:1", "invoke -550"}));
        QCOMPARE(rig.writer.log.last(), QStringLiteral("CloseFile"));
    }

    void syntheticTestData_data() {
        QTest::addColumn<int>("sampleNumber");
        // The sign flips at element 1 and then after every half period, so element 0 stands alone.
        // With 25 samples the half period is 2, giving +, then - -, + +, - - and so on; with 5
        // samples it is 10, so no second flip fits and the rest stays negative.
        QTest::addColumn<QList<int>>("signs");  // +1 / -1 per element, first SampleNumber
        QTest::newRow("10: half period 1") << 10 << QList<int>{1, -1, 1, -1, 1, -1, 1, -1, 1, -1};
        QTest::newRow("25: half period 2")
            << 25 << QList<int>{1,  -1, -1, 1, 1,  -1, -1, 1, 1,  -1, -1, 1, 1,
                                -1, -1, 1,  1, -1, -1, 1,  1, -1, -1, 1,  1};
        QTest::newRow("5: half period 10") << 5 << QList<int>{1, -1, -1, -1, -1};
    }
    void syntheticTestData() {
        QFETCH(int, sampleNumber);
        QFETCH(QList<int>, signs);
        Rig rig;
        rig.data.Settings.SampleNumber = sampleNumber;
        rig.controller.StartRun();
        const SampleBuffers& buffers = rig.data.Buffers;
        // Both buffers have one element more than SampleNumber. The loop below compares the first
        // SampleNumber elements and leaves the extra one unchecked.
        QCOMPARE(buffers.VoltBuffer.size(), std::size_t(sampleNumber + 1));
        QCOMPARE(buffers.CountBuffer.size(), std::size_t(sampleNumber + 1));
        for (int i = 0; i < sampleNumber; ++i) {
            QCOMPARE(buffers.VoltBuffer[std::size_t(i)], 5.0f * float(signs[i]));
            QCOMPARE(buffers.CountBuffer[std::size_t(i)], std::int16_t(2500 * signs[i]));
        }
    }

    // Up to 32767 samples, member 48 gets the last index and member 103 the count, both as 32-bit
    // values. At 40000 both become the 16-bit value 32760 and 103 is written before 48. With raw
    // counts, member 97 is written a second time, and 49 is sent as I4 because 65535 does not fit
    // in a signed 16-bit value.
    void changeChartDataFormat_data() {
        QTest::addColumn<int>("sampleNumber");
        QTest::addColumn<int>("conversion");
        QTest::addColumn<QStringList>("log");
        QTest::newRow("1000 volts")
            << 1000 << 1
            << QStringList{"put 97 I4:6",     "put 45 I2:1",   "put 46 I2:0",  "put 48 I4:999",
                           "put 103 I4:1000", "put 47 I2:-10", "put 49 I2:20", "put 57 I4:1"};
        QTest::newRow("32767 volts")
            << 32767 << 1
            << QStringList{"put 97 I4:6",      "put 45 I2:1",   "put 46 I2:0",  "put 48 I4:32766",
                           "put 103 I4:32767", "put 47 I2:-10", "put 49 I2:20", "put 57 I4:1"};
        QTest::newRow("40000 volts, capped as 16-bit")
            << 40000 << 1
            << QStringList{"put 97 I4:6",     "put 45 I2:1",   "put 46 I2:0",  "put 103 I2:32760",
                           "put 48 I2:32760", "put 47 I2:-10", "put 49 I2:20", "put 57 I4:1"};
        QTest::newRow("raw counts")
            << 1000 << 0 << QStringList{"put 97 I4:6",   "put 45 I2:1",     "put 46 I2:0",
                                        "put 48 I4:999", "put 103 I4:1000", "put 97 I4:2",
                                        "put 47 I2:0",   "put 49 I4:65535", "put 57 I4:1"};
    }
    void changeChartDataFormat() {
        QFETCH(int, sampleNumber);
        QFETCH(int, conversion);
        QFETCH(QStringList, log);
        Rig rig;
        rig.data.Settings.SampleNumber = sampleNumber;
        rig.data.Settings.EnableDataConversion = conversion;
        // Called directly, without a start, so the chart's log holds the format writes and nothing
        // else.
        rig.controller.ChangeChartDataFormat();
        QCOMPARE(rig.chart.Log(), log);
    }

    void enableHistos_data() {
        QTest::addColumn<int>("bufInterval");
        QTest::addColumn<int>("diskWrite");
        QTest::addColumn<int>("totalTime");
        QTest::newRow("all on") << 1 << 1 << 1;
        QTest::newRow("total time off") << 1 << 1 << 0;
        QTest::newRow("disk write off") << 1 << 0 << 1;
        // The settings are integers compared with exactly 1, so -1 and 2 leave their histogram off
        // although both would pass as true in a plain condition.
        QTest::newRow("only 1 counts as on") << -1 << 2 << 0;
    }
    void enableHistos() {
        QFETCH(int, bufInterval);
        QFETCH(int, diskWrite);
        QFETCH(int, totalTime);
        Rig rig;
        rig.data.Settings.LastBufferIntervalHisto = bufInterval;
        rig.data.Settings.DiskWriteHisto = diskWrite;
        rig.data.Settings.TotalTimeHisto = totalTime;
        rig.controller.EnableHistos();
        const std::array<std::pair<HistogramKind, bool>, 3> expected{
            std::pair{HistogramKind::BufInterval, bufInterval == 1},
            std::pair{HistogramKind::DiskWrite, diskWrite == 1},
            std::pair{HistogramKind::TotalTime, totalTime == 1}};
        for (const auto& [kind, enabled] : expected) {
            // A histogram can be opened from the menu and from the toolbar, and the two commands
            // have to agree; checking one would miss a switch that forgot the other.
            QCOMPARE(rig.model.IsEnabled(RunModel::MenuOf(kind)), enabled);
            QCOMPARE(rig.model.IsEnabled(RunModel::ToolOf(kind)), enabled);
        }
    }

    // How a run ended is recorded where it ends, beside the running state, and a later
    // Stop does not overwrite it: the runner and the benchmarks read it instead of the
    // status texts.
    void endReasonRecordsHowTheRunEnded_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<RunEnd>("reason");
        QTest::addColumn<bool>("running");
        QTest::addColumn<QString>("message");
        QTest::newRow("stop command") << "stop" << RunEnd::StoppedByUser << false << "No errors";
        QTest::newRow("start refused")
            << "open fails" << RunEnd::StartRefused << false << "vantor.dat: Permission denied";
        // A refused request differs from a refused start: the run still counts as running, so Stop
        // stays meaningful, although the reason is already SetupFailed.
        QTest::newRow("driver refuses the request")
            << "driver refuses" << RunEnd::SetupFailed << true << "Device busy";
        QTest::newRow("data lost")
            << "data lost" << RunEnd::DataLost << false << "Data Lost Occurred!";
        QTest::newRow("signal") << "signal" << RunEnd::Interrupted << false << "No errors";
        QTest::newRow("a new start forgets the last end")
            << "data lost, start" << RunEnd::None << true << "No errors";
    }
    void endReasonRecordsHowTheRunEnded() {
        QFETCH(QString, how);
        QFETCH(RunEnd, reason);
        QFETCH(bool, running);
        QFETCH(QString, message);
        Rig rig;
        if (how == "open fails") {
            rig.writer.openFailure = QStringLiteral("vantor.dat: Permission denied");
        } else if (how == "driver refuses") {
            // A non-zero result marks a request as refused, and the controller then shows the
            // driver's error text. The fake has to be set before StartRun, as the requests are
            // sent inside it.
            rig.sr.SetGetResult(dispid::sr::kResult, std::int32_t{5});
            rig.sr.SetGetResult(dispid::sr::kErrorText, QStringLiteral("Device busy"));
        }
        rig.controller.StartRun();
        // Checked before the run is ended, so that a reason recorded too early, or left over from
        // the start, is not mistaken for the effect of the event fired below.
        QCOMPARE(rig.controller.EndReason(), how == "open fails"       ? RunEnd::StartRefused
                                             : how == "driver refuses" ? RunEnd::SetupFailed
                                                                       : RunEnd::None);
        std::array<Variant, 6> lostArgs{};
        if (how == "stop") {
            rig.controller.StopRun();
        } else if (how == "data lost" || how == "data lost, start") {
            rig.sr.Fire(dispid::sr::kEventDataLost, lostArgs);
        } else if (how == "signal") {
            rig.controller.EndRun(RunEnd::Interrupted);
        }
        if (how == "data lost, start") {
            rig.controller.StartRun();
        }

        QCOMPARE(rig.controller.EndReason(), reason);
        QCOMPARE(rig.controller.IsRunning(), running);
        QCOMPARE(rig.model.PanelText(StatusPanel::Message), message);
        QCOMPARE(rig.controller.EndMessage(), RunModel::EndText(reason, message));
        // A Stop after the end (or of a run whose set-up failed) keeps the reason.
        rig.controller.StopRun();
        // The one row that is still running with no reason is the restarted run, and there the
        // stop is what ends it, giving StoppedByUser. The refused set-up is running too, but it
        // already has a reason and keeps SetupFailed.
        QCOMPARE(rig.controller.EndReason(),
                 running && reason == RunEnd::None ? RunEnd::StoppedByUser : reason);
    }

    void stopWithoutStart() {
        Rig rig;
        rig.model.SetPanelText(StatusPanel::Extra, QStringLiteral("leftover"));
        // A stop does not ask whether a run exists: it sends the request, closes the writer, shows
        // the statistics and clears the extra panel just as after a real run.
        rig.controller.StopRun();
        QCOMPARE(rig.sr.Log(), (QStringList{"put 127 I4:1", "invoke -550"}));
        QCOMPARE(rig.writer.log, QStringList{"CloseFile"});
        QCOMPARE(rig.counting.statistics, 1);
        QCOMPARE(rig.model.PanelText(StatusPanel::RunState), QStringLiteral("Stopped"));
        QCOMPARE(rig.model.PanelText(StatusPanel::Extra), QString());
    }

    // A failing stop request leaves the commands in the Running state, but panel 3 is
    // still cleared.
    void failingStopRequestKeepsRunningState() {
        Rig rig;
        rig.controller.StartRun();
        rig.model.SetPanelText(StatusPanel::Extra, QStringLiteral("leftover"));
        // Set after the start on purpose: a start submits its own requests through the same member
        // and would fail as well.
        rig.sr.FailOn(dispid::kRefresh, QStringLiteral("driver gone"));
        rig.controller.StopRun();
        QVERIFY(rig.controller.IsRunning());
        QCOMPARE(rig.model.PanelText(StatusPanel::Extra), QString());
    }

    void driverAndDeviceAreReadBack() {
        Rig rig;
        rig.sr.SetGetResult(dispid::sr::kDriverName, QStringLiteral("ZB7702"));
        // The read-back is a 16-bit value while the setting is a wider integer, so the number has
        // to be converted on its way into Settings. The driver's answer replaces what the settings
        // held before.
        rig.sr.SetGetResult(dispid::sr::kDeviceNumber, std::int16_t{1});
        rig.controller.StartRun();
        QCOMPARE(rig.data.Settings.Driver, QStringLiteral("ZB7702"));
        QCOMPARE(rig.data.Settings.Device, 1);
    }

    // The closing steps save every setting and remove only the data file this program
    // run created; a file that existed before is never removed.
    void closeRemovesOnlyCreatedDataFile() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString ours = dir.filePath(QStringLiteral("ours.dat"));
        const QString theirs = dir.filePath(QStringLiteral("theirs.dat"));
        {
            // The inner scope closes the file, which flushes its text, before a run opens the same
            // path.
            QFile existing(theirs);
            QVERIFY(existing.open(QIODevice::WriteOnly));
            existing.write("keep me");
        }
        const auto runWith = [&](const QString& fileName) {
            Rig rig;
            rig.data.Settings.FileName = fileName;
            // Makes the fake writer create real files. Without them the check that the first file
            // is gone would pass with nothing ever removed.
            rig.writer.createsFiles = true;
            rig.controller.StartRun();
            rig.controller.StopRun();
            SettingsStore store(dir.filePath(QStringLiteral("settings.ini")));
            rig.controller.FinishClose(store);
            QCOMPARE(rig.host.unloads, 1);
        };
        runWith(ours);
        QVERIFY(!QFile::exists(ours));
        runWith(theirs);
        QVERIFY(QFile::exists(theirs));

        QSettings saved(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        saved.beginGroup(QStringLiteral("Properties"));
        // Both runs save to the same file and the second overwrites the first's keys, so the count
        // stays at one set of settings. A newly stored setting has to raise the 24.
        QCOMPARE(saved.childKeys().size(), 24);
        QCOMPARE(saved.value(QStringLiteral("SamplingRate")).toString(), QStringLiteral("100"));
        // Flags are stored as the word "True", and a reader of the file depends on that spelling.
        QCOMPARE(saved.value(QStringLiteral("OverlappedWrite")).toString(), QStringLiteral("True"));
    }

    void toolbarDispatchIsExactByKey_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("ran");
        QTest::newRow("Start") << "Start"
                               << "start";
        QTest::newRow("Stop") << "Stop"
                              << "stop";
        QTest::newRow("Properties") << "Properties"
                                    << "properties";
        QTest::newRow("BufInterval") << "BufInterval"
                                     << "buf";
        QTest::newRow("DiskWrite") << "DiskWrite"
                                   << "disk";
        QTest::newRow("TotalTime") << "TotalTime"
                                   << "total";
        QTest::newRow("case matters") << "start"
                                      << "";
        QTest::newRow("unknown") << "Pause"
                                 << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void toolbarDispatchIsExactByKey() {
        QFETCH(QString, key);
        QFETCH(QString, ran);
        QString seen;
        ToolbarCommands commands;
        commands.start = [&] { seen = QStringLiteral("start"); };
        commands.stop = [&] { seen = QStringLiteral("stop"); };
        commands.properties = [&] { seen = QStringLiteral("properties"); };
        commands.viewBufInterval = [&] { seen = QStringLiteral("buf"); };
        commands.viewDiskWrite = [&] { seen = QStringLiteral("disk"); };
        commands.viewTotalTime = [&] { seen = QStringLiteral("total"); };
        // The return value says whether a command ran, so it has to be false for a key that
        // differs in case, is unknown or is empty. The next check confirms that in those cases no
        // callback ran either, because seen is still empty.
        QCOMPARE(DispatchToolbarKey(key, commands), !ran.isEmpty());
        QCOMPARE(seen, ran);
    }
};

// Creates a QCoreApplication, so the tests run on a machine without a display. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestRunController)
#include "test_run_controller.moc"
