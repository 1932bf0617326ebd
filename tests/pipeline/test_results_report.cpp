// The results report: the run's settings in their three value forms and the twelve rows
// as the model holds them, 33 lines ended by CR LF.
#include "results_report.h"
#include "run_model.h"
#include "test_settings.h"

#include <QLocale>
#include <QTest>

using namespace kestrova;

namespace {

QStringList Lines(const QString& report) {
    QStringList lines = report.split(QStringLiteral("\r\n"));
    // Every line ends with CR LF, the last one too: the split leaves one empty piece.
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        // Only one piece goes, so a blank line at the report's end would stay in the list and fail
        // the comparison.
        lines.removeLast();
    }
    return lines;
}

}  // namespace

class TestResultsReport : public QObject {
    Q_OBJECT

private slots:
    // The default locale belongs to the whole process, and the first test expects C texts whatever
    // the machine's own locale is.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    // Runs after each test function and each data row, after a failed one too, so the German row
    // cannot change what later tests read.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void defaultSettingsBeforeAnyRun() {
        RunModel model;
        const QString report = ResultsReportText(testing::DefaultSettings(), model);
        QVERIFY(report.endsWith(QStringLiteral("Total samples:\t0\tks\r\n")));
        // One heading, 19 settings, a second heading and 12 rows give 1 + 19 + 1 + 12 = 33. Each
        // CR LF holds one line feed, so an equal count of line feeds leaves none standing alone.
        QCOMPARE(report.count(QStringLiteral("\r\n")), 33);
        QCOMPARE(report.count(QLatin1Char('\n')), 33);  // no bare line feeds
        // A space after the tab marks the signed form. Device and SampleOverhead have none, and
        // the switches print True or False. A new model shows 0 in each row, with a second tab
        // before the unit.
        const QStringList expected{
            "Disk Streaming Properties:",
            "Driver:\tZB7710",
            "Device:\t0",
            "SamplingRate:\t 100",
            "SampleNumber:\t 10",
            "bBufferNumber:\t 10",
            "DisableDataAcquisition:\t 0",
            "EnableDataConversion:\t 1",
            "AddCPUOverhead:\t 0",
            "BufferOverhead:\t 0",
            "SampleOverhead:\t0",
            "DisableBufferProcessing:\t 0",
            "DisplayType:\t 0",
            "ShowResultAtRealTime:\t 1",
            "DisableDataDisplay:\t 0",
            "OverlappedWrite:\tTrue",
            "NoWriteCache:\tFalse",
            "WriteThrough:\tTrue",
            "SequentialAccess:\tFalse",
            "DisableDiskStream:\t 0",
            "Disk Streaming Results:",
            "Data conversion time:\t0\tms",
            "Processing time:\t0\tms",
            "Data display time:\t0\tms",
            "Disk write time:\t0\tms",
            "Total time:\t0\tms",
            "Last buffer interval:\t0\tms",
            "Average buffer interval:\t0\tms",
            "Expected buffer interval:\t0\tms",
            "Disk write rate:\t0\tkb/s",
            "Disk sample rate:\t0\tks/s",
            "Total data:\t0\tkb",
            "Total samples:\t0\tks",
        };
        QCOMPARE(Lines(report), expected);
    }

    // The signed form puts a space in the place of the sign and drops the zero before
    // the point; the plain real follows the user's locale and keeps it.
    void valueForms_data() {
        // The values below carry the f suffix because QTest checks each streamed value against its
        // column's type; a double would be rejected.
        QTest::addColumn<float>("bufferOverhead");
        QTest::addColumn<float>("sampleOverhead");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("bufferLine");
        QTest::addColumn<QString>("sampleLine");
        QTest::newRow("halves") << 0.5f << 0.5f << "C"
                                << "BufferOverhead:\t .5"
                                << "SampleOverhead:\t0.5";
        // The signed form rounds to seven significant digits: 1234.5678 gives 1234.568.
        QTest::newRow("seven digits") << 1234.5678f << 12.25f << "C"
                                      << "BufferOverhead:\t 1234.568"
                                      << "SampleOverhead:\t12.25";
        // The minus takes the place of the space and the zero still goes, so -0.25 reads -.25. A
        // whole real such as 3.0 prints without a point.
        QTest::newRow("negative") << -0.25f << 3.0f << "C"
                                  << "BufferOverhead:\t-.25"
                                  << "SampleOverhead:\t3";
        // Only the plain real takes the comma; the signed form keeps its point under the same
        // locale.
        QTest::newRow("German comma") << 2.5f << 0.75f << "de_DE"
                                      << "BufferOverhead:\t 2.5"
                                      << "SampleOverhead:\t0,75";
    }
    void valueForms() {
        QFETCH(float, bufferOverhead);
        QFETCH(float, sampleOverhead);
        QFETCH(QString, locale);
        QFETCH(QString, bufferLine);
        QFETCH(QString, sampleLine);
        // Must come before the report is built, as the plain real is formatted with the default
        // locale of that moment.
        QLocale::setDefault(QLocale(locale));
        AppSettings settings = testing::DefaultSettings();
        settings.BufferOverhead = bufferOverhead;
        settings.SampleOverhead = sampleOverhead;
        // A negative whole number shows that the sign replaces the space here too: " 100" becomes
        // "-3".
        settings.SamplingRate = -3;
        settings.Device = 1;
        settings.NoCache = true;
        RunModel model;
        const QStringList lines = Lines(ResultsReportText(settings, model));
        QCOMPARE(lines[9], bufferLine);
        QCOMPARE(lines[10], sampleLine);
        // These three lines expect the same text in each data row, the German one included.
        QCOMPARE(lines[3], QStringLiteral("SamplingRate:\t-3"));
        QCOMPARE(lines[2], QStringLiteral("Device:\t1"));
        QCOMPARE(lines[16], QStringLiteral("NoWriteCache:\tTrue"));
    }

    // The rows are read as the model holds them now; an empty text leaves two tabs.
    void rowsFollowTheModel() {
        RunModel model;
        model.SetValueText(StatRow::TotalData, QString());
        // The report passes this text on as it is, grouping comma included, and does not format it
        // again.
        model.SetValueText(StatRow::DiskWriteRate, QStringLiteral("1,234.6"));
        model.SetValueText(StatRow::ExpectedBufferInterval, QStringLiteral("n/a"));
        const QStringList lines = Lines(ResultsReportText(testing::DefaultSettings(), model));
        // An empty value must not drop its line, or the indexes below would point at other rows.
        QCOMPARE(lines.size(), 33);
        QCOMPARE(lines[28], QStringLiteral("Expected buffer interval:\tn/a\tms"));
        QCOMPARE(lines[29], QStringLiteral("Disk write rate:\t1,234.6\tkb/s"));
        QCOMPARE(lines[31], QStringLiteral("Total data:\t\tkb"));
    }
};

QTEST_MAIN(TestResultsReport)
#include "test_results_report.moc"
