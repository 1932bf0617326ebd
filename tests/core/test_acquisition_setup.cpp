#include "acq_data.h"
#include "dispids.h"
#include "recording_control.h"
#include "recording_stream_writer.h"
#include "run_controller.h"
#include "run_hooks.h"
#include "run_rig.h"
#include "run_statistics.h"
#include "scripted_perf_counter.h"

#include <QLocale>
#include <QTest>

#include <array>

using namespace kestrova;
using kestrova::testing::RecordingStreamWriter;
using kestrova::testing::RunRig;
using kestrova::testing::ScriptedPerfCounter;
using kestrova::testing::TestSettings;

namespace {

/// A run on the driver path with recording controls; the driver answers the start
/// request (127 = 0) with `startResult` and the initialise request with 0.
struct Rig : RunRig<> {
    Rig()
        : RunRig(TestSettings{.driver = QStringLiteral("ZB7702"),
                              .overlappedWrite = false,
                              .writeThrough = false,
                              .enableDataConversion = 0,
                              .histograms = 0,
                              .showRealTimeResult = 0}
                     .Build()) {
        CountPasses();
        sr.SetInvokeHandler(dispid::kRefresh, [this](std::span<Variant>) {
            // Read the request from the log: a get would itself be logged.
            const bool start = sr.Log().filter(QStringLiteral("put 127 ")).last() ==
                               QStringLiteral("put 127 I4:0");
            sr.SetGetResult(dispid::sr::kResult, std::int32_t{start ? startResult : 0});
            return Variant();
        });
        sr.SetGetResult(dispid::sr::kErrorText,
                        QStringLiteral("Sampling rate 2000000 Hz exceeds the maximum of "
                                       "100000 Hz of device 0"));
    }
    /// The sr accesses from the first write of the acquisition request on.
    QStringList RequestLog() const {
        const QStringList log = sr.Log();
        return log.mid(log.indexOf(QStringLiteral("put 132 I4:1")));
    }

    std::int32_t startResult = 0;
};

const QStringList kRequestTail{
    "put 49 I4:1",   "put 82 I4:1",  "put 142 I4:8", "put 29 I4:253",
    "put 30 I4:0",   "put 31 I4:0",  "put 32 I4:1",  "invoke 151 I2:253 R4:0.01",
    "put 33 I4:0",   "put 135 I4:0", "put 117 I2:1", "put 137 I2:0",
    "put 139 I2:0",  "put 138 I2:0", "put 140 I2:0", "put 116 I4:10",
    "put 113 I4:10", "put 133 I4:1", "put 127 I4:0", "invoke -550",
    "get 3"};

}  // namespace

class TestAcquisitionSetup : public QObject {
    Q_OBJECT

private slots:
    // The mode comes from two probes of the device descriptor: member 57 for mode 2, and
    // only when that reads -1, member 59 for mode 3; neither means nothing is started.
    void modeProbes_data() {
        QTest::addColumn<int>("member57");
        QTest::addColumn<int>("member59");
        QTest::addColumn<int>("mode");  // 0: nothing started
        QTest::addColumn<QStringList>("lddLog");
        const QStringList probe57{"put 3 I2:0", "put 2 S:\"ZB7702\"", "get 57", "put 2 S:\"\""};
        const QStringList probe59{"put 3 I2:0", "put 2 S:\"ZB7702\"", "get 59", "put 2 S:\"\""};
        QTest::newRow("57 answers: mode 2, 59 not read") << 100000 << -1 << 2 << probe57;
        QTest::newRow("57 is -1, 59 answers: mode 3") << -1 << 0 << 3 << probe57 + probe59;
        QTest::newRow("neither: nothing started") << -1 << -1 << 0 << probe57 + probe59;
    }
    void modeProbes() {
        QFETCH(int, member57);
        QFETCH(int, member59);
        QFETCH(int, mode);
        QFETCH(QStringList, lddLog);
        Rig rig;
        rig.ldd.SetGetResult(dispid::ldd::kMode2Selector1, std::int32_t{member57});
        rig.ldd.SetGetResult(dispid::ldd::kMode3Selector1, std::int32_t{member59});
        rig.controller.StartRun();

        QCOMPARE(rig.ldd.Log(), lddLog);
        QStringList expected{"put 132 I4:1", "put 128 I4:3", "get 126", "get 2"};
        if (mode == 3) {
            expected << "get 126"
                     << "get 2";
        }
        if (mode == 0) {
            expected << "get 126"
                     << "get 2";
            QCOMPARE(rig.RequestLog(), expected);
            // Nothing started: the run stays Running until Stop, and panel 2 says why.
            QCOMPARE(rig.model.PanelText(StatusPanel::RunState), QString());
            QCOMPARE(rig.model.PanelText(StatusPanel::Message),
                     QStringLiteral("Acquisition not started: the device offers neither "
                                    "request mode 2 nor 3"));
            QVERIFY(rig.controller.IsRunning());
            return;
        }
        expected << QStringLiteral("put 128 I4:%1").arg(mode);
        QCOMPARE(rig.RequestLog(), expected + kRequestTail);
        QCOMPARE(rig.model.PanelText(StatusPanel::RunState), QStringLiteral("Running"));
        QCOMPARE(rig.model.PanelText(StatusPanel::Message), QStringLiteral("No errors"));
    }

