// The stall model: the tail fitted to synthetic stalls whose law is known, the ring it
// advises against a tail given exactly, and the replay of a saved gap series.
#include "gap_series.h"
#include "hold_report.h"
#include "runner_options.h"
#include "stall_model.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <random>

using namespace kestrova::runner;

Q_DECLARE_METATYPE(std::vector<double>)

namespace {

constexpr double kHour = 3600.0;

// Excesses of a generalised Pareto law (shape 0: exponential), by the inverse of its
// distribution, from a fixed seed.
std::vector<double> ParetoSample(double shape, double scale, int n, unsigned seed) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::vector<double> sample;
    for (int i = 0; i < n; ++i) {
        const double u = 1.0 - uniform(random);  // (0, 1]
        sample.push_back(shape == 0.0 ? -scale * std::log(u)
                                      : scale / shape * (std::pow(u, -shape) - 1.0));
    }
    return sample;
}

// The stall a ring must absorb when stalls above `base` come `rate` times a second with
// generalised Pareto excesses: the true answer the fit is held to.
double TrueStallUs(double base, double rate, double shape, double scale, double hold, double risk) {
    const double p = -std::log1p(-risk) / hold / rate;
    return base + (shape == 0.0 ? -scale * std::log(p) : scale / shape * (std::pow(p, -shape) - 1));
}

StallTail ExactTail(double thresholdUs, double perSecond, double shape, double scaleUs) {
    StallTail tail;
    tail.fitted = true;
    tail.watchedS = 1000.0;
    tail.excesses = static_cast<std::int64_t>(perSecond * tail.watchedS);
    tail.stalls = tail.excesses;
    tail.thresholdUs = thresholdUs;
    tail.shape = shape;
    tail.scaleUs = scaleUs;
    return tail;
}

}  // namespace

class TestStallModel : public QObject {
    Q_OBJECT

private slots:
    void momentsRecoverTheLaw_data() {
        QTest::addColumn<double>("shape");
        QTest::addColumn<double>("scale");
        QTest::newRow("exponential") << 0.0 << 2000.0;
        QTest::newRow("heavy, 0.3") << 0.3 << 1000.0;
        QTest::newRow("bounded, -0.5") << -0.5 << 3000.0;
    }
    void momentsRecoverTheLaw() {
        QFETCH(double, shape);
        QFETCH(double, scale);
        const ParetoMoments fit = FitParetoMoments(ParetoSample(shape, scale, 5000, 7));
        QVERIFY(fit.ok);
        // 5,000 excesses: the shape to within about three standard errors, the scale to 10%.
        QVERIFY2(std::abs(fit.shape - shape) < 0.08, qPrintable(QString::number(fit.shape)));
        QVERIFY2(std::abs(fit.scale / scale - 1.0) < 0.10, qPrintable(QString::number(fit.scale)));
    }

    void momentsNeedSpread() {
        QVERIFY(!FitParetoMoments({}).ok);
        QVERIFY(!FitParetoMoments({5.0}).ok);
        QVERIFY(!FitParetoMoments({5.0, 5.0, 5.0}).ok);
    }

    // The whole path from stalls to the ring: a long synthetic watch (20,000 stalls in an
    // hour) whose tail is known; the stall the advised ring absorbs against the true one.
    void tailAndAdviceOnSyntheticStalls_data() {
        QTest::addColumn<double>("shape");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("hold");
        QTest::newRow("exponential 2 ms, 8 h") << 0.0 << 2000.0 << 8 * kHour;
        QTest::newRow("exponential 0.5 ms, 10 min") << 0.0 << 500.0 << 600.0;
        QTest::newRow("heavy 0.2, 1 ms, 8 h") << 0.2 << 1000.0 << 8 * kHour;
        QTest::newRow("heavy 0.4, 0.3 ms, 1 h") << 0.4 << 300.0 << kHour;
    }
    void tailAndAdviceOnSyntheticStalls() {
        QFETCH(double, shape);
        QFETCH(double, scale);
        QFETCH(double, hold);
        const double base = 300.0;  // every stall is longer than the floor
        const double watched = kHour;
        std::vector<double> peaks = ParetoSample(shape, scale, 20000, 11);
        for (double& p : peaks) {
            p += base;
        }
        const StallTail tail = FitStallTail(peaks, watched);
        QVERIFY2(tail.fitted, qPrintable(tail.why));
        QCOMPARE(tail.stalls, 20000);
        QVERIFY(tail.excesses >= 1990 && tail.excesses <= 2000);
        QVERIFY2(std::abs(tail.shape - shape) < 0.08, qPrintable(QString::number(tail.shape)));

        const double truth = TrueStallUs(base, 20000 / watched, shape, scale, hold, 0.01);
        const double fitted = StallToAbsorbUs(tail, hold, 0.01);
        // Far beyond what was seen: about two standard errors of the extrapolation.
        QVERIFY2(fitted > truth * 0.7 && fitted < truth * 1.45,
                 qPrintable(QStringLiteral("%1 against %2").arg(fitted).arg(truth)));

        const RingAdvice advice = AdviseRing(tail, 1'000'000, 1000, hold, 0.01);
        QVERIFY(advice.found);
        QVERIFY(!advice.largerSamples);
        QVERIFY(advice.risk.lossChance <= 0.01);
        QVERIFY(RiskOf(tail, 1000.0, advice.bufferNumber - 1, hold).lossChance > 0.01);
        QCOMPARE(advice.memoryBytes, std::int64_t{advice.bufferNumber} * 1000 * 2);
    }

