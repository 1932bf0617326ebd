#pragma once

#include <cstdint>

namespace kestrova {

struct RunStatistics;
class PerfCounter;
class StreamWriter;

/// Recomputes the disk figures of a run once its data file is closed: TotalDataKB from the
/// bytes that reached the file, DiskWriteRate over the time from StartCount to now. During
/// the run the figures are taken at each pass, before an overlapped queue or a no-cache
/// tail is written, so without this the final figures fall short of the file on disk.
/// Raises like the pass's own computation (division by zero, overflow); a figure that
/// cannot be computed keeps its value.
void RefreshFinalDiskFigures(RunStatistics& stats, const StreamWriter& writer,
                             PerfCounter& counter);

}  // namespace kestrova
