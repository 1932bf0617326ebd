// What a pass must not do beside its work: allocate memory (with the live texts off) or
// let other events run. This test replaces the program's allocation functions to count
// the calls, so it lives in an executable of its own.
#include "allocation_count.h"
#include "run_rig.h"

#include "dispids.h"
#include "perf_counter.h"
#include "quiet_control.h"
#include "stream_writer.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace kestrova;
using kestrova::testing::AllocationCount;
using kestrova::testing::PassRig;
using kestrova::testing::QuietControl;

namespace {

/// A driver and chart that do their work without logging: the fetch fills the array
/// like a driver copy, everything else answers with nothing. Histogram charts report
/// themselves hidden.
class FetchingControl : public QuietControl {
public:
    Variant invoke(int member, std::span<Variant> args) override {
        if (member == dispid::sr::kCopyBufferVolts) {
            const std::span<float> volts = args[3].SingleArray();
            std::fill_n(volts.begin(), args[2].ToInt32(), 1.25f);
            ++dataCalls;
        } else if (member == dispid::sr::kCopyBufferCounts) {
            const std::span<std::int16_t> counts = args[1].Int16Array();
            std::fill(counts.begin(), counts.end(), std::int16_t{-7});
            ++dataCalls;
        } else if (member == dispid::chart::kTraceData) {
            ++dataCalls;
        }
        return Variant();
    }
    int dataCalls = 0;  ///< fetches and trace hand-overs
};

using Rig = PassRig<StreamWriter, PerfCounter, FetchingControl>;

/// Every stage working: a driver fetch, the chart, streaming into a real file, a small
/// load and the overrun check.
void AllStagesOn(Rig& rig, const QTemporaryDir& dir, int volts) {
    AppSettings& s = rig.data.Settings;
    s.EnableDataConversion = volts;
    s.FileName = dir.filePath(QStringLiteral("footprint.dat"));
    s.AddCPUOverhead = 1;
    s.SampleOverhead = 0.1f;
    s.BufferOverhead = 1.0f;
    s.SamplingRate = 10;  // a second a buffer: no overrun however slow the machine
}

}  // namespace

class TestPassFootprint : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        // The counting itself works, or a silent pass below would prove nothing.
        AllocationCount count;
        void* volatile memory = ::operator new(16);
        ::operator delete(memory);
        QVERIFY(count.Now() >= 1L);
#if !defined(KESTROVA_ADDRESS_SANITIZER)
        const long before = count.Now();
        QVERIFY(!QString::number(12345.678).isEmpty());
        QVERIFY(count.Now() > before);
#endif
    }

    void noAllocationWithTextsOff_data() {
        QTest::addColumn<int>("volts");
        QTest::newRow("counts") << 0;
        QTest::newRow("volts") << 1;
    }
    void noAllocationWithTextsOff() {
        QFETCH(int, volts);
        Rig rig;
        AllStagesOn(rig, m_dir, volts);
        rig.controller.StartRun();
        QVERIFY(rig.controller.IsRunning());

        long allocations = 0;
        {
            AllocationCount count;
            for (int i = 0; i < 200; ++i) {
                rig.pipeline.DoBufferFilledEvent(i % 8);
            }
            allocations = count.Now();
        }

        // The passes did their work...
        QVERIFY(rig.controller.IsRunning());
        QCOMPARE(rig.sr.dataCalls, 200);
        QCOMPARE(rig.chart.dataCalls, 200);
        QCOMPARE(rig.data.HistTotalTime->TotalCount(), 200);
        rig.controller.StopRun();
        QCOMPARE(QFile(rig.data.Settings.FileName).size(), qint64(200) * (volts == 1 ? 40 : 20));
        // ...without a single allocation.
        QCOMPARE(allocations, 0L);
    }

    // A pass runs to its end before any other event: a queued call must still be
    // waiting afterwards, also with the live texts on.
    void neverYields() {
        Rig rig;
        AllStagesOn(rig, m_dir, 0);
        rig.data.Settings.ShowRealTimeResult = 1;
        rig.controller.StartRun();
        bool ran = false;
        QMetaObject::invokeMethod(
            &rig.model, [&ran] { ran = true; }, Qt::QueuedConnection);

        rig.pipeline.DoBufferFilledEvent(0);

        QVERIFY(!ran);
        QCoreApplication::processEvents();
        QVERIFY(ran);
        rig.controller.StopRun();
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestPassFootprint)
#include "test_pass_footprint.moc"
