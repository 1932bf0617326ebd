/*
 * Fills a table indexed by StatRow from the run's statistics and settings, without formatting a
 * number. The lambdas hold the shared rules: averaging over the buffers, replacing disk figures
 * while streaming is off, and placing a figure in its row. A missing divisor for the sample rows
 * becomes NaN, which leaves it to the reader of the table to decide what to do.
 */
#include "run_figures.h"

#include "app_settings.h"
#include "run_statistics.h"
#include "stall_report.h"

#include <limits>

namespace kestrova {

namespace {

constexpr double kNoNumber = std::numeric_limits<double>::quiet_NaN();
// RunFigure keeps only a pointer to its text, so these strings live at file scope and outlast the
// tables that point to them.
const QString kNotApplicable = QStringLiteral("n/a");
const QString kNoDiskTime = QStringLiteral("0.00");
const QString kNoDiskFigure = QStringLiteral("0.0");

}  // namespace

RunFigures ComputeRunFigures(const RunStatistics& stats, const AppSettings& settings) {
    // A sum of 0.5 s over 200 buffers gives 0.5 / 200 * 1000 = 2.5 ms. Without a buffer the result
    // is 0 instead of 0 / 0.
    const auto perBufferMs = [&stats](double sumSeconds) {
        return stats.BufferCount == 0
                   ? 0.0
                   : sumSeconds / static_cast<double>(stats.BufferCount) * 1000.0;
    };
    const bool noDisk = FlagNotClear(settings.DisableDiskStream);
    // With 2 bytes per sample, a rate of 4001 kB/s gives 2000.5 ks/s, while a total of 4001 kB
    // gives 2000 ks.
    const bool sampleSizeKnown = stats.BytesPerSample != 0;
    // With streaming off the value passed in is dropped, a NaN included, so an unknown sample size
    // does not matter then.
    const auto disk = [&](double value) {
        return noDisk ? RunFigure{0.0, &kNoDiskFigure} : RunFigure{value};
    };

    RunFigures figures;
    const auto set = [&figures](StatRow row, RunFigure figure) {
        figures[static_cast<std::size_t>(row)] = figure;
    };
    set(StatRow::ConversionTime, {perBufferMs(stats.ConversionTimeSum)});
    set(StatRow::ProcessingTime, {stats.ProcessingTime});
    set(StatRow::DisplayTime, {perBufferMs(stats.DisplayTimeSum)});
    set(StatRow::DiskWriteTime,
        noDisk ? RunFigure{0.0, &kNoDiskTime} : RunFigure{perBufferMs(stats.DiskWriteTimeSum)});
    set(StatRow::TotalTime, {perBufferMs(stats.TotalTimeSum)});
    set(StatRow::LastBufferInterval, {stats.LastBufferInterval});
    set(StatRow::AverageBufferInterval, {stats.AvgBufferInterval});
    set(StatRow::ExpectedBufferInterval, FlagNotClear(settings.DisableDataAcquisition)
                                             ? RunFigure{kNoNumber, &kNotApplicable}
                                             : RunFigure{BufferPeriodMs(settings)});
    set(StatRow::DiskWriteRate, disk(static_cast<double>(stats.DiskWriteRate)));
    set(StatRow::DiskSampleRate,
        disk(sampleSizeKnown ? static_cast<double>(stats.DiskWriteRate) /
                                   static_cast<double>(stats.BytesPerSample)
                             : kNoNumber));
    set(StatRow::TotalData, disk(static_cast<double>(stats.TotalDataKB)));
    // Whole samples: the kB divided as integers, truncating.
    set(StatRow::TotalSamples,
        disk(sampleSizeKnown ? static_cast<double>(stats.TotalDataKB / stats.BytesPerSample)
                             : kNoNumber));
    return figures;
}

}  // namespace kestrova