    // A refused start shows the driver's own text, leaves panel 1 empty and the run in
    // the Running state, so that the user ends it with Stop.
    void refusedStartShowsTheDriversText() {
        Rig rig;
        rig.startResult = 7;
        rig.controller.StartRun();
        QCOMPARE(rig.model.PanelText(StatusPanel::RunState), QString());
        QCOMPARE(rig.model.PanelText(StatusPanel::Message),
                 QStringLiteral("Sampling rate 2000000 Hz exceeds the maximum of 100000 Hz "
                                "of device 0"));
        QVERIFY(rig.controller.IsRunning());
        QVERIFY(rig.model.IsEnabled(UiCommand::ToolStop));
    }

    // An error inside the request abandons the set-up: the run stays, and panel 2 names
    // the failed step instead of keeping the initialise's "No errors".
    void failingRequestStepIsAbandoned() {
        Rig rig;
        rig.sr.FailOn(dispid::sr::kChannelCount, QStringLiteral("Invalid property value"));
        rig.controller.StartRun();
        QVERIFY(rig.controller.IsRunning());
        QCOMPARE(rig.model.PanelText(StatusPanel::Message),
                 QStringLiteral("Acquisition not started: the channel settings failed "
                                "(Invalid property value)"));
        QCOMPARE(rig.model.PanelText(StatusPanel::RunState), QString());
        QCOMPARE(rig.RequestLog().last(), QStringLiteral("put 82 I4:1"));
    }

    void initialiseRefusalGoesToPanel2() {
        Rig rig;
        rig.sr.SetInvokeHandler(dispid::kRefresh, [&rig](std::span<Variant>) {
            rig.sr.SetGetResult(dispid::sr::kResult, std::int32_t{3});
            return Variant();
        });
        rig.sr.SetGetResult(dispid::sr::kErrorText,
                            QStringLiteral("Device 7 of driver ZB7702 does not exist"));
        QVERIFY(!rig.controller.Acquisition().InitializeDevice(rig.sr));
        QCOMPARE(rig.model.PanelText(StatusPanel::Message),
                 QStringLiteral("Device 7 of driver ZB7702 does not exist"));
        QCOMPARE(rig.sr.Log(), (QStringList{"put 132 I4:0", "put 128 I4:0", "put 127 I4:4",
                                            "invoke -550", "get 3", "get 120"}));
    }

    // Buffer-filled events become passes with their index, also after Stop; a data-lost
    // event stops the run with its message.
    void driverEvents() {
        Rig rig;
        rig.controller.StartRun();
        std::array<Variant, 5> filled{std::int32_t{0}, std::int32_t{10}, std::int32_t{1},
                                      std::int32_t{0}, std::int16_t{3}};
        rig.sr.Fire(dispid::sr::kEventBufferFilled, filled);
        rig.controller.StopRun();
        filled[4] = std::int16_t{4};
        rig.sr.Fire(dispid::sr::kEventBufferFilled, filled);
        QCOMPARE(rig.counting.passes, (QList<std::int32_t>{3, 4}));

        rig.controller.StartRun();
        QVERIFY(rig.model.PanelToolTip(StatusPanel::Message).isEmpty());
        // The stall the passes measured: 250 ms, ended 1.5 s into the run; the ring holds
        // 10 buffers of 10 samples at 100 Hz, 1 s.
        rig.stats.BufferCount = 5;
        rig.stats.LargestInterval = 250.0;
        rig.stats.LargestIntervalEnd = 1.5;
        std::array<Variant, 6> lost{};
        rig.sr.Fire(dispid::sr::kEventDataLost, lost);
        QCOMPARE(rig.model.PanelText(StatusPanel::Message), QStringLiteral("Data Lost Occurred!"));
        QCOMPARE(rig.model.PanelText(StatusPanel::RunState), QStringLiteral("Stopped"));
        QVERIFY(!rig.controller.IsRunning());
        const QString why = rig.model.PanelToolTip(StatusPanel::Message);
        const QLocale locale;
        QVERIFY2(
            why.contains(QStringLiteral("%1 ms, ending %2 s")
                             .arg(locale.toString(250.0, 'f', 1), locale.toString(1.5, 'f', 2))),
            qPrintable(why));
        QVERIFY2(why.contains(QStringLiteral("ring of 10 buffers absorbs a wait of up to %1 ms")
                                  .arg(locale.toString(1000.0, 'f', 1))),
                 qPrintable(why));

        // The next start forgets the explanation.
        rig.controller.StartRun();
        QVERIFY(rig.model.PanelToolTip(StatusPanel::Message).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAcquisitionSetup)
#include "test_acquisition_setup.moc"
