// Failures that a run once hid or reported as success, and final figures that disagreed
// with the file: each case here failed before its mend.
#include "acq_data.h"
#include "app_error.h"
#include "dispids.h"
#include "recording_stream_writer.h"
#include "run_controller.h"
#include "run_rig.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>

// GCC 12 takes the QString alternative of a Variant built from a constant integer for
// maybe uninitialised when the whole call is inlined: a false positive.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

using namespace kestrova;
using kestrova::testing::RecordingStreamWriter;

namespace {

/// A writer whose close fails the way a full disk fails at the last block: what was
/// written so far stays counted.
class CloseFailingWriter : public RecordingStreamWriter {
public:
    void CloseFile() override {
        RecordingStreamWriter::CloseFile();
        if (!closeFailure.isEmpty()) {
            throw AppError(std::exchange(closeFailure, QString()));
        }
    }
    QString closeFailure;
};

/// A run on recording fakes whose passes are only counted.
struct Rig : kestrova::testing::RunRig<CloseFailingWriter> {
    Rig() {
        CountPasses();
        counter.frequency = 1'000'000;
    }
};

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

}  // namespace

class TestRunFaults : public QObject {
    Q_OBJECT

private slots:
    // With overlapped streaming the last passes' bytes reach the file after the last pass
    // took its figures: Stop recomputes them from the final count, over the time from
    // StartCount to the close.
    void stopRecomputesDiskFiguresFromTheFinalCount() {
        Rig rig;
        rig.counter.script = {1'000'000, 1'000'000};  // StartCount, then the interval mark
        rig.controller.StartRun();
        rig.stats.BufferCount = 1600;
        rig.stats.TotalDataKB = 629;  // what the last pass saw
        rig.stats.DiskWriteRate = 1;
        rig.writer.extraBytes = 639'080;   // what reached the file once the queue drained
        rig.counter.script = {3'000'000};  // the close, 2 s after StartCount
        rig.controller.StopRun();
        QCOMPARE(rig.stats.TotalDataKB, 639);
        QCOMPARE(rig.stats.DiskWriteRate, 320);  // 639,080 B / 2 s / 1000, ties to even
        QCOMPARE(rig.counting.statistics, 1);    // shown after the recomputation
    }

    // Without a buffer streamed by this run (a stop without start, a failed start, a stop
    // before the first buffer, streaming off) the figures keep their values.
    void figuresKeptWhenNothingWasStreamed_data() {
        QTest::addColumn<int>("situation");
        QTest::newRow("stop without start") << 0;
        QTest::newRow("start failed") << 1;
        QTest::newRow("streaming disabled") << 2;
        QTest::newRow("stopped before the first buffer") << 3;
    }
    void figuresKeptWhenNothingWasStreamed() {
        QFETCH(int, situation);
        Rig rig;
        rig.stats.TotalDataKB = 7;
        rig.stats.DiskWriteRate = 9;
        rig.writer.extraBytes = 50'000;
        if (situation == 1) {
            rig.data.Settings.SamplingRate = 0;
        }
        if (situation == 2) {
            rig.data.Settings.DisableDiskStream = 1;
        }
        if (situation != 0) {
            rig.controller.StartRun();
        }
        if (situation == 2) {
            rig.stats.BufferCount = 10;
        }
        rig.controller.StopRun();
        QCOMPARE(rig.stats.TotalDataKB, 7);
        QCOMPARE(rig.stats.DiskWriteRate, 9);
    }

    // A write error that surfaces only at the close is a disk error like any other: shown,
    // and the figures and statistics still come.
    void closeErrorIsShownAndFiguresRefreshed() {
        Rig rig;
        rig.counter.script = {0, 0};
        rig.controller.StartRun();
        rig.stats.BufferCount = 124;
        rig.writer.extraBytes = 4096;
        rig.writer.closeFailure = QStringLiteral("No space left on device");
        rig.counter.script = {1'000'000};
        rig.controller.StopRun();
        QCOMPARE(rig.model.PanelText(StatusPanel::RunState), QStringLiteral("Stopped"));
        QCOMPARE(rig.model.PanelText(StatusPanel::Message),
                 QStringLiteral("No space left on device"));
        QCOMPARE(rig.controller.EndReason(), RunEnd::DiskError);
        QCOMPARE(rig.stats.TotalDataKB, 4);
        QCOMPARE(rig.counting.statistics, 1);
        QVERIFY(!rig.controller.IsRunning());
        QVERIFY(rig.model.IsEnabled(UiCommand::ToolStart));
    }

