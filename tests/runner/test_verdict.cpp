// The runner's verdict and what it rests on: whole-run percentiles in log-linear buckets,
// the start-up kept apart, the verdict's three conditions, who made the largest gap late,
// why an overrun ended a run; and, end to end on the real driver, a device whose clock
// cannot keep its rate (a scripted device clock: a real machine does not fall behind on
// demand) turning a completed run into "not sustained" and the status tool tip.
#include "acquisition_time_source.h"
#include "driver_catalog.h"
#include "kestrova_ldd.h"
#include "kestrova_sr.h"
#include "latency_histogram.h"
#include "measurement.h"
#include "pass_record.h"
#include "perf_counter.h"
#include "quiet_control.h"
#include "run.h"
#include "stream_writer.h"
#include "test_settings.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <vector>

using namespace kestrova;
using namespace kestrova::runner;
using kestrova::testing::QuietControl;
using kestrova::testing::TestSettings;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

/// The nearest-rank value of `p` of sorted values.
double Rank(const std::vector<double>& sorted, double p) {
    const auto n = static_cast<double>(sorted.size());
    const auto index = static_cast<std::size_t>(std::max(0.0, std::ceil(p * n) - 1.0));
    return sorted[std::min(index, sorted.size() - 1)];
}

/// A device clock on which every fill takes `fillCost` of device time: each reading of the
/// clock comes one fill later than the one before; a sleep moves the time on to its
/// deadline and lets a little real time pass, so that the run's passes keep up.
class SlowFillTime : public AcquisitionTimeSource {
public:
    explicit SlowFillTime(std::chrono::nanoseconds fillCost) : m_fillCost(fillCost) {}

    TimePoint Now() override {
        const std::lock_guard lock(m_mutex);
        const TimePoint now = m_now;
        m_now += m_fillCost;
        return now;
    }
    bool SleepUntil(TimePoint deadline) override {
        std::unique_lock lock(m_mutex);
        m_now = std::max(m_now, deadline);
        m_wake.wait_for(lock, std::chrono::milliseconds(3), [this] { return m_interrupted; });
        return m_interrupted;
    }
    void Interrupt() override {
        const std::lock_guard lock(m_mutex);
        m_interrupted = true;
        m_wake.notify_all();
    }
    void Rearm() override {
        const std::lock_guard lock(m_mutex);
        m_interrupted = false;
    }

private:
    const std::chrono::nanoseconds m_fillCost;
    // Guarded by m_mutex; m_wake ends a sleep at an interrupt.
    TimePoint m_now{};
    bool m_interrupted = false;
    std::mutex m_mutex;
    std::condition_variable m_wake;
};

/// A measured run as the verdict sees it: completed, 1,000 buffers of a 10 ms period, a
/// ring of 100 ms, the device on pace, headroom 0.5.
MeasurementResult Completed() {
    MeasurementResult r;
    r.buffers = 1000;
    r.bufferPeriodS = 0.010;
    r.ringAbsorbsMs = 100.0;
    r.headroom = 0.5;
    r.passUs.p50 = 2000.0;
    r.passUs.p99 = 5000.0;
    r.paceKnown = true;
    r.pace.fills = 1000;
    r.pace.largestLatenessS = 0.001;
    return r;
}

}  // namespace