    // A bounded law (uniform stalls up to 5.3 ms): the shape fitted is negative and is taken
    // as 0, so the ring advised is longer than the longest stall, never shorter.
    void boundedStallsAreNotTakenAsBounded() {
        std::mt19937_64 random(3);
        std::uniform_real_distribution<double> uniform(300.0, 5300.0);
        std::vector<double> peaks;
        for (int i = 0; i < 3000; ++i) {
            peaks.push_back(uniform(random));
        }
        const StallTail tail = FitStallTail(peaks, 60.0);
        QVERIFY(tail.fitted);
        QVERIFY(tail.shapeFitted < -0.5);
        QCOMPARE(tail.shape, 0.0);
        const RingAdvice advice = AdviseRing(tail, 1'000'000, 1000, 8 * kHour, 0.01);
        QVERIFY(advice.found);
        QVERIFY(advice.risk.absorbsUs > 5300.0);
    }

    void tooFewStallsFitNothing() {
        const StallTail tail = FitStallTail({150.0, 900.0, 1200.0, 3000.0}, 60.0);
        QVERIFY(!tail.fitted);
        QCOMPARE(tail.stalls, 3);  // the one under the floor is jitter
        QVERIFY(tail.why.contains(QStringLiteral("too few")));
        QVERIFY(!AdviseRing(tail, 1'000'000, 1000, kHour, 0.01).found);
    }

    // Against a tail given exactly: the advice is the smallest ring whose risk is within the
    // target, a larger buffer where no ring of the current one is enough, or none.
    void adviceAgainstAnExactTail_data() {
        QTest::addColumn<double>("scaleUs");
        QTest::addColumn<int>("sampleNumber");
        QTest::addColumn<bool>("found");
        QTest::addColumn<bool>("largerSamples");
        QTest::newRow("a ring of the buffer") << 2000.0 << 1000 << true << false;
        QTest::newRow("short buffers, long ring") << 2000.0 << 10 << true << false;
        QTest::newRow("a longer buffer") << 2.0e6 << 1000 << true << true;
        QTest::newRow("beyond the device") << 2.0e7 << 1000 << false << false;
    }
    void adviceAgainstAnExactTail() {
        QFETCH(double, scaleUs);
        QFETCH(int, sampleNumber);
        QFETCH(bool, found);
        QFETCH(bool, largerSamples);
        const StallTail tail = ExactTail(1000.0, 10.0, 0.0, scaleUs);
        const double hold = 8 * kHour;
        const double stall = 1000.0 + scaleUs * std::log(10.0 * hold / -std::log1p(-0.01));
        QCOMPARE(StallToAbsorbUs(tail, hold, 0.01), stall);
        const RingAdvice advice = AdviseRing(tail, 1'000'000, sampleNumber, hold, 0.01);
        QCOMPARE(advice.found, found);
        if (!found) {
            return;
        }
        QCOMPARE(advice.largerSamples, largerSamples);
        const double period = advice.sampleNumber;  // µs at 1 MS/s
        QCOMPARE(advice.bufferNumber,
                 static_cast<int>(std::max(2.0, std::ceil(stall / period) + 1.0)));
        QVERIFY(advice.bufferNumber <= kMaxBufferNumber);
        QVERIFY(std::int64_t{advice.bufferNumber} * advice.sampleNumber <= kMaxRingSamples);
        QVERIFY(advice.risk.lossChance <= 0.01 + 1e-12);
        if (largerSamples) {
            // One sample fewer per buffer and no ring the device holds is enough.
            const std::int64_t fewer = advice.sampleNumber - 1;
            const std::int64_t most =
                std::min<std::int64_t>(kMaxBufferNumber, kMaxRingSamples / fewer);
            QVERIFY(static_cast<double>(most - 1) * static_cast<double>(fewer) < stall);
        }
    }

