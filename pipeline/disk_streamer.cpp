#include "disk_streamer.h"

#include "acq_data.h"
#include "app_error.h"
#include "elapsed_counts.h"
#include "numeric.h"
#include "perf_counter.h"
#include "run_controller.h"
#include "run_model.h"
#include "run_statistics.h"
#include "sample_buffers.h"
#include "stream_writer.h"

#include <cstddef>

namespace kestrova {

DiskStreamer::DiskStreamer(const RunComponents& parts, RunController& run)
    : m_parts(parts), m_run(run) {}

void DiskStreamer::StreamToDisk() noexcept {
    const AppSettings& settings = m_parts.data.Settings;
    if (!m_run.IsRunning() || FlagNotClear(settings.DisableDiskStream)) {
        return;
    }
    // On success ErrorTextOf hands back a null text without allocating.
    const QString failure = ErrorTextOf([this] { WriteBlockAndUpdateFigures(); });
    if (!failure.isNull()) {
        RunStep([&] { m_run.EndRun(RunEnd::DiskError, failure); });
    }
}

void DiskStreamer::WriteBlockAndUpdateFigures() {
    const AppSettings& settings = m_parts.data.Settings;
    SampleBuffers& buffers = m_parts.data.Buffers;
    RunStatistics& stats = m_parts.stats;
    StreamWriter& writer = m_parts.writer;

    if (FlagChecked(settings.EnableDataConversion)) {
        const std::int32_t bytes = CheckedMul32(settings.SampleNumber, 4);
        RequireSamples(buffers.VoltBuffer.size(), settings.SampleNumber);
        writer.WriteSingles(buffers.VoltBuffer.data(), bytes);
    } else {
        const std::int32_t bytes = CheckedMul32(settings.SampleNumber, 2);
        RequireSamples(buffers.CountBuffer.size(), settings.SampleNumber);
        writer.WriteInt16s(buffers.CountBuffer.data(), bytes);
    }

    const std::int64_t now = m_parts.counter.Count();
    const std::int64_t frequency = m_parts.counter.Frequency();
    // The byte count is read in 64 bits: a 32-bit count would end a streaming run with an
    // overflow after 2 GB, minutes into a fast run.
    const std::int64_t written = writer.TotalBytesWritten();
    // The rate averages over the whole run so far, the time before the first buffer
    // included. The elapsed counts are 64-bit: a long run must not stop on its clock.
    const double seconds = Divide(static_cast<double>(ElapsedCounts(stats.StartCount, now)),
                                  static_cast<double>(frequency));
    stats.DiskWriteRate = ToInt32(Divide(static_cast<double>(written), seconds) / 1000.0);
    stats.TotalDataKB = ToInt32(writer.TotalBytesWritten() / 1000);
}

}  // namespace kestrova