class TestVerdict : public QObject {
    Q_OBJECT

private slots:
    // Every percentile lies within 1/128 of the exact nearest-rank value, over values from
    // 50 ns to 10 s; the maximum is exact, and a series of one value is that value.
    void histogramPercentilesWithinTheirBound() {
        LatencyHistogram histogram;
        std::vector<double> values;
        std::uint64_t state = 12345;
        for (int i = 0; i < 200'000; ++i) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            const double exponent = static_cast<double>(state >> 11) / 9007199254740992.0;
            const double us = 0.05 * std::pow(2e8, exponent);  // 0.05 µs to 10 s
            values.push_back(std::round(us * 1e3) / 1e3);
            histogram.Add(us);
        }
        std::sort(values.begin(), values.end());
        const Percentiles p = histogram.Summary();
        QCOMPARE(p.count, static_cast<std::int64_t>(values.size()));
        const std::array<std::pair<double, double>, 4> checks{
            {{0.5, p.p50}, {0.9, p.p90}, {0.99, p.p99}, {0.999, p.p999}}};
        for (const auto& [rank, got] : checks) {
            const double exact = Rank(values, rank);
            QVERIFY2(
                std::abs(got - exact) <= exact / 128.0 + 1e-3,
                qPrintable(QStringLiteral("p%1: %2 against %3").arg(rank).arg(got).arg(exact)));
        }
        QCOMPARE(p.max, values.back());

        LatencyHistogram constant;
        for (int i = 0; i < 10; ++i) {
            constant.Add(685.0);
        }
        QCOMPARE(constant.Summary().p50, 685.0);
        QCOMPARE(constant.Summary().p99, 685.0);
        QCOMPARE(LatencyHistogram().Summary().count, std::int64_t{0});
    }

    // The buckets tile the 64-bit range without gaps: each value lies in its bucket.
    void bucketsTileTheRange() {
        for (std::uint64_t ns : {0ULL, 1ULL, 127ULL, 128ULL, 129ULL, 255ULL, 256ULL, 1000ULL,
                                 123456789ULL, 1ULL << 40, (1ULL << 62) + 12345}) {
            const std::size_t bucket = LatencyHistogram::BucketOf(ns);
            QVERIFY(LatencyHistogram::BucketLow(bucket) <= ns);
            QVERIFY(ns <= LatencyHistogram::BucketHigh(bucket));
            QCOMPARE(LatencyHistogram::BucketLow(bucket + 1),
                     LatencyHistogram::BucketHigh(bucket) + 1);
        }
    }

