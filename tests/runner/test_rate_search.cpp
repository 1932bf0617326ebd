#include "rate_search.h"

#include <QTest>

#include <cmath>

using namespace kestrova::runner;

namespace {

/// A machine that sustains every sampling rate up to `boundary` with the headroom given,
/// and overruns above; a device that refuses above `deviceMax` and completes, but falls
/// behind its own rate, above `devicePace`.
struct ScriptedMachine {
    double boundary;
    double deviceMax = 1e12;
    double headroom = 0.5;
    double devicePace = 1e12;
    int trials = 0;
    TrialOutcome operator()(std::int32_t rate) {
        ++trials;
        if (rate > deviceMax) {
            return {Outcome::Refused, std::nan(""), QStringLiteral("rate exceeds the device"), {}};
        }
        if (rate > devicePace) {
            return {Outcome::Completed, headroom, {}, QStringLiteral("the device fell behind")};
        }
        if (rate > boundary) {
            return {Outcome::Overrun, -0.2, QStringLiteral("Buffer Overrun!"), {}};
        }
        return {Outcome::Completed, headroom, {}, {}};
    }
};

}  // namespace

class TestRateSearch : public QObject {
    Q_OBJECT

private slots:
    void findsTheBoundaryWithinTwoPercent_data() {
        QTest::addColumn<int>("samples");
        QTest::addColumn<double>("boundary");  // samples per second
        QTest::newRow("10 samples, 123,456 S/s") << 10 << 123456.0;
        QTest::newRow("1,000 samples, 777,000 S/s") << 1000 << 777000.0;
        QTest::newRow("100 samples, just above the floor") << 100 << 1050.0;
        QTest::newRow("10 samples, near the top") << 10 << 950000.0;
    }
    void findsTheBoundaryWithinTwoPercent() {
        QFETCH(int, samples);
        QFETCH(double, boundary);
        ScriptedMachine machine{boundary};
        const RateSearch search = FindMaxRate(samples, 0.2, std::ref(machine));
        QVERIFY2(machine.trials <= 12, qPrintable(QString::number(machine.trials)));
        QCOMPARE(search.trials.size(), machine.trials);
        QVERIFY(search.maxSamplingRate <= boundary);
        QVERIFY2(search.maxSamplingRate >= boundary / 1.02,
                 qPrintable(QString::number(search.maxSamplingRate)));
        QCOMPARE(search.Boundary(), QStringLiteral("bounded by this machine"));
        for (const Trial& trial : search.trials) {
            QCOMPARE(trial.passed, trial.samplingRate <= boundary);
            QCOMPARE(trial.why.isEmpty(), trial.passed);
        }
    }

    // Too little headroom fails a trial that completed, and says why.
    void headroomBelowTheAskFails() {
        ScriptedMachine machine{1e9, 1e12, 0.1};
        const RateSearch search = FindMaxRate(10, 0.2, std::ref(machine));
        QCOMPARE(search.maxSamplingRate, 0);
        QCOMPARE(search.Boundary(), QStringLiteral("nothing sustained"));
        QVERIFY(search.trials.last().why.contains(QStringLiteral("headroom")));
        QCOMPARE(search.trials.last().bufferRate, kMinBufferRate);
    }

    // A trial that completed with its simulated device behind its rate is no sustained
    // rate: the search closes below the rate the device can keep, and says why.
    void aDeviceBehindItsRateFails() {
        ScriptedMachine machine{1e9, 1e12, 0.5, 200000.0};
        const RateSearch search = FindMaxRate(100, 0.2, std::ref(machine));
        QVERIFY(search.maxSamplingRate <= 200000);
        QVERIFY(search.maxSamplingRate >= 200000 / 1.02);
        bool said = false;
        for (const Trial& trial : search.trials) {
            QCOMPARE(trial.passed, trial.samplingRate <= 200000);
            said = said || trial.why == QStringLiteral("the device fell behind");
        }
        QVERIFY(said);
    }

    // Refused rates bound the search: it closes on the device's maximum, not on the
    // first refusal (at 10,000 samples per buffer the first probe is already refused).
    void theDeviceBoundsTheSearch_data() {
        QTest::addColumn<int>("samples");
        QTest::addColumn<double>("deviceMax");
        QTest::addColumn<double>("machine");
        QTest::addColumn<QString>("boundary");
        QTest::newRow("10,000 samples, device 1 MS/s")
            << 10000 << 1e6 << 1e12 << QStringLiteral("bounded by the device");
        QTest::newRow("10 samples, device 50 kS/s")
            << 10 << 50000.0 << 1e12 << QStringLiteral("bounded by the device");
        QTest::newRow("machine below the device")
            << 10000 << 1e6 << 400000.0 << QStringLiteral("bounded by this machine");
    }
    void theDeviceBoundsTheSearch() {
        QFETCH(int, samples);
        QFETCH(double, deviceMax);
        QFETCH(double, machine);
        QFETCH(QString, boundary);
        ScriptedMachine scripted{machine, deviceMax};
        const RateSearch search = FindMaxRate(samples, 0.2, std::ref(scripted));
        QCOMPARE(search.Boundary(), boundary);
        const double limit = std::min(machine, deviceMax);
        QVERIFY(search.maxSamplingRate <= limit);
        QVERIFY2(search.maxSamplingRate >= limit / 1.02,
                 qPrintable(QString::number(search.maxSamplingRate)));
        QVERIFY(scripted.trials <= 12);
    }

    void aStopEndsTheSearchBeforeTheNextTrial() {
        ScriptedMachine machine{1e5};
        const RateSearch search =
            FindMaxRate(10, 0.2, std::ref(machine), [&] { return machine.trials >= 2; });
        QCOMPARE(machine.trials, 2);
        QVERIFY(search.interrupted);
    }
};

QTEST_GUILESS_MAIN(TestRateSearch)
#include "test_rate_search.moc"
