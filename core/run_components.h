#pragma once

namespace kestrova {

struct AcqData;
struct RunStatistics;
class Control;
class PerfCounter;
class RunModel;
class StreamWriter;

/// The pieces of one run as the run controller and the per-buffer pass reach them. All
/// of them belong to the Run, which wires them once and outlives every user of this
/// record.
struct RunComponents {
    AcqData& data;
    RunStatistics& stats;
    RunModel& model;
    Control& sr;     ///< the service-request control the buffers are fetched from
    Control& ldd;    ///< the logical-device control
    Control& chart;  ///< the main chart
    StreamWriter& writer;
    PerfCounter& counter;
};

}  // namespace kestrova
