#pragma once

namespace kestrova {

struct AcqData;
struct RunStatistics;
class Control;
class PerfCounter;
class RunController;
class RunModel;
class StreamWriter;

/// What the pipeline works with. Everything is owned by the main window (or a test)
/// and outlives the pipeline; the run controller supplies the run state and the stop.
struct PipelineComponents {
    AcqData& data;
    RunStatistics& stats;
    RunModel& model;
    Control& sr;     ///< the service-request control the buffers are fetched from
    Control& chart;  ///< the main chart
    StreamWriter& writer;
    PerfCounter& counter;
    RunController& run;
};

}  // namespace kestrova
