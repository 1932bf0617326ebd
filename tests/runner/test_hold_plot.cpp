// The --hold picture: laid out in the sweep picture's terms, so tested as it is.
#include "hold_plot.h"
#include "placed_texts.h"

#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace kestrova::runner;

namespace {

HoldPlot ScriptedPlot() {
    HoldPlot plot;
    // A model whose time grows with the cube of the ring: 4 s at 2 buffers, 1.5 days at 64.
    for (int buffers = 2; buffers <= 100; buffers *= 2) {
        plot.model.append(QPointF(buffers, 0.5 * buffers * buffers * buffers));
    }
    plot.observed = {QPointF(2, 0.2), QPointF(5, 40.0), QPointF(10, 300.0)};
    plot.censored = {QPointF(20, 1200.0), QPointF(50, 1200.0)};
    plot.holdSeconds = 8 * 3600.0;
    plot.current = 10;
    plot.advised = 40;
    plot.subtitle = QStringLiteral("1,000,000 samples/s, 1,000 samples per buffer");
    plot.machine = QStringLiteral("Test CPU, 2 cores");
    plot.date = QStringLiteral("2026-12-14T12:00:00Z");
    return plot;
}

}  // namespace

class TestHoldPlot : public QObject {
    Q_OBJECT

private slots:
    void layoutHasAxesLinesAndLegend() {
        const QFont font = PlotFont();
        const SweepPlotLayout layout = LayOutHoldPlot(ScriptedPlot(), kSweepPlotSize, font);
        const QRectF image(QPointF(0, 0), QSizeF(kSweepPlotSize));
        QVERIFY(image.contains(layout.plot));
        QCOMPARE(Texts(layout.xTicks),
                 (QStringList{QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("100"),
                              QStringLiteral("1k"), QStringLiteral("10k")}));
        // Time ticks from the shortest time drawn (0.2 s, halved) to the longest (1.5 days,
        // doubled): 100 ms to 1 day.
        const QStringList yTicks = Texts(layout.yTicks);
        QCOMPARE(yTicks.first(), QStringLiteral("100 ms"));
        QCOMPARE(yTicks.last(), QStringLiteral("1 day"));
        QVERIFY(yTicks.contains(QStringLiteral("1 h")));
        for (qsizetype i = 1; i < layout.yTickPositions.size(); ++i) {
            QVERIFY(layout.yTickPositions[i] < layout.yTickPositions[i - 1]);  // upwards
        }
        QVERIFY(layout.xTitle.text.contains(QStringLiteral("BufferNumber")));
        QVERIFY(layout.yTitle.text.contains(QStringLiteral("first data loss")));

        const QStringList legend = Texts(layout.legend);
        QVERIFY(legend.contains(QStringLiteral("Asked: 8.0 h")));
        QVERIFY(legend.contains(QStringLiteral("Current ring: 10")));
        QVERIFY(legend.contains(QStringLiteral("Advised ring: 40")));
        QCOMPARE(layout.legendSwatches.size(), layout.lines.size());
        for (const PlacedText& text : layout.legend) {
            QVERIFY2(image.contains(text.box), qPrintable(text.text));
            QVERIFY2(!layout.plot.intersects(text.box), qPrintable(text.text));
        }
        QVERIFY(image.contains(layout.corner.box));
        QVERIFY(layout.corner.text.contains(QStringLiteral("Test CPU")));

        // The model: a line rising to the right; the replay: unjoined points, those
        // without a loss hollow; everything inside the frame.
        QCOMPARE(layout.lines.size(), 6);
        const auto& model = layout.lines[0];
        QVERIFY(model.joined);
        QCOMPARE(model.points.size(), 6);
        for (qsizetype i = 1; i < model.points.size(); ++i) {
            QVERIFY(model.points[i].x() > model.points[i - 1].x());
            QVERIFY(model.points[i].y() < model.points[i - 1].y());
        }
        QVERIFY(!layout.lines[1].joined && !layout.lines[1].hollow);
        QCOMPARE(layout.lines[1].points.size(), 3);
        QVERIFY(layout.lines[2].hollow);
        QCOMPARE(layout.lines[2].points.size(), 2);
        QCOMPARE(layout.lines[2].points[0].y(), layout.lines[2].points[1].y());
        for (const SweepPlotLayout::Line& line : layout.lines) {
            for (const QPointF& point : line.points) {
                QVERIFY(layout.plot.adjusted(-1, -1, 1, 1).contains(point));
            }
        }
        // The duration asked: a dashed line across, between the ticks of 1 h and 1 day;
        // the rings: dotted lines up, the advised one right of the current one.
        const auto& asked = layout.lines[3];
        QCOMPARE(asked.style, Qt::DashLine);
        QCOMPARE(asked.points.size(), 2);
        QCOMPARE(asked.points[0].y(), asked.points[1].y());
        const double hour = layout.yTickPositions[yTicks.indexOf(QStringLiteral("1 h"))];
        const double day = layout.yTickPositions[yTicks.indexOf(QStringLiteral("1 day"))];
        QVERIFY(asked.points[0].y() < hour && asked.points[0].y() > day);
        QCOMPARE(layout.lines[4].points[0].x(), layout.lines[4].points[1].x());
        QVERIFY(layout.lines[5].points[0].x() > layout.lines[4].points[0].x());
        // A ring of 10 stands on the tick of 10.
        QVERIFY(qAbs(layout.lines[4].points[0].x() - layout.xTickPositions[1]) < 1e-6);
    }

    void noAdvisedRingIsSaid() {
        HoldPlot plot = ScriptedPlot();
        plot.advised = 0;
        const SweepPlotLayout layout = LayOutHoldPlot(plot, kSweepPlotSize, PlotFont());
        QVERIFY(layout.lines[5].points.isEmpty());
        QVERIFY(Texts(layout.legend)
                    .contains(QStringLiteral("Advised ring: none at this buffer size")));
    }

    void savesAPictureOfTheLayoutSize() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("hold.png"));
        QCOMPARE(SaveHoldPlot(ScriptedPlot(), file), QString());
        const QImage image(file);
        QCOMPARE(image.size(), kSweepPlotSize);
        // Something is drawn in the model's colour.
        bool blue = false;
        for (int y = 0; y < image.height() && !blue; y += 2) {
            for (int x = 0; x < image.width() && !blue; x += 2) {
                blue = image.pixelColor(x, y) == PlotColor(0);
            }
        }
        QVERIFY(blue);
        QVERIFY(SaveHoldPlot(ScriptedPlot(), dir.filePath(QStringLiteral("no/such/hold.png")))
                    .contains(QStringLiteral("cannot write")));
    }
};

QTEST_MAIN(TestHoldPlot)
#include "test_hold_plot.moc"
