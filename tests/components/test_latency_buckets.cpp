// Percentiles of times in constant memory: a run of hours must give the same answer as a
// sorted list of every time would, within the stated width of a bucket.
#include "perf_counter.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

using kestrova::LatencyBuckets;

namespace {

// The nearest-rank percentile of a sorted list: what the buckets approximate.
double Exact(const std::vector<std::int64_t>& sorted, double fraction) {
    const auto rank = std::max<std::size_t>(
        1, static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(sorted.size()))));
    return static_cast<double>(sorted[rank - 1]);
}

}  // namespace

class TestLatencyBuckets : public QObject {
    Q_OBJECT

private slots:
    // Every time falls into the bucket whose range holds it, and the buckets tile the
    // times without gaps: a wrong shift would put a time into a neighbour's range.
    void bucketsTileTheTimes() {
        int previous = -1;
        for (std::int64_t nanos : {0LL, 1LL, 63LL, 64LL, 65LL, 127LL, 128LL, 129LL, 1000LL, 4095LL,
                                   4096LL, 55'555LL, 1'000'000LL, 123'456'789LL, (1LL << 40) - 1}) {
            const int bucket = LatencyBuckets::BucketOf(nanos);
            QVERIFY(bucket >= previous);
            previous = bucket;
            QVERIFY2(LatencyBuckets::BucketLowest(bucket) <= nanos &&
                         nanos < LatencyBuckets::BucketLowest(bucket) +
                                     LatencyBuckets::BucketWidth(bucket),
                     qPrintable(QString::number(nanos)));
            // No wider than 1/64 of the times it holds.
            QVERIFY(LatencyBuckets::BucketWidth(bucket) * 64 <=
                    std::max<std::int64_t>(64, LatencyBuckets::BucketLowest(bucket)));
        }
        for (int bucket = 0; bucket + 1 < LatencyBuckets::kBucketCount; ++bucket) {
            QCOMPARE(LatencyBuckets::BucketLowest(bucket) + LatencyBuckets::BucketWidth(bucket),
                     LatencyBuckets::BucketLowest(bucket + 1));
        }
        QCOMPARE(LatencyBuckets::BucketOf(-5), 0);
        QCOMPARE(LatencyBuckets::BucketOf(1LL << 40), LatencyBuckets::kBucketCount - 1);
        QCOMPARE(LatencyBuckets::BucketOf(1LL << 62), LatencyBuckets::kBucketCount - 1);
    }

    // Against the sorted list, for shapes that a machine's wake-ups and a disk's writes
    // take: a tight peak, a long tail, a few huge stalls.
    void percentilesMatchTheSortedTimes_data() {
        QTest::addColumn<int>("shape");
        QTest::newRow("uniform 1 us to 1 ms") << 0;
        QTest::newRow("log-normal tail") << 1;
        QTest::newRow("tight peak with stalls") << 2;
    }
    void percentilesMatchTheSortedTimes() {
        QFETCH(int, shape);
        std::mt19937_64 random(42 + shape);
        std::vector<std::int64_t> times;
        LatencyBuckets buckets;
        for (int i = 0; i < 100'000; ++i) {
            std::int64_t nanos = 0;
            if (shape == 0) {
                nanos = std::uniform_int_distribution<std::int64_t>(1'000, 1'000'000)(random);
            } else if (shape == 1) {
                nanos = static_cast<std::int64_t>(
                    std::lognormal_distribution<double>(11.0, 1.5)(random));
            } else {
                nanos = i % 997 == 0 ? 25'000'000 + i : 52'000 + i % 300;
            }
            times.push_back(nanos);
            buckets.Add(nanos);
        }
        std::sort(times.begin(), times.end());
        QCOMPARE(buckets.Count(), 100'000);
        QCOMPARE(buckets.MaxNanos(), times.back());
        for (double fraction : {0.5, 0.9, 0.99, 0.999, 1.0}) {
            const double exact = Exact(times, fraction);
            const double got = buckets.PercentileNanos(fraction);
            QVERIFY2(
                std::abs(got - exact) <= exact / 128.0 + 1.0,
                qPrintable(
                    QStringLiteral("p%1: %2 against %3").arg(fraction * 100).arg(got).arg(exact)));
            QVERIFY(got <= static_cast<double>(times.back()));
        }
        QCOMPARE(buckets.PercentileNanos(1.0), static_cast<double>(times.back()));
    }

    // Below 64 ns every time has a bucket of its own; nothing counted answers 0; a reset
    // forgets everything.
    void smallTimesAreExactAndResetForgets() {
        LatencyBuckets buckets;
        QCOMPARE(buckets.PercentileNanos(0.99), 0.0);
        for (std::int64_t nanos : {5, 7, 7, 9, 40}) {
            buckets.Add(nanos);
        }
        QCOMPARE(buckets.PercentileNanos(0.5), 7.0);
        QCOMPARE(buckets.PercentileNanos(0.8), 9.0);
        QCOMPARE(buckets.SumNanos(), 68);
        buckets.Reset();
        QCOMPARE(buckets.Count(), 0);
        QCOMPARE(buckets.MaxNanos(), 0);
        QCOMPARE(buckets.PercentileNanos(0.5), 0.0);
    }

    // One thread adds while another reads, as the writer thread and the window do: no
    // add is lost and the largest time is the largest added.
    void oneThreadAddsWhileAnotherReads() {
        LatencyBuckets buckets;
        std::thread adder([&buckets] {
            for (int i = 1; i <= 200'000; ++i) {
                buckets.Add(i);
            }
        });
        double last = 0.0;
        while (buckets.Count() < 200'000) {
            const double p99 = buckets.PercentileNanos(0.99);
            QVERIFY(p99 >= 0.0 && p99 <= 200'000.0);
            last = p99;
        }
        adder.join();
        Q_UNUSED(last);
        QCOMPARE(buckets.Count(), 200'000);
        QCOMPARE(buckets.MaxNanos(), 200'000);
        QVERIFY(std::abs(buckets.PercentileNanos(0.5) - 100'000.0) <= 100'000.0 / 128.0);
    }
};

QTEST_GUILESS_MAIN(TestLatencyBuckets)
#include "test_latency_buckets.moc"