    void riskIsOneOverTheRate() {
        const StallTail tail = ExactTail(1000.0, 10.0, 0.0, 2000.0);
        const RingRisk risk = RiskOf(tail, 1000.0, 10, kHour);
        QCOMPARE(risk.absorbsUs, 9000.0);
        const double rate = 10.0 * std::exp(-8000.0 / 2000.0);
        QCOMPARE(risk.lossesPerSecond, rate);
        QCOMPARE(risk.expectedSecondsToLoss, 1.0 / rate);
        QCOMPARE(risk.lossChance, 1.0 - std::exp(-rate * kHour));
    }

    // Lateness: the backlog grows by what an interval exceeds the period, drains by what
    // it falls short, never below on time; a stall ends back within the floor.
    void latenessAndStalls() {
        const std::vector<double> intervals{1000, 1000, 4000, 100, 100, 1000, 1000,
                                            2500, 1000, 900,  900, 900, 1000, 1400};
        const std::vector<double> lateness = LatenessUs(intervals, 1000.0);
        const std::vector<double> expected{0,    0,    3000, 2100, 1200, 1200, 1200,
                                           2700, 2700, 2600, 2500, 2400, 2400, 2800};
        QCOMPARE(lateness, expected);
        QCOMPARE(StallPeaksUs(LatenessUs({1000, 3000, 0, 0, 1000, 1300, 800, 1000, 1500}, 1000.0)),
                 (std::vector<double>{2000, 300, 600}));  // the last still under way
    }

    // The saved series: 10 s at 1 ms; 40 short stalls in the first 4 s, then stalls of
    // 2.5 ms at 5 s, 12 ms at 6 s and 40 ms at 9 s.
    void replayOfASavedSeries_data() {
        QTest::addColumn<int>("buffers");
        QTest::addColumn<int>("losses");
        QTest::addColumn<double>("firstAt");
        QTest::newRow("2") << 2 << 3 << 5.0;
        QTest::newRow("3") << 3 << 3 << 5.0;
        QTest::newRow("10") << 10 << 2 << 6.0;
        QTest::newRow("13") << 13 << 1 << 9.0;
        QTest::newRow("41") << 41 << 0 << 0.0;
    }
    void replayOfASavedSeries() {
        QFETCH(int, buffers);
        QFETCH(int, losses);
        QFETCH(double, firstAt);
        GapSeries series;
        QCOMPARE(LoadGapSeries(QStringLiteral(KESTROVA_GAPS_DIR "/small.gaps"), series), QString());
        QCOMPARE(series.periodUs, 1000.0);
        QCOMPARE(series.intervalsUs.size(), std::size_t{10000});
        QCOMPARE(series.machine, QStringLiteral("test machine, 2 cores"));
        const std::vector<double> lateness = LatenessUs(series.intervalsUs, series.periodUs);
        const std::size_t from = 4500;  // 4.5 s: after the short stalls
        const ReplayOutcome outcome =
            ReplayRing(series.intervalsUs, lateness, series.periodUs, buffers, from);
        QCOMPARE(outcome.losses, losses);
        QVERIFY(std::abs(outcome.spanS - 5.5) < 0.01);
        // Times count from where the replay starts; a late pass comes its stall late.
        const double expectedFirst = losses > 0 ? firstAt - 4.5 : outcome.spanS;
        QVERIFY2(std::abs(outcome.firstLossS - expectedFirst) < 0.05,
                 qPrintable(QString::number(outcome.firstLossS)));
    }

