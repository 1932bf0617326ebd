#pragma once

#include "acquisition_time_source.h"
#include "pass_record.h"
#include "recording_pipeline.h"
#include "run_model.h"
#include "stream_writer.h"

#include <QList>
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

/// The headroom a sustained run keeps at the 99th percentile pass, and a rate search asks
/// of every trial unless told otherwise.
inline constexpr double kDefaultHeadroom = 0.2;

/// The runner's word on a run: "sustained" (completed, the device on pace, the headroom
/// at or above the one asked), "marginal" (completed and on pace, less headroom), "not
/// sustained" (anything else), "no device pace" (acquisition disabled: nothing paced it).
enum class VerdictKind { Sustained, Marginal, NotSustained, NoDevicePace };
QString VerdictText(VerdictKind kind);

/// One condition of the verdict ("completed", "device pace", "headroom") and whether the
/// run met it, with the figures in words.
struct VerdictReason {
    QString condition;
    bool met = false;
    QString text;
};

struct Verdict {
    VerdictKind kind = VerdictKind::NotSustained;
    QList<VerdictReason> reasons;
};

/// Who made the largest gap late, from the timestamps of the fill and of the passes: the
/// device's clock (the fill itself came late: the whole machine stalled), the thread that
/// runs the passes (the fill was on time, its handling late), or the disk (the write in
/// the pass before took the time: a slow write, or the writer's queue was full).
/// Unknown when the driver does not time its fills and the disk did not take the time.
enum class LateParty { Nobody, DeviceClock, PassThread, Disk, Unknown };
QString LatePartyText(LateParty party);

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
    /// The first buffer interval, timed from Start (ms): kept out of `intervalUs`.
    double startUpMs = std::numeric_limits<double>::quiet_NaN();
    /// The driver's own pace; `paceKnown` false without acquisition or when the driver
    /// does not tell it.
    bool paceKnown = false;
    FillPaceFigures pace;
    SlowPasses slow;  ///< of the passes the overrun rule judged (without the one it ended)
    double headroomAsked = kDefaultHeadroom;
    bool overlappedWrite = false;  ///< writes went through the writer's queue
    Verdict verdict;
    double costNsPerPass = 0.0;
    double costFraction = 0.0;
    QString report;         ///< the 33-line results report
    bool streamed = false;  ///< the run streamed to disk (writer holds the disk's own side)
    WriterFigures writer;   ///< the writer thread's figures of the run's data file

    /// The verdict is "sustained".
    bool Sustained() const { return verdict.kind == VerdictKind::Sustained; }
    /// Whether the device kept its pace: no fill later than the ring absorbs.
    bool DeviceOnPace() const;
    /// The largest gap's lateness, gap − buffer period (NaN without a period).
    double GapLatenessMs() const;
    /// Who made the largest gap late (Nobody when it was not late).
    LateParty WhoWasLate() const;
    /// What the late party did, in words, with the figures ("the fill came 50.000 ms
    /// late ...: a stall of the whole machine").
    QString LateText() const;
    /// An overrun that the running average rule called after slow passes whose backlog the
    /// ring would have absorbed.
    bool OverrunRingWouldAbsorb() const;
    /// Why an overrun ended the run, in words; empty for any other outcome.
    QString OverrunText() const;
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

/// The verdict of a measurement whose other fields are filled in.
Verdict JudgeVerdict(const MeasurementResult& result);

/// Runs one measurement on a Run: starts it, lets it run until it ends by itself (an
/// overrun, a loss of data, a failure) or reaches its bound (seconds or buffers), or is
/// interrupted, then collects the figures, the runner's own per-pass record and the
/// verdict. Drives the user-interface thread's event loop meanwhile.
class Measurement {
public:
    /// `seconds` and `buffers` bound the run (0: no bound of that kind).
    Measurement(Run& run, double seconds, std::int64_t buffers);

    /// The headroom the verdict "sustained" asks (default kDefaultHeadroom).
    void SetHeadroomAsked(double headroom) { m_headroomAsked = headroom; }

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
    double m_headroomAsked = kDefaultHeadroom;
    bool m_interrupted = false;
    std::function<void(const MeasureProgress&)> m_progress;
    std::function<void(const PassRecord&)> m_sink;
};

}  // namespace kestrova::runner
