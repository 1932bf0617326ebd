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
            return {Outcome::Refused,
                    std::nan(""),
                    QStringLiteral("rate exceeds the device"),
                    false,
                    1.0,
                    {}};
        }
        if (rate > devicePace) {
            return {Outcome::Completed,
                    headroom,
                    {},
                    false,
                    1.0,
                    QStringLiteral("the device fell behind")};
        }
        if (rate > boundary) {
            return {Outcome::Overrun, -0.2, QStringLiteral("Buffer Overrun!"), false, 1.0, {}};
        }
        return {Outcome::Completed, headroom, {}, true, 1.0, {}};
    }
};

/// Long runs on a machine that holds every rate up to `holds` and loses data above it
/// after a second; between `holds` and `sustainedUpTo` (when higher) a run completes but
/// its verdict is not sustained.
struct ConfirmingMachine {
    double holds;
    double completesUpTo = 0.0;
    QList<std::int32_t> rates{};
    TrialOutcome operator()(std::int32_t rate) {
        rates.append(rate);
        if (rate <= holds) {
            return {Outcome::Completed, 0.4, {}, true, 2.0, {}};
        }
        if (rate <= completesUpTo) {
            return {Outcome::Completed, 0.05, {}, false, 2.0, {}};
        }
        return {Outcome::DataLost, 0.3, QStringLiteral("Data lost"), false, 1.0, {}};
    }
};

/// A search that found `maxSamplingRate` at `samples` per buffer.
RateSearch FoundAt(std::int32_t maxSamplingRate, std::int32_t samples) {
    RateSearch search;
    search.maxSamplingRate = maxSamplingRate;
    search.maxBufferRate = static_cast<double>(maxSamplingRate) / samples;
    search.headroomAtMax = 0.25;
    return search;
}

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

    // The confirmation steps down 20% at a time from the search's answer until a run
    // holds, and the lowest rate of the search is its last run.
    void theConfirmationStepsDownUntilOneHolds_data() {
        QTest::addColumn<int>("found");
        QTest::addColumn<double>("holds");
        QTest::addColumn<double>("completesUpTo");
        QTest::addColumn<QList<std::int32_t>>("rates");
        QTest::addColumn<QString>("answer");
        QTest::newRow("holds at once")
            << 50000 << 60000.0 << 0.0 << QList<std::int32_t>{50000} << QStringLiteral("held");
        QTest::newRow("holds two steps down")
            << 50000 << 35000.0 << 0.0 << QList<std::int32_t>{50000, 40000, 32000}
            << QStringLiteral("held");
        QTest::newRow("completes but not sustained")
            << 50000 << 35000.0 << 45000.0 << QList<std::int32_t>{50000, 40000, 32000}
            << QStringLiteral("held");
        QTest::newRow("nothing holds")
            << 250 << 10.0 << 0.0 << QList<std::int32_t>{250, 200, 160, 128, 102, 100}
            << QStringLiteral("no rate held");
        QTest::newRow("the lowest rate holds")
            << 250 << 100.0 << 0.0 << QList<std::int32_t>{250, 200, 160, 128, 102, 100}
            << QStringLiteral("held");
    }
    void theConfirmationStepsDownUntilOneHolds() {
        QFETCH(int, found);
        QFETCH(double, holds);
        QFETCH(double, completesUpTo);
        QFETCH(QList<std::int32_t>, rates);
        QFETCH(QString, answer);
        ConfirmingMachine machine{holds, completesUpTo};
        const Confirmation confirmation =
            ConfirmMaxRate(FoundAt(found, 10), 10, 20.0, std::ref(machine));
        QCOMPARE(machine.rates, rates);
        QCOMPARE(confirmation.runs.size(), rates.size());
        QCOMPARE(confirmation.Answer(), answer);
        QCOMPARE(confirmation.seconds, 20.0);
        QCOMPARE(confirmation.lowestSamplingRate, 100);
        for (const Trial& run : confirmation.runs) {
            QCOMPARE(run.passed, run.samplingRate <= holds);
            QCOMPARE(run.why.isEmpty(), run.passed);
            if (!run.passed) {
                QCOMPARE(run.why, run.samplingRate <= completesUpTo
                                      ? QStringLiteral("not sustained")
                                      : QStringLiteral("data lost: Data lost"));
            }
        }
        if (answer == QLatin1String("held")) {
            QCOMPARE(confirmation.heldSamplingRate, rates.last());
            QCOMPARE(confirmation.heldSeconds, 2.0);
            QCOMPARE(confirmation.heldHeadroom, 0.4);
        } else {
            QCOMPARE(confirmation.heldSamplingRate, 0);
        }
    }

    // Nothing to confirm without an answer, and a stop ends the confirmation.
    void aConfirmationNeedsAnAnswerAndStops() {
        ConfirmingMachine machine{0.0};
        const Confirmation none = ConfirmMaxRate(FoundAt(0, 10), 10, 20.0, std::ref(machine));
        QVERIFY(none.runs.isEmpty());
        QCOMPARE(none.Answer(), QStringLiteral("not confirmed"));

        const Confirmation stopped = ConfirmMaxRate(FoundAt(50000, 10), 10, 20.0, std::ref(machine),
                                                    [&] { return machine.rates.size() >= 2; });
        QCOMPARE(machine.rates.size(), 2);
        QVERIFY(stopped.interrupted);
        QCOMPARE(stopped.Answer(), QStringLiteral("not confirmed"));
        QCOMPARE(machine.rates.size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestRateSearch)
#include "test_rate_search.moc"
