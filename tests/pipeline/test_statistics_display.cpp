#include "run_rig.h"

#include "app_error.h"
#include "recording_stream_writer.h"
#include "scripted_perf_counter.h"

#include <QLocale>
#include <QTest>

using namespace kestrova;
using kestrova::testing::PassRig;
using kestrova::testing::RecordingStreamWriter;
using kestrova::testing::ScriptedPerfCounter;

namespace {

using Rig = PassRig<RecordingStreamWriter, ScriptedPerfCounter>;

/// The settings the display reads.
struct DisplaySettings {
    int disableDiskStream = 0;
    int disableDataAcquisition = 0;
    int showRealTimeResult = 0;
    int samplingRate = 100;  ///< with 10 samples a buffer
};

/// Four buffers: total 2.5 ms, conversion 0.5, display 0.25, disk 1 ms a buffer; last
/// interval 3.456 ms, average 2.5 ms, processing 0.75 ms; 25 kB/s, 3001 kB of counts.
RunStatistics FourBuffers() {
    RunStatistics s;
    s.BufferCount = 4;
    s.TotalTimeSum = 0.01;
    s.ConversionTimeSum = 0.002;
    s.DisplayTimeSum = 0.001;
    s.DiskWriteTimeSum = 0.004;
    s.LastBufferInterval = 3.456;
    s.AvgBufferInterval = 2.5;
    s.ProcessingTime = 0.75;
    s.DiskWriteRate = 25;
    s.TotalDataKB = 3001;
    s.BytesPerSample = 2;
    return s;
}

// Every text before the display runs, so that a row it does not write is seen.
const QString kUntouched = QStringLiteral("x");

}  // namespace

Q_DECLARE_METATYPE(DisplaySettings)
Q_DECLARE_METATYPE(kestrova::RunStatistics)

