// --compare on saved documents (tests/runner/documents, written by kestrova-run --json):
// what it refuses, the rows it sets side by side and the picture's layout.
#include "compare_report.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace kestrova::runner;

namespace {

// The directory macro has to be a string literal, as it is joined with "/%1" at compile time; the
// name then replaces %1.
QString Document(const char* name) {
    return QStringLiteral(KESTROVA_DOCUMENTS_DIR "/%1").arg(QLatin1String(name));
}

// A document that fails to load only logs a warning and its run is still appended, so positions
// keep matching the names. The checks in the calling test then have to catch the failure.
QList<SavedRun> Read(std::initializer_list<const char*> names) {
    QList<SavedRun> runs;
    for (const char* name : names) {
        SavedRun run;
        const QString error = ReadSavedRun(Document(name), run);
        if (!error.isEmpty()) {
            qWarning("%s", qPrintable(error));
        }
        runs.append(run);
    }
    return runs;
}

// The pointer leads into the caller's list, so it holds only while that list lives unchanged.
// Names are matched whole and without the unit, which only the text output adds: "Total samples",
// not "Total samples (ks)".
const CompareRow* Find(const QList<CompareRow>& rows, const QString& name) {
    for (const CompareRow& row : rows) {
        if (row.name == name) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace

class TestCompare : public QObject {
    Q_OBJECT

private slots:
    void refusesWhatItCannotCompare_data() {
        // Holds the full path, not the bare name, because the error is expected to begin with it.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("says");
        QTest::newRow("saved before the format version")
            << Document("version-1.json") << QStringLiteral("no format version");
        // The message has to name both versions, the one found and the one accepted.
        QTest::newRow("another format version")
            << Document("version-3.json")
            << QStringLiteral("format version 3; this kestrova-run compares format version 2");
        QTest::newRow("not a run")
            << Document("preflight.json") << QStringLiteral("a preflight document, not a run");
        QTest::newRow("no such file")
            << Document("no-such.json") << QStringLiteral("cannot read it");
        // This test's own source serves as a file that can be read but is not JSON, which
        // separates this case from the missing file above.
        QTest::newRow("not JSON") << QStringLiteral(KESTROVA_DOCUMENTS_DIR "/../test_compare.cpp")
                                  << QStringLiteral("not a JSON document");
    }
    void refusesWhatItCannotCompare() {
        QFETCH(QString, file);
        QFETCH(QString, says);
        SavedRun run;
        const QString error = ReadSavedRun(file, run);
        // With several files on one command line, the path in front tells which one was refused.
        QVERIFY2(error.startsWith(file + QLatin1Char(':')), qPrintable(error));
        QVERIFY2(error.contains(says), qPrintable(error));
        QVERIFY(!error.contains(QLatin1Char('\n')));
        // A refused file must leave the run empty, so that no half-read document reaches a
        // comparison.
        QVERIFY(run.json.isEmpty());
    }

    // Two runs at 100 and 200 kS/s with rings of 10 and 50 buffers.
    void setsTwoRunsSideBySide() {
        // The order of the names sets the columns: run-a is A, the base of each change, and run-b
        // is B.
        const Comparison comparison = CompareRuns(Read({"run-a.json", "run-b.json"}));
        QStringList differing;
        for (const CompareRow& row : comparison.settings) {
            differing.append(row.name);
            // The settings list holds only those that differ, so an equal one appearing here is an
            // error in itself.
            QVERIFY(row.differs);
        }
        // Compares the order as well as the names.
        QCOMPARE(differing,
                 (QStringList{QStringLiteral("BufferNumber"), QStringLiteral("SamplingRate")}));
        // 12 figures, 3 x 5 percentiles, 6 verdict rows, 5 of the largest gap.
        QCOMPARE(comparison.rows.size(), 38);
        const CompareRow* expected =
            Find(comparison.rows, QStringLiteral("Expected buffer interval"));
        // Checked before the row is used: a failed check returns from the test instead of reading
        // through a null pointer.
        QVERIFY(expected != nullptr);
        QCOMPARE(expected->texts, (QStringList{QStringLiteral("10.00"), QStringLiteral("5.00")}));
        QVERIFY(expected->differs);
        // The change is relative to the first run: (5 - 10) / 10 = -0.5, which the text below
        // prints as -50.0%.
        QCOMPARE(expected->change, -0.5);
        const CompareRow* samples = Find(comparison.rows, QStringLiteral("Total samples"));
        QVERIFY(samples != nullptr && !samples->differs);
        // The figure is ring size times expected interval: 10 buffers of 10 ms give 100, 50
        // buffers of 5 ms give 250. The change is (250 - 100) / 100 = 1.5.
        const CompareRow* ring = Find(comparison.rows, QStringLiteral("The ring absorbs"));
        QCOMPARE(ring->texts, (QStringList{QStringLiteral("100.0"), QStringLiteral("250.0")}));
        QCOMPARE(ring->change, 1.5);

        const QString text = CompareText(comparison);
        QVERIFY(text.startsWith(QStringLiteral("Comparing 2 saved runs\n")));
        // The pattern allows any number of spaces between columns, so widths may change. The line
        // must end right after the star, so a setting gets no percentage.
        QVERIFY2(text.contains(
                     QRegularExpression(QStringLiteral("\n  SamplingRate +100000 +200000  \\*\n"))),
                 qPrintable(text));
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral(
                     "\n  Expected buffer interval \\(ms\\) +10.00 +5.00  \\* -50.0%\n"))),
                 qPrintable(text));
        // An equal row ends right after its last value, with neither star nor percentage.
        QVERIFY(text.contains(
            QRegularExpression(QStringLiteral("\n  Total samples \\(ks\\) +300 +300\n"))));

        // The JSON must carry the same counts as the comparison: 2 runs, 2 settings and 38 rows.
        const QJsonObject json = CompareJson(comparison);
        QCOMPARE(json[QStringLiteral("runs")].toArray().size(), 2);
        QCOMPARE(json[QStringLiteral("settingsThatDiffer")].toArray().size(), 2);
        QCOMPARE(json[QStringLiteral("rows")].toArray().size(), 38);
    }

