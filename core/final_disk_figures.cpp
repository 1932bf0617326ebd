/*
 * Brings a run's total and its average write rate up to date from the writer's final byte count
 * and the performance counter.
 */
#include "final_disk_figures.h"

#include "numeric.h"
#include "perf_counter.h"
#include "run_statistics.h"
#include "stream_writer.h"

namespace kestrova {

void RefreshFinalDiskFigures(RunStatistics& stats, const StreamWriter& writer,
                             PerfCounter& counter) {
    const std::int64_t written = writer.TotalBytesWritten();
    stats.TotalDataKB = ToInt32(written / 1000);
    const std::int64_t now = counter.Count();
    const double seconds = Divide(static_cast<double>(now - stats.StartCount),
                                  static_cast<double>(counter.Frequency()));
    // A raise here or in the division above leaves the new total stored.
    stats.DiskWriteRate = ToInt32(Divide(static_cast<double>(written), seconds) / 1000.0);
}

}  // namespace kestrova