class TestStatisticsDisplay : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // The twelve texts, in StatRow order: conversion, processing, display, disk write,
    // total, last interval, average interval, expected interval, write rate, sample
    // rate, total data, total samples.
    void texts_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<DisplaySettings>("settings");
        QTest::addColumn<RunStatistics>("stats");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("texts");

        const RunStatistics four = FourBuffers();
        QTest::newRow("streaming, 10 samples at 100 Hz")
            << "C" << DisplaySettings{} << four << ""
            << QStringList{"0.50", "0.75",   "0.25", "1.00", "2.50",  "3.46",
                           "2.50", "100.00", "25.0", "12.5", "3,001", "1,500"};
        QTest::newRow("streaming disabled")
            << "C" << DisplaySettings{1, 0, 0, 100} << four << ""
            << QStringList{"0.50", "0.75",   "0.25", "0.00", "2.50", "3.46",
                           "2.50", "100.00", "0.0",  "0.0",  "0.0",  "0.0"};
        QTest::newRow("simulated acquisition")
            << "C" << DisplaySettings{0, 1, 0, 100} << four << ""
            << QStringList{"0.50", "0.75", "0.25", "1.00", "2.50",  "3.46",
                           "2.50", "n/a",  "25.0", "12.5", "3,001", "1,500"};
        RunStatistics small = four;
        small.TotalDataKB = 0;  // fewer than 1000 bytes so far
        small.DiskWriteRate = 0;
        QTest::newRow("less than 1000 bytes written")
            << "C" << DisplaySettings{} << small << ""
            << QStringList{"0.50", "0.75",   "0.25", "1.00", "2.50", "3.46",
                           "2.50", "100.00", ".0",   ".0",   "",     ""};
        // A run stopped before its first buffer: the sums and the average interval were
        // reset, the last interval and processing time are the previous run's.
        RunStatistics none = four;
        none.BufferCount = 0;
        none.TotalTimeSum = none.ConversionTimeSum = none.DisplayTimeSum = 0.0;
        none.DiskWriteTimeSum = none.AvgBufferInterval = 0.0;
        QTest::newRow("stopped before the first buffer")
            << "C" << DisplaySettings{} << none << ""
            << QStringList{"0.00", "0.75",   "0.00", "0.00", "0.00",  "3.46",
                           "0.00", "100.00", "25.0", "12.5", "3,001", "1,500"};
        QTest::newRow("live texts keep the pass's processing time")
            << "C" << DisplaySettings{0, 0, 1, 100} << four << ""
            << QStringList{"0.50", kUntouched, "0.25", "1.00", "2.50",  "3.46",
                           "2.50", "100.00",   "25.0", "12.5", "3,001", "1,500"};
        QTest::newRow("German separators")
            << "de_DE" << DisplaySettings{} << four << ""
            << QStringList{"0,50", "0,75",   "0,25", "1,00", "2,50",  "3,46",
                           "2,50", "100,00", "25,0", "12,5", "3.001", "1.500"};
        // The expected interval fails: it and every row written after it keep their texts.
        QTest::newRow("sampling rate 0")
            << "C" << DisplaySettings{0, 0, 0, 0} << four << "Division by zero"
            << QStringList{"0.50", kUntouched, "0.25",     kUntouched, "2.50",     "3.46",
                           "2.50", kUntouched, kUntouched, kUntouched, kUntouched, kUntouched};
    }
    void texts() {
        QFETCH(QString, locale);
        QFETCH(DisplaySettings, settings);
        QFETCH(RunStatistics, stats);
        QFETCH(QString, error);
        QFETCH(QStringList, texts);

        QLocale::setDefault(QLocale(locale));
        Rig rig;
        AppSettings& s = rig.data.Settings;
        s.DisableDiskStream = settings.disableDiskStream;
        s.DisableDataAcquisition = settings.disableDataAcquisition;
        s.ShowRealTimeResult = settings.showRealTimeResult;
        s.SamplingRate = settings.samplingRate;
        rig.stats = stats;
        for (int row = 0; row < kStatRowCount; ++row) {
            rig.model.SetValueText(StatRow(row), kUntouched);
        }

        const QString raised = ErrorTextOf([&] { rig.pipeline.ShowStatistics(); });

        QCOMPARE(raised, error.isEmpty() ? QString() : error);
        QStringList shown;
        for (int row = 0; row < kStatRowCount; ++row) {
            shown.append(rig.model.ValueText(StatRow(row)));
        }
        QCOMPARE(shown, texts);
    }

    // The display keeps the locale's separators between passes; a locale changed while
    // a run goes on must still show in the next texts.
    void followsALocaleChangedDuringTheRun() {
        Rig rig;
        rig.data.Settings.SamplingRate = 100;
        rig.stats = FourBuffers();
        rig.pipeline.ShowStatistics();
        QCOMPARE(rig.model.ValueText(StatRow::TotalData), QStringLiteral("3,001"));

        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        rig.pipeline.ShowStatistics();
        QCOMPARE(rig.model.ValueText(StatRow::TotalData), QStringLiteral("3.001"));
        QCOMPARE(rig.model.ValueText(StatRow::LastBufferInterval), QStringLiteral("3,46"));
    }

    // A row going back and forth between two figures (as the total does, written before
    // and after a pass's own time) shows each figure's own text every time, in the locale
    // of that moment: a text kept from a figure shown before is not one of another locale.
    void goesBackAndForthBetweenTwoFigures() {
        Rig rig;
        rig.data.Settings.SamplingRate = 100;
        rig.stats = FourBuffers();
        const auto showInterval = [&rig](double ms) {
            rig.stats.LastBufferInterval = static_cast<float>(ms);
            rig.pipeline.ShowStatistics();
            return rig.model.ValueText(StatRow::LastBufferInterval);
        };

        QCOMPARE(showInterval(3.456), QStringLiteral("3.46"));
        QCOMPARE(showInterval(3.474), QStringLiteral("3.47"));
        QCOMPARE(showInterval(3.459), QStringLiteral("3.46"));
        QCOMPARE(showInterval(3.466), QStringLiteral("3.47"));
        QCOMPARE(showInterval(1234.5), QStringLiteral("1234.50"));
        QCOMPARE(showInterval(3.471), QStringLiteral("3.47"));

        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(showInterval(1234.5), QStringLiteral("1234,50"));
        QCOMPARE(showInterval(3.471), QStringLiteral("3,47"));
        QCOMPARE(showInterval(1234.5), QStringLiteral("1234,50"));
    }

    // A row whose figure still rounds the same is skipped, but only while it still holds
    // what the display gave it: a text written by anyone else, even of the same length,
    // is replaced again.
    void rewritesARowChangedBehindItsBack() {
        Rig rig;
        rig.data.Settings.SamplingRate = 100;
        rig.data.Settings.ShowRealTimeResult = 0;  // every row written
        rig.stats = FourBuffers();
        rig.pipeline.ShowStatistics();
        QStringList shown;
        for (int row = 0; row < kStatRowCount; ++row) {
            shown.append(rig.model.ValueText(StatRow(row)));
            rig.model.SetValueText(StatRow(row), QString(shown.last()).fill(QLatin1Char('9')));
        }
        rig.stats.LastBufferInterval = 3.4561;  // the same shown figure, "3.46"

        rig.pipeline.ShowStatistics();

        for (int row = 0; row < kStatRowCount; ++row) {
            QCOMPARE(rig.model.ValueText(StatRow(row)), shown.at(row));
        }
    }
};

QTEST_GUILESS_MAIN(TestStatisticsDisplay)
#include "test_statistics_display.moc"