    // An abandoned acquisition set-up keeps Stop enabled and panel 1 empty, but panel 2
    // names the step that failed instead of "No errors".
    void abandonedSetUpNamesTheStep_data() {
        QTest::addColumn<QString>("failing");  // which control and member fails
        QTest::addColumn<QString>("named");
        QTest::newRow("mode probe") << "ldd 57"
                                    << "request modes";
        QTest::newRow("channel") << "sr 82"
                                 << "channel settings";
        QTest::newRow("sample clock") << "sr 151"
                                      << "SamplingRate";
        QTest::newRow("buffers") << "sr 113"
                                 << "BufferNumber";
    }
    void abandonedSetUpNamesTheStep() {
        QFETCH(QString, failing);
        QFETCH(QString, named);
        Rig rig;
        const QString invalid = QStringLiteral("Invalid argument");
        const QStringList parts = failing.split(QLatin1Char(' '));
        (parts[0] == QLatin1String("sr") ? rig.sr : rig.ldd).FailOn(parts[1].toInt(), invalid);
        rig.controller.StartRun();
        QVERIFY(rig.controller.IsRunning());
        QVERIFY(rig.model.IsEnabled(UiCommand::ToolStop));
        QCOMPARE(rig.model.PanelText(StatusPanel::RunState), QString());
        const QString text = rig.model.PanelText(StatusPanel::Message);
        QVERIFY2(text.startsWith(QLatin1String("Acquisition not started: ")), qPrintable(text));
        QVERIFY2(text.contains(named), qPrintable(text));
        QVERIFY2(text.contains(invalid), qPrintable(text));
    }

    // Neither request mode: a device without them says so; a driver that refused the
    // device at the initialise request (no driver, an unknown one, a device it does not
    // have) offers no mode either, and then its own text and the settings are named, not
    // a mode the user never chose.
    void deviceWithoutAModeIsNamed_data() {
        QTest::addColumn<std::int32_t>("initResult");
        QTest::addColumn<QString>("driverText");
        QTest::addColumn<QString>("shown");
        QTest::newRow("device without the modes")
            << 0 << ""
            << "Acquisition not started: the device offers neither request mode 2 nor 3";
        QTest::newRow("driver refused the device")
            << 3 << "Driver ZB9999 is not installed"
            << "Acquisition not started: Driver ZB9999 is not installed (Driver \"ZB9999\", "
               "Device 7)";
    }
    void deviceWithoutAModeIsNamed() {
        QFETCH(std::int32_t, initResult);
        QFETCH(QString, driverText);
        QFETCH(QString, shown);
        Rig rig;
        rig.data.Settings.Driver = QStringLiteral("ZB9999");
        rig.data.Settings.Device = 7;
        rig.sr.SetGetResult(dispid::sr::kDriverName, Variant(QStringLiteral("ZB9999")));
        rig.sr.SetGetResult(dispid::sr::kDeviceNumber, Variant(std::int32_t{7}));
        rig.sr.SetGetResult(dispid::sr::kResult, Variant(initResult));
        rig.sr.SetGetResult(dispid::sr::kErrorText, Variant(driverText));
        const Variant noMode(std::int32_t{-1});  // the descriptor's "mode missing"
        for (int member : {dispid::ldd::kMode2Selector1, dispid::ldd::kMode3Selector1}) {
            rig.ldd.SetGetResult(member, noMode);
        }
        rig.controller.StartRun();
        QVERIFY(rig.controller.IsRunning());
        QCOMPARE(rig.model.PanelText(StatusPanel::RunState), QString());
        QCOMPARE(rig.model.PanelText(StatusPanel::Message), shown);
    }

