#include "buffer_pipeline.h"

#include "acq_data.h"
#include "app_error.h"
#include "c_histogram.h"
#include "control.h"
#include "dispids.h"
#include "elapsed_counts.h"
#include "numeric.h"
#include "perf_counter.h"
#include "run_controller.h"
#include "run_model.h"
#include "run_statistics.h"
#include "sample_buffers.h"
#include "stall_report.h"

#include <cstddef>
#include <span>

namespace kestrova {

BufferPipeline::BufferPipeline(const RunComponents& parts, RunController& run)
    : m_parts(parts), m_run(run), m_disk(parts, run), m_display(parts) {}

void BufferPipeline::DoBufferFilledEvent(std::int32_t bufIndex) noexcept {
    const AppSettings& settings = m_parts.data.Settings;
    RunStatistics& stats = m_parts.stats;
    PerfCounter& counter = m_parts.counter;

    ++stats.BufferCount;
    double t0 = 0.0;
    RunStep([&] { t0 = static_cast<double>(counter.Count()); });
    RunStep([&] { ConvertBuffer(bufIndex); });
    RunStep([&] { DisplayBuffer(); });
    RunStep([&] { WriteBuffer(); });
    MeasureBufferInterval();
    RunStep([&] { SimulateCpuLoad(); });
    RunStep([&] { CheckBufferOverrun(); });
    if (FlagChecked(settings.ShowRealTimeResult)) {
        // Inside the timed pass on purpose: showing the figures is part of the load.
        RunStep([&] { m_display.ShowStatistics(); });
    }
    RunStep([&] {
        const double t1 = static_cast<double>(counter.Count());
        const double frequency = static_cast<double>(counter.Frequency());
        stats.TotalTimeSum += Divide(t1 - t0, frequency);
    });
    const auto perBufferMs = [&stats](double sumSeconds) {
        return Divide(sumSeconds, static_cast<double>(stats.BufferCount)) * 1000.0;
    };
    // The running average pass time, not this buffer's own.
    RunStep([&] { Feed(HistogramKind::TotalTime, perBufferMs(stats.TotalTimeSum)); });
    RunStep([&] {
        stats.ProcessingTime =
            perBufferMs(stats.TotalTimeSum) - perBufferMs(stats.DiskWriteTimeSum) -
            perBufferMs(stats.DisplayTimeSum) - perBufferMs(stats.ConversionTimeSum);
    });
    if (FlagChecked(settings.ShowRealTimeResult)) {
        RunStep([&] { m_display.ShowPassFigures(); });
    }
}

void BufferPipeline::ShowStatistics() {
    m_display.ShowStatistics();
}

void BufferPipeline::WarmUp() noexcept {
    RunStep([&] {
        // A counter of its own: the run's counter gives the run's figures, and a reading
        // taken here would be one the run never asked for.
        PerfCounter counter;
        std::int64_t kept = 0;
        for (int i = 0; i < 4; ++i) {
            kept += ElapsedCounts(counter.Count(), counter.Count()) + counter.Frequency();
        }
        const SampleBuffers& buffers = m_parts.data.Buffers;
        for (const float sample : buffers.VoltBuffer) {
            kept += static_cast<std::int64_t>(sample);
        }
        for (const std::int16_t sample : buffers.CountBuffer) {
            kept += sample;
        }
        CHistogram histogram;
        for (std::int32_t ms : {0, 1, 2000, -1}) {
            histogram.NewData(ms);
        }
        kept += histogram.TotalCount() + ToInt32(0.5) + ToInt32(1.5);
        m_warmUpSink = kept;
    });
    // Filled as the pass fills them, and overwritten whole by every pass.
    RunStep([&] { VoltFetchArgs(0); });
    RunStep([&] { CountFetchArgs(0); });
    RunStep([&] { TraceArgs(); });
    RunStep([&] { m_display.WarmUp(); });
}

void BufferPipeline::StreamToDisk() noexcept {
    m_disk.StreamToDisk();
}

void BufferPipeline::ConvertBuffer(std::int32_t bufIndex) {
    const AppSettings& settings = m_parts.data.Settings;
    const std::int64_t start = m_parts.counter.Count();
    if (FlagNotChecked(settings.DisableBufferProcessing) &&
        FlagNotChecked(settings.DisableDataAcquisition)) {
        const std::int16_t index = ToInt16(std::int64_t{bufIndex});
        if (FlagChecked(settings.EnableDataConversion)) {
            m_parts.sr.invoke(dispid::sr::kCopyBufferVolts, VoltFetchArgs(index));
        } else {
            m_parts.sr.invoke(dispid::sr::kCopyBufferCounts, CountFetchArgs(index));
        }
    }
    m_parts.stats.ConversionTimeSum += SecondsSince(start);
}

std::array<Variant, 7>& BufferPipeline::VoltFetchArgs(std::int16_t index) {
    const AppSettings& settings = m_parts.data.Settings;
    SampleBuffers& buffers = m_parts.data.Buffers;
    RequireSamples(buffers.VoltBuffer.size(), settings.SampleNumber);
    std::array<Variant, 7>& args = m_voltFetchArgs;
    args[0] = index;
    args[1] = std::int32_t{0};
    args[2] = settings.SampleNumber;  // by reference
    args[3] = std::span<float>(buffers.VoltBuffer);
    args[4] = std::int32_t{4};
    args[5] = 0.0f;
    args[6] = 0.0f;
    return args;
}

std::array<Variant, 3>& BufferPipeline::CountFetchArgs(std::int16_t index) {
    std::array<Variant, 3>& args = m_countFetchArgs;
    args[0] = index;
    args[1] = std::span<std::int16_t>(m_parts.data.Buffers.CountBuffer);
    args[2] = std::int32_t{0};
    return args;
}

void BufferPipeline::DisplayBuffer() {
    const std::int64_t start = m_parts.counter.Count();
    if (FlagClear(m_parts.data.Settings.DisableDataDisplay)) {
        m_parts.chart.invoke(dispid::chart::kTraceData, TraceArgs());
    }
    m_parts.stats.DisplayTimeSum += SecondsSince(start);
}

std::array<Variant, 6>& BufferPipeline::TraceArgs() {
    const AppSettings& settings = m_parts.data.Settings;
    SampleBuffers& buffers = m_parts.data.Buffers;
    const std::int32_t points =
        settings.SampleNumber >= 32768 ? kMaxChartPoints : settings.SampleNumber;
    std::array<Variant, 6>& args = m_traceArgs;
    if (FlagChecked(settings.EnableDataConversion)) {
        RequireSamples(buffers.VoltBuffer.size(), points);
        args[2] = std::span<float>(buffers.VoltBuffer);
    } else {
        RequireSamples(buffers.CountBuffer.size(), points);
        args[2] = std::span<std::int16_t>(buffers.CountBuffer);
    }
    args[0] = std::int16_t{1};
    args[1] = points;  // by reference
    args[3] = std::int32_t{0};
    args[4] = std::int16_t{0};
    args[5] = std::int32_t{0};
    return args;
}

void BufferPipeline::WriteBuffer() {
    const std::int64_t start = m_parts.counter.Count();
    m_disk.StreamToDisk();
    // Timed and fed also when nothing was written: the empty call is what it cost.
    const double seconds = SecondsSince(start);
    m_parts.stats.DiskWriteTimeSum += seconds;
    Feed(HistogramKind::DiskWrite, seconds * 1000.0);
}

void BufferPipeline::MeasureBufferInterval() noexcept {
    RunStatistics& stats = m_parts.stats;
    PerfCounter& counter = m_parts.counter;
    double frequency = 0.0;
    double now = 0.0;
    RunStep([&] {
        frequency = static_cast<double>(counter.Frequency());
        now = static_cast<double>(counter.Count());
    });
    RunStep([&] {
        stats.LastBufferInterval = Divide(now - stats.IntervalMark, frequency) * 1000.0;
        // Only an interval measured now is kept for the listing.
        m_parts.data.IntervalRecord.Record(stats.LastBufferInterval);
    });
    // Kept for the explanation of a data loss or an overrun: the longest wait and when.
    RunStep([&] {
        if (stats.LastBufferInterval > stats.LargestInterval) {
            stats.LargestInterval = stats.LastBufferInterval;
            stats.LargestIntervalEnd =
                Divide(now - static_cast<double>(stats.StartCount), frequency);
        }
    });
    RunStep([&] { Feed(HistogramKind::BufInterval, stats.LastBufferInterval); });
    // The next interval starts at this interval's own reading, so the intervals add up
    // to the time from the start to the last buffer: a second reading after the
    // histogram update would drop the update's time from every interval.
    RunStep([&] { stats.IntervalMark = now; });
    RunStep([&] { stats.BufferIntervalSum += stats.LastBufferInterval; });
    RunStep([&] {
        if (stats.BufferCount != 0) {
            stats.AvgBufferInterval =
                stats.BufferIntervalSum / static_cast<double>(stats.BufferCount);
        }
    });
}

void BufferPipeline::SimulateCpuLoad() {
    const AppSettings& settings = m_parts.data.Settings;
    PerfCounter& counter = m_parts.counter;
    const double m0 = static_cast<double>(counter.Count());
    if (FlagChecked(settings.DisableBufferProcessing) || FlagNotChecked(settings.AddCPUOverhead)) {
        return;
    }
    // Microseconds: SampleOverhead per sample plus BufferOverhead per buffer.
    const float target = ToSingle(static_cast<double>(settings.SampleOverhead) *
                                      static_cast<double>(settings.SampleNumber) +
                                  static_cast<double>(settings.BufferOverhead));
    // A busy wait on purpose: it stands for processor load, so it must neither sleep nor
    // yield, and it reads the counts per second anew on every turn.
    double m = m0;
    for (;;) {
        const double frequency = static_cast<double>(counter.Frequency());
        const float elapsedUs = ToSingle(Divide(m - m0, frequency) * 1'000'000.0);
        if (elapsedUs >= target) {
            return;
        }
        m = static_cast<double>(counter.Count());
    }
}

void BufferPipeline::CheckBufferOverrun() {
    const AppSettings& settings = m_parts.data.Settings;
    const RunStatistics& stats = m_parts.stats;
    if (FlagNotClear(settings.DisableDataAcquisition)) {
        return;
    }
    // The previous buffers' pass times over every buffer so far, this one included,
    // against the time one buffer takes to fill. Both are compared in single precision,
    // so a budget met exactly is not lost to the last bits of a double sum.
    const float spentPerBuffer =
        ToSingle(Divide(stats.TotalTimeSum, static_cast<double>(stats.BufferCount)));
    // Without a period (a SamplingRate of 0) the comparison is false: no overrun.
    const float fillTime = ToSingle(BufferPeriodSeconds(settings));
    if (fillTime < spentPerBuffer) {
        m_run.EndRun(RunEnd::Overrun);
    }
}

double BufferPipeline::SecondsSince(std::int64_t start) {
    const std::int64_t end = m_parts.counter.Count();
    const std::int64_t frequency = m_parts.counter.Frequency();
    return Divide(static_cast<double>(ElapsedCounts(start, end)), static_cast<double>(frequency));
}

void BufferPipeline::Feed(HistogramKind kind, double ms) {
    CHistogram* histogram = m_parts.data.Histogram(kind);
    if (histogram != nullptr && m_parts.model.IsEnabled(RunModel::MenuOf(kind))) {
        histogram->NewData(ToInt32(ms));
    }
}

}  // namespace kestrova
