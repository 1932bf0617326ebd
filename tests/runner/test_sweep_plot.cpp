/*
 * Checks the picture of a sweep in two stages: the layout computed for a given size and font, then
 * the image file written to disk. Most checks work on the geometry alone, comparing text boxes,
 * points and the plot rectangle, so nothing has to be drawn or compared pixel by pixel. Each test
 * builds its own sweep from the same scripted data and shares no state with the others, so they
 * can run in any order.
 */
#include "placed_texts.h"
#include "sweep_plot.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace kestrova::runner;

namespace {

// The values are picked for the cases they cover: rates that need two decade ticks, a rate of 0 in
// the middle of the second line, and both lines meeting at 1,000 samples and 1,000,000 a second.
// Changing one shifts the ticks, point counts and label indices expected below.
SweepResult ScriptedSweep() {
    SweepResult sweep;
    sweep.machine = QStringLiteral("Test CPU, 2 cores");
    sweep.date = QStringLiteral("2026-12-14T12:00:00Z");
    sweep.lines = {
        {QStringLiteral("DisableDataDisplay=0 DisableDiskStream=0"),
         {{10, 120000, 0.31, false},
          {100, 800000, 0.25, false},
          {1000, 1000000, 0.6, true},
          {10000, 1000000, 0.9, true}}},
        {QStringLiteral("DisableDataDisplay=1 DisableDiskStream=0"),
         {{10, 300000, 0.22, false}, {100, 0, 0.0, false}, {1000, 1000000, 0.7, true}}},
    };
    return sweep;
}

}  // namespace

class TestSweepPlot : public QObject {
    Q_OBJECT

private slots:
    void layoutHasAxesLegendAndCorner() {
        const QFont font(QStringLiteral("DejaVu Sans"), 11);
        const SweepPlotLayout layout = LayOutSweepPlot(ScriptedSweep(), kSweepPlotSize, font);
        const QRectF image(QPointF(0, 0), QSizeF(kSweepPlotSize));
        QCOMPARE(layout.size, kSweepPlotSize);
        QVERIFY(image.contains(layout.plot));

        // Ticks fall on powers of ten: 10 to 10,000 samples gives four, and rates from 120,000 to
        // 1,000,000 give 100k and 1M.
        QCOMPARE(Texts(layout.xTicks), (QStringList{QStringLiteral("10"), QStringLiteral("100"),
                                                    QStringLiteral("1k"), QStringLiteral("10k")}));
        QCOMPARE(Texts(layout.yTicks), (QStringList{QStringLiteral("100k"), QStringLiteral("1M")}));
        QVERIFY(layout.xTitle.text.contains(QStringLiteral("Samples per buffer")));
        QVERIFY(layout.yTitle.text.contains(QStringLiteral("samples per second")));
        const QStringList legend = Texts(layout.legend);
        QVERIFY(legend.contains(QStringLiteral("DisableDataDisplay=0 DisableDiskStream=0")));
        QVERIFY(legend.contains(QStringLiteral("DisableDataDisplay=1 DisableDiskStream=0")));
        QCOMPARE(layout.legendSwatches.size(), 2);
        QVERIFY(layout.corner.text.contains(QStringLiteral("Test CPU")));
        QVERIFY(layout.corner.text.contains(QStringLiteral("2026-12-14")));

        // The legend lies on the picture, beside the plot area.
        for (const PlacedText& text : layout.legend) {
            QVERIFY2(image.contains(text.box), qPrintable(text.text));
            QVERIFY2(!layout.plot.intersects(text.box), qPrintable(text.text));
        }
        // A clear plot area is not enough here, as a point's label may reach past the plot's edge
        // towards the legend.
        for (const SweepPlotLayout::Line& line : layout.lines) {
            for (const PlacedText& label : line.labels) {
                for (const PlacedText& entry : layout.legend) {
                    QVERIFY2(!label.box.intersects(entry.box), qPrintable(entry.text));
                }
            }
        }
        QVERIFY(image.contains(layout.corner.box));
        QVERIFY(image.contains(layout.yTitle.box));

        // One line per set-up; a point where nothing was sustained has no place.
        QCOMPARE(layout.lines.size(), 2);
        QCOMPARE(layout.lines[0].points.size(), 4);
        // Three entries went in; the one with rate 0 is dropped, so index 1 of this line is the
        // point at 1,000 samples.
        QCOMPARE(layout.lines[1].points.size(), 2);
        QCOMPARE(layout.lines[0].labels[0].text, QStringLiteral("0.31"));
        // The value is written with two decimals, 0.6 as 0.60, and the flag set on this point adds
        // "dev".
        QCOMPARE(layout.lines[0].labels[2].text, QStringLiteral("0.60 dev"));
        // Log scales: higher rate is higher up, more samples further right, and the
        // device-capped points of line 0 share one height.
        const auto& p = layout.lines[0].points;
        // Picture coordinates grow downwards, so the higher rate has the smaller y.
        QVERIFY(p[1].y() < p[0].y());
        QVERIFY(p[1].x() > p[0].x());
        QCOMPARE(p[2].y(), p[3].y());
        // 10 to 100 and 100 to 1,000 are one decade each, so the steps must be equally wide.
        QVERIFY(qAbs((p[1].x() - p[0].x()) - (p[2].x() - p[1].x())) < 1e-6);
        for (const QPointF& point : p) {
            // One pixel of slack lets a point lie on the border despite rounding.
            QVERIFY(layout.plot.adjusted(-1, -1, 1, 1).contains(point));
        }
        QVERIFY(layout.lines[0].color != layout.lines[1].color);
        // Labels of coinciding points (both lines reach 1 MS/s at 1,000) stay apart.
        QVERIFY(!layout.lines[0].labels[2].box.intersects(layout.lines[1].labels[1].box));
    }

    // A sweep of the stored settings alone has a short legend: the notes under it, wider
    // than its lines, still fit on the picture.
    void notesWiderThanTheLegendFit() {
        SweepResult sweep = ScriptedSweep();
        sweep.lines = {{QStringLiteral("stored settings"), {{10, 120000, 0.31, false}}}};
        const SweepPlotLayout layout =
            LayOutSweepPlot(sweep, kSweepPlotSize, QFont(QStringLiteral("DejaVu Sans"), 11));
        const QRectF image(QPointF(0, 0), QSizeF(kSweepPlotSize));
        for (const PlacedText& text : layout.legend) {
            QVERIFY2(image.contains(text.box), qPrintable(text.text));
        }
    }

    void savesAPictureOfTheLayoutSize() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("map.png"));
        // An empty string means success; a failure returns its reason.
        QCOMPARE(SaveSweepPlot(ScriptedSweep(), file), QString());
        const QImage image(file);
        QCOMPARE(image.size(), kSweepPlotSize);
        // The folders in this path do not exist, so the write must fail and say so.
        QVERIFY(SaveSweepPlot(ScriptedSweep(), dir.filePath(QStringLiteral("no/such/map.png")))
                    .contains(QStringLiteral("cannot write")));
    }
};

// Fonts need a GUI application object, so the guiless main will not do here.
QTEST_MAIN(TestSweepPlot)
#include "test_sweep_plot.moc"