    void savedSeriesReadsBack() {
        QTemporaryDir dir;
        GapSeries series;
        series.periodUs = 333.0;
        series.sampleNumber = 333;
        series.samplingRate = 1'000'000;
        series.bufferNumber = 50;
        series.machine = QStringLiteral("a machine");
        series.date = QStringLiteral("2026-12-14T00:00:00Z");
        series.outcome = QStringLiteral("data lost");
        series.intervalsUs = {333.5, 12000.25, 1.0};
        const QString file = dir.filePath(QStringLiteral("s.gaps"));
        QCOMPARE(SaveGapSeries(series, file), QString());
        GapSeries read;
        QCOMPARE(LoadGapSeries(file, read), QString());
        QCOMPARE(read.intervalsUs, series.intervalsUs);
        QCOMPARE(read.periodUs, 333.0);
        QCOMPARE(read.bufferNumber, 50);
        QCOMPARE(read.outcome, QStringLiteral("data lost"));
    }

    void badSeriesAreNamed_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("not a series") << QByteArray("1000\n") << QStringLiteral("line 1");
        QTest::newRow("bad interval")
            << QByteArray("# kestrova gap series 1\n# periodUs 1000\n1000\n-5\n")
            << QStringLiteral("line 4: \"-5\"");
        QTest::newRow("no period")
            << QByteArray("# kestrova gap series 1\n1000\n") << QStringLiteral("periodUs");
        QTest::newRow("no intervals") << QByteArray("# kestrova gap series 1\n# periodUs 10\n")
                                      << QStringLiteral("no intervals");
        QTest::newRow("empty") << QByteArray() << QStringLiteral("empty");
    }
    void badSeriesAreNamed() {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("bad.gaps"));
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        GapSeries series;
        series.periodUs = 7.0;
        const QString reason = LoadGapSeries(name, series);
        QVERIFY2(reason.contains(error) && reason.contains(name), qPrintable(reason));
        QCOMPARE(series.periodUs, 7.0);  // untouched
        QVERIFY(LoadGapSeries(dir.filePath(QStringLiteral("none.gaps")), series)
                    .startsWith(QStringLiteral("cannot read")));
    }

    // The halves of a watch: stalls above the threshold in each, and whether they differ
    // by more than chance.
    void halvesOfAWatch() {
        // Three stalls of 3 ms in the first half, one in the second, one of 1 ms.
        std::vector<double> intervals;
        for (const double stall : {3000.0, 3000.0, 3000.0, 0.0, 3000.0, 1000.0}) {
            intervals.push_back(1000.0 + stall);
            intervals.insert(intervals.end(), 20, 800.0);  // worked off
        }
        HoldReport report;
        CountHalves(report, LatenessUs(intervals, 1000.0), 2000.0);
        QCOMPARE(report.firstHalf, 3);
        QCOMPARE(report.secondHalf, 1);
        QVERIFY(!Unsteady(3, 1));
        QVERIFY(!Unsteady(205, 232));
        QVERIFY(Unsteady(1358, 892));
        QVERIFY(Unsteady(126, 1));
        QVERIFY(!Unsteady(0, 0));
    }

    void poissonInterval() {
        // Zero events: the upper bound is -ln(0.05) exactly; many events: near the
        // normal form.
        const PoissonInterval none = PoissonMeanInterval(0, 0.90);
        QCOMPARE(none.low, 0.0);
        QVERIFY(std::abs(none.high - 2.9957) < 1e-3);
        const PoissonInterval ten = PoissonMeanInterval(10, 0.90);
        QVERIFY(std::abs(ten.low - 5.426) < 0.02);   // tables: 5.4254
        QVERIFY(std::abs(ten.high - 17.00) < 0.05);  // tables: 16.962
    }

    void durations_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("seconds");
        QTest::newRow("plain") << QStringLiteral("90") << 90.0;
        QTest::newRow("s") << QStringLiteral("1.5s") << 1.5;
        QTest::newRow("min") << QStringLiteral("30min") << 1800.0;
        QTest::newRow("m") << QStringLiteral("2m") << 120.0;
        QTest::newRow("h") << QStringLiteral("8h") << 28800.0;
        QTest::newRow("d") << QStringLiteral("2d") << 172800.0;
        QTest::newRow("zero") << QStringLiteral("0h") << 0.0;
        QTest::newRow("negative") << QStringLiteral("-1h") << 0.0;
        QTest::newRow("unit only") << QStringLiteral("h") << 0.0;
        QTest::newRow("unknown unit") << QStringLiteral("3w") << 0.0;
    }
    void durations() {
        QFETCH(QString, text);
        QFETCH(double, seconds);
        QCOMPARE(ReadDuration(text), seconds);
    }
};

QTEST_GUILESS_MAIN(TestStallModel)
#include "test_stall_model.moc"