    // A run against itself differs nowhere; three runs get three columns.
    void sameRunsAndMore() {
        // Loads the same file twice, so any row marked as different would come from the comparison
        // itself.
        const Comparison same = CompareRuns(Read({"run-a.json", "run-a.json"}));
        QVERIFY(same.settings.isEmpty());
        for (const CompareRow& row : same.rows) {
            QVERIFY2(!row.differs, qPrintable(row.name));
        }
        const QString text = CompareText(same);
        QVERIFY(text.contains(QStringLiteral("Settings: the same in every run\n")));
        QVERIFY(
            text.endsWith(QStringLiteral("0 of 38 rows differ (marked *, with B against A)\n")));

        // Each row holds one text per run, and the third column is headed C.
        const Comparison three = CompareRuns(Read({"run-a.json", "run-b.json", "run-a.json"}));
        QCOMPARE(three.rows.first().texts.size(), 3);
        QVERIFY(CompareText(three).contains(QStringLiteral("  C  ")));
    }

    void pictureOfTheDistributions() {
        const Comparison comparison = CompareRuns(Read({"run-a.json", "run-b.json"}));
        const QList<LinePlot> plots = CompareLinePlots(comparison);
        QCOMPARE(plots.size(), 2);
        QCOMPARE(plots[0].title, QStringLiteral("Buffer interval distribution"));
        QCOMPARE(plots[1].title, QStringLiteral("Pass time distribution"));
        const QFont font = PlotFont();
        for (const LinePlot& plot : plots) {
            QCOMPARE(plot.lines.size(), 2);
            QCOMPARE(plot.lines[0].label, QStringLiteral("A  run-a.json"));
            // Laying out needs no drawing, so the geometry can be checked as plain numbers before
            // an image is made.
            const SweepPlotLayout layout = LayOutLinePlot(plot, kComparePlotSize, font);
            QCOMPARE(layout.lines.size(), 2);
            for (const SweepPlotLayout::Line& line : layout.lines) {
                QCOMPARE(line.points.size(), 5);
                // Starts at 1 because each point is compared with the one before it.
                for (qsizetype i = 1; i < line.points.size(); ++i) {
                    // Further right for rarer passes, never lower for a higher percentile.
                    QVERIFY(line.points[i].x() >= line.points[i - 1].x());
                    // Picture y grows downwards, so a higher value has a smaller y. The small
                    // allowance lets two equal percentiles pass despite rounding.
                    QVERIFY(line.points[i].y() <= line.points[i - 1].y() + 1e-9);
                }
                for (const QPointF& point : line.points) {
                    // The area is widened by one pixel on each side, so a point on its border is
                    // not failed by rounding.
                    QVERIFY(layout.plot.adjusted(-1, -1, 1, 1).contains(point));
                }
            }
            // The percentile names stand beside the first run's points only.
            QCOMPARE(layout.lines[0].labels.size(), 5);
            QCOMPARE(layout.lines[1].labels.size(), 0);
            // Legend boxes are held to two limits: wholly inside the picture, and clear of the
            // plot area where they would cover the lines.
            const QRectF image(QPointF(0, 0), QSizeF(kComparePlotSize));
            for (const PlacedText& text : layout.legend) {
                QVERIFY2(image.contains(text.box), qPrintable(text.text));
                QVERIFY2(!layout.plot.intersects(text.box), qPrintable(text.text));
            }
        }
        // The directory and the picture in it are deleted when this object goes out of scope, so
        // the file is read back before then.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("compare.png"));
        // An empty text means the picture was saved; otherwise the comparison prints the error.
        QCOMPARE(SaveComparePlot(comparison, file), QString());
        // An image that cannot be loaded has size 0 by 0, so this also proves that the file is a
        // readable picture.
        QCOMPARE(QImage(file).size(), QSize(1200, 1200));
    }
};

// Fonts and text measuring need a GUI application object, which this macro creates before the
// tests run; the guiless variant would not do.
QTEST_MAIN(TestCompare)
#include "test_compare.moc"
