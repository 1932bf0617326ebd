#pragma once

#include "run_components.h"

namespace kestrova {

class RunController;

/// Appends the current buffer's samples to the open data file and updates the run's
/// disk figures (DiskWriteRate in kB/s since StartCount, TotalDataKB in kB of 1000
/// bytes). A failure goes to status panel 2 and stops the run; nothing is raised.
/// Owned by the BufferPipeline; user-interface thread only; never yields.
class DiskStreamer {
public:
    DiskStreamer(const RunComponents& parts, RunController& run);

    /// Writes one block while the run is running and streaming is enabled.
    void StreamToDisk() noexcept;

private:
    void WriteBlockAndUpdateFigures();

    RunComponents m_parts;
    RunController& m_run;
};

}  // namespace kestrova
