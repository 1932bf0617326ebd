// The texts the histograms hand out by dragging: a histogram's export under its window's
// first-column name, and the buffer-interval listing built from the run's record.
#include "c_histogram.h"
#include "histogram_export.h"
#include "interval_listing.h"
#include "interval_record.h"

#include <QTest>

using namespace kestrova;

namespace {

/// Remembers what the builder reported, for the progress window's part.
struct ProgressLog : IntervalListingProgress {
    void SetStatus(const QString& text) override { statuses << text; }
    void SetRange(float minimum, float maximum) override {
        rangeMin = minimum;
        rangeMax = maximum;
    }
    void SetValue(float value) override { lastValue = value; }
    QStringList statuses;
    float rangeMin = -1.0f;
    float rangeMax = -1.0f;
    float lastValue = -1.0f;
};

QString Listing(const IntervalRecord& record, ProgressLog* log = nullptr) {
    ProgressLog local;
    QString text = QStringLiteral("old text");
    BuildIntervalListing(record.Entries(), text, log != nullptr ? *log : local);
    return text;
}

}  // namespace

class TestHistogramTexts : public QObject {
    Q_OBJECT

private slots:
    void diskWriteExportMatchesTheExample() {
        CHistogram histogram;
        histogram.SetNumberOfBins(100);
        for (int ms : {2, 2, 5}) {
            histogram.NewData(ms);
        }
        QString expected = QStringLiteral("DiskWriteTime\tFrequency\r\n");
        for (int i = 0; i <= 100; ++i) {
            const int count = i == 2 ? 2 : (i == 5 ? 1 : 0);
            expected += QStringLiteral(" %1\t %2\r\n").arg(i).arg(count);
        }
        QCOMPARE(HistogramExportText(QStringLiteral("DiskWriteTime"), &histogram), expected);
    }

    // The longest histograms end their text at 1023 ms: the collecting bin counts the
    // longer times but never appears.
    void longHistogramExportsItsFirst1024Bins() {
        CHistogram histogram;
        histogram.SetNumberOfBins(1024);
        QString empty = HistogramExportText(QStringLiteral("BufferIntervalTime"), &histogram);
        const QStringList lines = empty.split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 1 + 1024 + 1);  // header, rows, nothing after the last CR LF
        QCOMPARE(lines.first(), QStringLiteral("BufferIntervalTime\tFrequency"));
        QCOMPARE(lines[1024], QStringLiteral(" 1023\t 0"));
        QVERIFY(lines.last().isEmpty());
        for (int i = 1; i <= 1024; ++i) {
            QVERIFY(lines[i].endsWith(QStringLiteral("\t 0")));
        }

        histogram.NewData(1024);
        histogram.NewData(5000);
        QCOMPARE(histogram.TotalCount(), 2);
        QCOMPARE(HistogramExportText(QStringLiteral("BufferIntervalTime"), &histogram), empty);
    }

    void beforeTheFirstStartOnlyTheNameIsDragged() {
        QCOMPARE(HistogramExportText(QStringLiteral("TotalProcessingTime"), nullptr),
                 QStringLiteral("TotalProcessingTime"));
    }

    void emptyRecordGivesTheThreeLineListing() {
        IntervalRecord record;
        ProgressLog log;
        QCOMPARE(Listing(record, &log), QStringLiteral("bin:\r\n 0\r\nBuffer Intervals:\r\n"));
        // The scan stops at index 0: the progress range is empty.
        QCOMPARE(log.rangeMin, 0.0f);
        QCOMPARE(log.rangeMax, 0.0f);
        QCOMPARE(log.statuses,
                 (QStringList{"Find bin range ...", "create bin ...", "create data ..."}));
    }

    // The zero that ends the record lowers the smallest entry to 0, so the bins start
    // there rather than at 12 (12.5 rounds to 12, ties to even).
    void recordedIntervalsAndTheirBins() {
        IntervalRecord record;
        record.Record(12.5);
        record.Record(14.0);
        QString expected = QStringLiteral("bin:\r\n");
        for (int b = 0; b <= 14; ++b) {
            expected += QStringLiteral(" %1\r\n").arg(b);
        }
        expected += QStringLiteral("Buffer Intervals:\r\n 12.5\r\n 14\r\n");
        QCOMPARE(Listing(record), expected);
    }

    // A full record has no ending zero: the scan runs through entry 4095 and the data
    // lines include entry 4096, which the scan never saw.
    void fullRecordListsAll4097Entries() {
        IntervalRecord record;
        for (std::size_t i = 0; i < IntervalRecord::kSize + 10; ++i) {
            record.Record(0.25 + static_cast<double>(i % 3));
        }
        QCOMPARE(record.Count(), IntervalRecord::kSize);
        record.MutableEntries()[4096] = 7.75f;
        ProgressLog log;
        const QStringList lines = Listing(record, &log).split(QStringLiteral("\r\n"));
        QCOMPARE(log.rangeMax, 4096.0f);
        QCOMPARE(log.lastValue, 4096.0f);
        // Bins 0 (0.25 rounds to 0) to 2 (2.25), the data title, 4097 intervals.
        QCOMPARE(lines.mid(0, 5), (QStringList{"bin:", " 0", " 1", " 2", "Buffer Intervals:"}));
        QCOMPARE(lines.size(), 5 + 4097 + 1);
        QCOMPARE(lines[5], QStringLiteral(" .25"));
        QCOMPARE(lines[5 + 4096], QStringLiteral(" 7.75"));
    }

    void clearEmptiesTheRecord() {
        IntervalRecord record;
        record.Record(3.0);
        record.Clear();
        QCOMPARE(record.Count(), std::size_t{0});
        QCOMPARE(record.Entries()[0], 0.0f);
        record.Record(4.0);
        QCOMPARE(record.Entries()[0], 4.0f);
    }
};

QTEST_MAIN(TestHistogramTexts)
#include "test_histogram_texts.moc"