    // Settings a start cannot go on with are refused up front with a text that names them:
    // a negative SampleNumber (the chart would say only "Invalid property value"), a
    // SamplingRate the driver's period cannot come from, and a simulated load per buffer
    // that never ends or is no number (the window would freeze).
    void startRefusesSettingsByName_data() {
        QTest::addColumn<std::int32_t>("sampleNumber");
        QTest::addColumn<std::int32_t>("addLoad");
        QTest::addColumn<float>("bufferOverhead");
        QTest::addColumn<float>("sampleOverhead");
        QTest::addColumn<QString>("named");  // empty: the start goes ahead
        QTest::addColumn<std::int32_t>("samplingRate");
        QTest::addColumn<std::int32_t>("acquisitionOff");
        QTest::newRow("negative SampleNumber")
            << -1 << 0 << 0.0f << 0.0f << "SampleNumber -1" << 100 << 1;
        QTest::newRow("INT_MIN SampleNumber") << std::numeric_limits<std::int32_t>::min() << 0
                                              << 0.0f << 0.0f << "SampleNumber" << 100 << 1;
        QTest::newRow("1e30 us per buffer")
            << 10 << 1 << 1e30f << 0.0f << "BufferOverhead" << 100 << 1;
        QTest::newRow("infinite buffer load")
            << 10 << 1 << kInfinity << 0.0f << "BufferOverhead" << 100 << 1;
        QTest::newRow("NaN buffer load") << 10 << 1 << kNaN << 0.0f << "BufferOverhead" << 100 << 1;
        QTest::newRow("NaN sample load") << 10 << 1 << 0.0f << kNaN << "SampleOverhead" << 100 << 1;
        QTest::newRow("per-sample load adds up")
            << 1'000'000 << 1 << 0.0f << 11.0f << "SampleNumber" << 100 << 1;
        QTest::newRow("just over 10 s")
            << 0 << 1 << 10'000'001.0f << 0.0f << "BufferOverhead" << 100 << 1;
        QTest::newRow("exactly 10 s") << 0 << 1 << 10'000'000.0f << 0.0f << "" << 100 << 1;
        QTest::newRow("load switched off") << 10 << 0 << 1e30f << kNaN << "" << 100 << 1;
        // The rate is divided by only for the driver: with acquisition disabled a rate of 0
        // (what a stored "abc" loads as) runs; with the driver it is named, not "Division
        // by zero".
        QTest::newRow("SamplingRate 0, acquisition disabled")
            << 10 << 0 << 0.0f << 0.0f << "" << 0 << 1;
        QTest::newRow("SamplingRate 0 for the driver")
            << 10 << 0 << 0.0f << 0.0f << "SamplingRate 0" << 0 << 0;
        QTest::newRow("negative SamplingRate for the driver")
            << 10 << 0 << 0.0f << 0.0f << "SamplingRate -5" << -5 << 0;
    }
    void startRefusesSettingsByName() {
        QFETCH(std::int32_t, sampleNumber);
        QFETCH(std::int32_t, addLoad);
        QFETCH(float, bufferOverhead);
        QFETCH(float, sampleOverhead);
        QFETCH(QString, named);
        QFETCH(std::int32_t, samplingRate);
        QFETCH(std::int32_t, acquisitionOff);
        Rig rig;
        AppSettings& s = rig.data.Settings;
        s.SampleNumber = sampleNumber;
        s.AddCPUOverhead = addLoad;
        s.BufferOverhead = bufferOverhead;
        s.SampleOverhead = sampleOverhead;
        s.SamplingRate = samplingRate;
        s.DisableDataAcquisition = acquisitionOff;
        rig.controller.Acquisition().SetYield([&] { rig.controller.StopRun(); });
        rig.controller.StartRun();
        if (named.isEmpty()) {
            QCOMPARE(rig.model.PanelText(StatusPanel::Message), QStringLiteral("No errors"));
            QCOMPARE(rig.counting.passes.size(), 1);
            return;
        }
        QVERIFY2(rig.model.PanelText(StatusPanel::Message).contains(named),
                 qPrintable(rig.model.PanelText(StatusPanel::Message)));
        QCOMPARE(rig.model.PanelText(StatusPanel::RunState), QStringLiteral("Stopped"));
        QVERIFY(rig.counting.passes.isEmpty());
        QVERIFY(rig.chart.Log().filter(QStringLiteral("put 48 ")).isEmpty());
        QVERIFY(!rig.writer.log.contains(QStringLiteral("OpenFile vantor.dat")));
    }

    // Stop and Start handled in one batch of events while the simulated loop yields must
    // not start a second loop inside the first: pairs would pile up frames until the stack
    // overflows. The running loop carries the new run on.
    void stopStartInOneBatchNeverNestsTheLoop() {
        Rig rig;
        rig.data.Settings.DisableDataAcquisition = 1;
        int depth = 0;
        int deepest = 0;
        int turns = 0;
        rig.controller.Acquisition().SetYield([&] {
            ++depth;
            deepest = std::max(deepest, depth);
            if (++turns <= 500) {
                rig.controller.StopRun();
                rig.controller.StartRun();
            } else {
                rig.controller.StopRun();
            }
            --depth;
        });
        rig.controller.StartRun();
        QCOMPARE(deepest, 1);
        QCOMPARE(rig.counting.passes.size(), 501);  // one pass per run, none lost
        QVERIFY(!rig.controller.IsRunning());
        QCOMPARE(rig.model.PanelText(StatusPanel::RunState), QStringLiteral("Stopped"));
    }

    // A Start with the driver handled inside the yield of an ending simulated loop: that
    // loop must not go on feeding the driver's run back to back.
    void simulatedLoopEndsWhenADriverRunStarts() {
        Rig rig;
        rig.data.Settings.DisableDataAcquisition = 1;
        int turns = 0;
        rig.controller.Acquisition().SetYield([&] {
            if (++turns == 1) {
                rig.controller.StopRun();
                rig.data.Settings.DisableDataAcquisition = 0;
                rig.controller.StartRun();  // returns: the driver will send the buffers
            }
        });
        rig.controller.StartRun();
        QCOMPARE(turns, 1);
        QCOMPARE(rig.counting.passes.size(), 1);
        QVERIFY(rig.controller.IsRunning());  // the driver's run goes on
    }
};

QTEST_GUILESS_MAIN(TestRunFaults)
#include "test_run_faults.moc"
