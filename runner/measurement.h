#pragma once

#include "pass_record.h"
#include "recording_pipeline.h"
#include "run_model.h"
#include "stream_writer.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>

namespace kestrova {
class Run;
}

namespace kestrova::runner {

/// How a measurement ended.
enum class Outcome { Completed, Overrun, DataLost, Refused, Error, Interrupted };

/// The outcome's word in reports and JSON ("completed", "overrun", "data lost", ...).
QString OutcomeText(Outcome outcome);
/// The outcome of a run that ended for `reason` once it had started acquiring (a set-up
/// that failed, with the run still running, is Refused before this is asked): a refused
/// start, a set-up that failed and a disk error are errors; `interrupted` (a signal came)
/// turns a stop without a reason of its own into Interrupted.
Outcome OutcomeOf(RunEnd reason, bool interrupted);
/// The runner's exit status for an outcome: 0, 3, 4, 2, 1, 130.
int ExitStatusOf(Outcome outcome);

/// One stage's share of the buffer period at the median and the 99th percentile pass.
struct StageShare {
    QString stage;
    double p50 = 0.0;
    double p99 = 0.0;
};

/// Everything one measurement found. Times in the units their names say; a headroom or
/// a period of NaN means the run had no buffer period (simulated acquisition).
struct MeasurementResult {
    Outcome outcome = Outcome::Completed;
    QString reason;  ///< the run's own message for every outcome but a completed run
    std::int64_t buffers = 0;
    double elapsedS = 0.0;
    std::array<double, kStatRowCount> figures{};  ///< NaN where the row shows no number
    std::array<QString, kStatRowCount> figureTexts;
    Percentiles passUs;
    Percentiles intervalUs;
    Percentiles diskUs;
    std::array<std::int64_t, kHistogramKindCount> histogramCounts{};
    std::array<StageShare, 4> shares;  ///< conversion, display, disk, processing
    double bufferPeriodS = std::numeric_limits<double>::quiet_NaN();
    double headroom = std::numeric_limits<double>::quiet_NaN();
    double worstSlackMs = std::numeric_limits<double>::quiet_NaN();
    LargestGap gap;
    double ringAbsorbsMs = std::numeric_limits<double>::quiet_NaN();
    double costNsPerPass = 0.0;
    double costFraction = 0.0;
    bool recordWrapped = false;
    QString report;         ///< the 33-line results report
    bool streamed = false;  ///< the run streamed to disk (writer holds the disk's own side)
    WriterFigures writer;   ///< the writer thread's figures of the run's data file

    /// Ran to its end without overrun or data loss.
    bool Sustained() const { return outcome == Outcome::Completed; }
    /// The stage with the largest share of the period at the 99th percentile.
    const StageShare& Culprit() const;
};

/// Where a measurement is at, for a progress line.
struct MeasureProgress {
    double elapsedS = 0.0;
    std::int64_t buffers = 0;
    QString totalMs;     ///< the "Total time:" text
    QString intervalMs;  ///< the "Average buffer interval:" text
};

/// Runs one measurement on a Run: starts it, lets it run until it ends by itself (an
/// overrun, a loss of data, a failure) or reaches its bound (seconds or buffers), or is
/// interrupted, then collects the figures, the runner's own per-pass record and the
/// verdict. Drives the user-interface thread's event loop meanwhile.
class Measurement {
public:
    /// `seconds` and `buffers` bound the run (0: no bound of that kind).
    Measurement(Run& run, double seconds, std::int64_t buffers);

    /// Called about four times a second while the run lasts.
    void SetProgress(std::function<void(const MeasureProgress&)> progress) {
        m_progress = std::move(progress);
    }

    /// Called once the run has ended, with the runner's per-pass record of it.
    void SetRecordSink(std::function<void(const PassRecord&)> sink) { m_sink = std::move(sink); }

    MeasurementResult Execute();
    /// Ends the run as interrupted (a signal); harmless when it is not running.
    void Interrupt();

private:
    void Collect(MeasurementResult& result, const RecordingPipeline& recorder,
                 const PassRecord& record);

    Run& m_run;
    double m_seconds;
    std::int64_t m_buffers;
    bool m_interrupted = false;
    std::function<void(const MeasureProgress&)> m_progress;
    std::function<void(const PassRecord&)> m_sink;
};

}  // namespace kestrova::runner