    // More passes than the old 2^21-pass record held: the slow passes at the start of the
    // run stay in the whole-run percentiles and maximum instead of being overwritten.
    void theRecordKeepsTheWholeRun() {
        PassRecord record;
        PassSample slow{50'000.0f, 0, 0, 0, 0, 1000.0f};
        PassSample fast{100.0f, 0, 0, 0, 0, 1000.0f};
        constexpr std::int64_t kPasses = (std::int64_t{1} << 21) + 100;
        for (std::int64_t i = 0; i < kPasses; ++i) {
            record.Add(i < 30'000 ? slow : fast);
        }
        QCOMPARE(record.Total(), kPasses);
        const Percentiles pass = record.Of(&PassSample::passUs);
        QCOMPARE(pass.count, kPasses);
        QCOMPARE(pass.max, 50'000.0);
        QVERIFY(std::abs(pass.p99 - 50'000.0) <= 50'000.0 / 128.0);  // 1.4% of the passes
    }

    // The first interval is timed from Start: it is the start-up, on its own, and neither
    // the interval percentiles nor their maximum hold it; the other series keep every pass.
    void theStartUpIsKeptApart() {
        PassRecord record;
        record.Add(PassSample{300.0f, 0, 0, 0, 0, 10'000.0f});
        for (int i = 0; i < 9; ++i) {
            record.Add(PassSample{300.0f, 0, 0, 0, 0, 1'200.0f});
        }
        QCOMPARE(record.StartUpUs(), 10'000.0);
        const Percentiles interval = record.Of(&PassSample::intervalUs);
        QCOMPARE(interval.count, std::int64_t{9});
        QCOMPARE(interval.max, 1'200.0);
        QCOMPARE(record.Of(&PassSample::passUs).count, std::int64_t{10});
    }

    void verdict_data() {
        QTest::addColumn<int>("outcome");
        QTest::addColumn<double>("bufferPeriodS");
        QTest::addColumn<bool>("paceKnown");
        QTest::addColumn<double>("latenessS");
        QTest::addColumn<double>("headroom");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("reasonsMet");  // one letter per condition, y or n
        const int completed = static_cast<int>(Outcome::Completed);
        QTest::newRow("sustained")
            << completed << 0.010 << true << 0.001 << 0.5
            << static_cast<int>(VerdictKind::Sustained) << QStringLiteral("yyy");
        QTest::newRow("headroom exactly the one asked")
            << completed << 0.010 << true << 0.001 << 0.2
            << static_cast<int>(VerdictKind::Sustained) << QStringLiteral("yyy");
        QTest::newRow("marginal: too little headroom")
            << completed << 0.010 << true << 0.001 << 0.1 << static_cast<int>(VerdictKind::Marginal)
            << QStringLiteral("yyn");
        // The 32 MS/s case: completed, the device far behind its rate.
        QTest::newRow("the device fell behind")
            << completed << 0.010 << true << 0.450 << 0.5
            << static_cast<int>(VerdictKind::NotSustained) << QStringLiteral("yny");
        QTest::newRow("late by exactly what the ring absorbs")
            << completed << 0.010 << true << 0.100 << 0.5
            << static_cast<int>(VerdictKind::Sustained) << QStringLiteral("yyy");
        QTest::newRow("a driver that does not tell its pace")
            << completed << 0.010 << false << 0.0 << 0.5
            << static_cast<int>(VerdictKind::NotSustained) << QStringLiteral("yny");
        QTest::newRow("overrun") << static_cast<int>(Outcome::Overrun) << 0.010 << true << 0.001
                                 << -0.6 << static_cast<int>(VerdictKind::NotSustained)
                                 << QStringLiteral("nyn");
        QTest::newRow("data lost")
            << static_cast<int>(Outcome::DataLost) << 0.010 << true << 0.001 << 0.5
            << static_cast<int>(VerdictKind::NotSustained) << QStringLiteral("nyy");
        QTest::newRow("acquisition disabled")
            << completed << kNaN << false << 0.0 << kNaN
            << static_cast<int>(VerdictKind::NoDevicePace) << QStringLiteral("yn");
    }
    void verdict() {
        QFETCH(int, outcome);
        QFETCH(double, bufferPeriodS);
        QFETCH(bool, paceKnown);
        QFETCH(double, latenessS);
        QFETCH(double, headroom);
        QFETCH(int, kind);
        QFETCH(QString, reasonsMet);
        MeasurementResult r = Completed();
        r.outcome = static_cast<Outcome>(outcome);
        r.bufferPeriodS = bufferPeriodS;
        r.paceKnown = paceKnown;
        r.pace.largestLatenessS = latenessS;
        r.headroom = headroom;
        r.verdict = JudgeVerdict(r);
        QCOMPARE(static_cast<int>(r.verdict.kind), kind);
        QCOMPARE(r.Sustained(), kind == static_cast<int>(VerdictKind::Sustained));
        QString met;
        for (const VerdictReason& reason : r.verdict.reasons) {
            met += reason.met ? QLatin1Char('y') : QLatin1Char('n');
            QVERIFY(!reason.text.isEmpty());
        }
        QCOMPARE(met, reasonsMet);
        if (latenessS > 0.1) {
            QVERIFY(r.verdict.reasons[1].text.contains(QStringLiteral("fell behind its rate")));
        }
    }

    void whoWasLate_data() {
        QTest::addColumn<double>("periodMs");
        QTest::addColumn<double>("gapMs");
        QTest::addColumn<double>("earlierFillLateMs");
        QTest::addColumn<double>("fillLateMs");
        QTest::addColumn<double>("earlierDiskMs");
        QTest::addColumn<bool>("overlapped");
        QTest::addColumn<double>("latenessMs");
        QTest::addColumn<int>("party");
        QTest::addColumn<QString>("says");
        // 10 buffers a second: a gap of 105 ms is 5 ms late, not 105.
        QTest::newRow("10 buffers/s, the handling 5 ms late")
            << 100.0 << 105.0 << 0.05 << 0.06 << 0.1 << true << 5.0
            << static_cast<int>(LateParty::PassThread) << QStringLiteral("the fill was on time");
        QTest::newRow("the whole machine stalled: the fill came late")
            << 1.0 << 51.0 << 0.0 << 49.0 << 0.1 << true << 50.0
            << static_cast<int>(LateParty::DeviceClock)
            << QStringLiteral("a stall of the whole machine");
        QTest::newRow("a full writer queue")
            << 1.0 << 5.5 << 0.0 << 0.0 << 4.5 << true << 4.5 << static_cast<int>(LateParty::Disk)
            << QStringLiteral("queue was full");
        QTest::newRow("a slow write-through write")
            << 1.0 << 5.5 << 0.0 << 0.0 << 4.5 << false << 4.5 << static_cast<int>(LateParty::Disk)
            << QStringLiteral("took 4.500 ms");
        QTest::newRow("no one late")
            << 10.0 << 9.8 << 0.0 << 0.0 << 0.1 << true << -0.2
            << static_cast<int>(LateParty::Nobody) << QStringLiteral("no one");
        QTest::newRow("a driver that does not time its fills")
            << 1.0 << 5.0 << kNaN << kNaN << 0.1 << true << 4.0
            << static_cast<int>(LateParty::Unknown) << QStringLiteral("does not time");
    }
    void whoWasLate() {
        QFETCH(double, periodMs);
        QFETCH(double, gapMs);
        QFETCH(double, earlierFillLateMs);
        QFETCH(double, fillLateMs);
        QFETCH(double, earlierDiskMs);
        QFETCH(bool, overlapped);
        QFETCH(double, latenessMs);
        QFETCH(int, party);
        QFETCH(QString, says);
        MeasurementResult r = Completed();
        r.bufferPeriodS = periodMs / 1e3;
        r.gap.gapMs = gapMs;
        r.gap.passMs = 0.5;
        r.gap.waitMs = gapMs - 0.5;
        r.gap.earlierFillLateMs = earlierFillLateMs;
        r.gap.fillLateMs = fillLateMs;
        r.gap.earlierDiskMs = earlierDiskMs;
        r.overlappedWrite = overlapped;
        QVERIFY(std::abs(r.GapLatenessMs() - latenessMs) < 1e-9);
        QCOMPARE(static_cast<int>(r.WhoWasLate()), party);
        QVERIFY2(r.LateText().contains(says), qPrintable(r.LateText()));
    }

    // The running average rule ends a run after one slow pass: said in those words when
    // the ring would have absorbed it, and not when the passes are slow throughout or the
    // backlog outgrew the ring.
    void whyAnOverrunEnded_data() {
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("slowCount");
        QTest::addColumn<double>("backlogMs");
        QTest::addColumn<double>("p50Us");
        QTest::addColumn<bool>("absorbed");
        QTest::addColumn<QString>("says");
        const int overrun = static_cast<int>(Outcome::Overrun);
        QTest::newRow("one slow pass the ring would have absorbed")
            << overrun << 1 << 3.5 << 300.0 << true
            << QStringLiteral(
                   "after one slow pass (4.500 ms at buffer 8) that the ring would "
                   "have absorbed");
        QTest::newRow("a backlog beyond the ring")
            << overrun << 40 << 120.0 << 300.0 << false
            << QStringLiteral("more than the ring absorbs (100.0 ms)");
        QTest::newRow("every pass too slow")
            << overrun << 3 << 15.0 << 15'000.0 << false
            << QStringLiteral("the typical pass (p50 15.000 ms) is longer");
        QTest::newRow("completed")
            << static_cast<int>(Outcome::Completed) << 1 << 3.5 << 300.0 << false << QString();
    }
    void whyAnOverrunEnded() {
        QFETCH(int, outcome);
        QFETCH(int, slowCount);
        QFETCH(double, backlogMs);
        QFETCH(double, p50Us);
        QFETCH(bool, absorbed);
        QFETCH(QString, says);
        MeasurementResult r = Completed();
        r.outcome = static_cast<Outcome>(outcome);
        r.buffers = 9;
        r.passUs.p50 = p50Us;
        r.slow = SlowPasses{slowCount, 4.5, 8, backlogMs};
        QCOMPARE(r.OverrunRingWouldAbsorb(), absorbed);
        const QString text = r.OverrunText();
        if (says.isEmpty()) {
            QVERIFY(text.isEmpty());
        } else {
            QVERIFY2(text.contains(says), qPrintable(text));
            QVERIFY(
                text.startsWith(QStringLiteral("the overrun rule (the running average pass "
                                               "time against the buffer period)")));
        }
    }

    // End to end on the real driver, pass and runner: a device clock on which each fill of
    // a 10 ms buffer takes 13 ms falls behind by 3 ms a buffer, beyond the ring of eight
    // (80 ms) after some 27 buffers, while the passes keep up. The run completes; the
    // verdict is "not sustained" for the device's pace, and the status tool tip says it.
    void aDeviceBehindItsRateIsNotSustained_data() {
        QTest::addColumn<int>("fillCostMs");
        QTest::addColumn<bool>("behind");
        QTest::newRow("on pace") << 0 << false;
        QTest::newRow("13 ms a fill of a 10 ms buffer") << 13 << true;
    }
    void aDeviceBehindItsRateIsNotSustained() {
        QFETCH(int, fillCostMs);
        QFETCH(bool, behind);
        QTemporaryDir dir;
        const auto catalog = std::make_shared<const DriverCatalog>(DriverCatalog::BuiltIn());
        QuietControl chart;
        Run run(RunParts{
            TestSettings{.sampleNumber = 10,
                         .bufferNumber = 8,
                         .samplingRate = 1000,
                         .fileName = dir.filePath(QStringLiteral("run.dat")),
                         .showRealTimeResult = 0,
                         .disableDiskStream = 1}
                .Build(),
            std::make_unique<KestrovaSR>(
                catalog, std::make_unique<SlowFillTime>(std::chrono::milliseconds(fillCostMs))),
            std::make_unique<KestrovaLDD>(catalog), std::make_unique<StreamWriter>(),
            std::make_unique<PerfCounter>(), chart});
        Measurement measurement(run, 0.0, 60);
        const MeasurementResult result = measurement.Execute();

        QCOMPARE(OutcomeText(result.outcome), QStringLiteral("completed"));
        QCOMPARE(result.buffers, std::int64_t{60});
        QVERIFY(result.paceKnown);
        QCOMPARE(result.DeviceOnPace(), !behind);
        QCOMPARE(result.verdict.reasons.value(1).met, !behind);
        const QString tip = run.Model().PanelToolTip(StatusPanel::Message);
        if (behind) {
            QCOMPARE(result.verdict.kind, VerdictKind::NotSustained);
            // Late by 3 ms a buffer: well past the ring's 80 ms by the 60th.
            QVERIFY2(result.pace.largestLatenessS > 0.150,
                     qPrintable(QString::number(result.pace.largestLatenessS)));
            QVERIFY(result.verdict.reasons[1].text.contains(QStringLiteral("fell behind")));
            QVERIFY2(tip.contains(QStringLiteral("fell behind its rate")), qPrintable(tip));
            QVERIFY(tip.contains(QStringLiteral("ring of 8 buffers")));
            // The fills the runner saw came later and later.
            QVERIFY(result.gap.fillLateMs > 0.0);
        } else {
            QCOMPARE(result.pace.largestLatenessS, 0.0);
            QVERIFY(result.verdict.kind != VerdictKind::NotSustained);
            QVERIFY(tip.isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(TestVerdict)
#include "test_verdict.moc"
