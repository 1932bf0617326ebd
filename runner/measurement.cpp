/*
 * Carries out one bounded run and turns what it left behind into a judged result. Execute puts a
 * recording pipeline in place of the run's own, starts the run, waits in a local event loop until
 * it has stopped, and puts the old pipeline back. Collect then copies the statistics, percentiles
 * and pace into the result, and JudgeVerdict draws the verdict from them. The order is fixed: the
 * judging functions read fields that Collect fills, so on a half-filled result they answer from
 * missing values. NaN in the buffer period marks a run that no device paced, and much of the code
 * branches on it.
 */
#include "measurement.h"

#include "acq_data.h"
#include "app_error.h"
#include "c_histogram.h"
#include "results_report.h"
#include "run.h"
#include "run_figures.h"
#include "stall_report.h"
#include "start_checks.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace kestrova::runner {

// These words also go into the JSON documents, so a change of wording changes what their readers
// see. There is no default label, which lets a compiler warn when an enumerator is added and not
// handled here.
QString OutcomeText(Outcome outcome) {
    switch (outcome) {
        case Outcome::Completed:
            return QStringLiteral("completed");
        case Outcome::Overrun:
            return QStringLiteral("overrun");
        case Outcome::DataLost:
            return QStringLiteral("data lost");
        case Outcome::Refused:
            return QStringLiteral("refused");
        case Outcome::Error:
            return QStringLiteral("error");
        case Outcome::Interrupted:
            return QStringLiteral("interrupted");
    }
    return {};
}

// A run that ended for a reason of its own keeps that reason even if a signal came too: Overrun
// with interrupted set is still an overrun. The flag decides only for None and StoppedByUser.
Outcome OutcomeOf(RunEnd reason, bool interrupted) {
    switch (reason) {
        case RunEnd::Overrun:
            return Outcome::Overrun;
        case RunEnd::DataLost:
            return Outcome::DataLost;
        case RunEnd::StartRefused:
        case RunEnd::SetupFailed:
        case RunEnd::DiskError:
            return Outcome::Error;
        case RunEnd::Interrupted:
            return Outcome::Interrupted;
        case RunEnd::None:
        case RunEnd::StoppedByUser:
            break;
    }
    // A signal that came once the run had stopped by itself still ends the measurement.
    return interrupted ? Outcome::Interrupted : Outcome::Completed;
}

// Scripts tell outcomes apart by these numbers, so each outcome has its own. A value outside the
// enum falls to the last line and counts as an error.
int ExitStatusOf(Outcome outcome) {
    switch (outcome) {
        case Outcome::Completed:
            return 0;
        case Outcome::Overrun:
            return 3;
        case Outcome::DataLost:
            return 4;
        case Outcome::Refused:
            return 2;
        case Outcome::Error:
            return 1;
        case Outcome::Interrupted:
            return 130;
    }
    return 1;
}

QString VerdictText(VerdictKind kind) {
    switch (kind) {
        case VerdictKind::Sustained:
            return QStringLiteral("sustained");
        case VerdictKind::Marginal:
            return QStringLiteral("marginal");
        case VerdictKind::NotSustained:
            return QStringLiteral("not sustained");
        case VerdictKind::NoDevicePace:
            return QStringLiteral("no device pace");
    }
    return {};
}

QString LatePartyText(LateParty party) {
    switch (party) {
        case LateParty::Nobody:
            return QStringLiteral("nobody");
        case LateParty::DeviceClock:
            return QStringLiteral("the device's clock");
        case LateParty::PassThread:
            return QStringLiteral("the thread that runs the passes");
        case LateParty::Disk:
            return QStringLiteral("the disk");
        case LateParty::Unknown:
            return QStringLiteral("unknown");
    }
    return {};
}

// Compares the worst lateness of a fill with what the ring can hold: 0.004 s is 4 ms, which a ring
// of 80 ms absorbs, and equality still passes. False also covers a driver that tells no pace and a
// run without a ring figure, so false alone does not prove the device slow; check paceKnown first.
bool MeasurementResult::DeviceOnPace() const {
    return paceKnown && std::isfinite(ringAbsorbsMs) &&
           pace.largestLatenessS * 1e3 <= ringAbsorbsMs;
}

// Negative when the gap was shorter than a period, and NaN without a period.
double MeasurementResult::GapLatenessMs() const {
    return gap.gapMs - bufferPeriodS * 1e3;
}

LateParty MeasurementResult::WhoWasLate() const {
    // Half of this lateness is the bar for blame. With a 10 ms period and a 16 ms gap it is 6 ms,
    // so the bar is 3 ms: fills 0.5 and then 4 ms late differ by 3.5 ms and point to the device's
    // clock. Had they differed by 1 ms, an earlier disk write of 3.2 ms would point to the disk.
    const double lateMs = GapLatenessMs();
    // Written as a negation so that NaN lands here too: without a period nobody is called late.
    if (!(lateMs > 0.0)) {
        return LateParty::Nobody;
    }
    // The fill after the gap came later than the one before it by at least half the
    // lateness: the clock thread itself did not run, so nothing on the machine did.
    if (std::isfinite(gap.fillLateMs) && std::isfinite(gap.earlierFillLateMs) &&
        gap.fillLateMs - gap.earlierFillLateMs >= lateMs / 2.0) {
        return LateParty::DeviceClock;
    }
    // The fill was on time: the handling was late, in the disk write of the pass before
    // or elsewhere on the thread that runs the passes.
    if (gap.earlierDiskMs >= lateMs / 2.0) {
        // Tested after the clock, so that a write which was slow because the whole machine stood
        // still is not blamed on the disk.
        return LateParty::Disk;
    }
    // The disk test needs no fill times and so comes first; beyond it, only fill times could clear
    // the device, and without them no one can be named.
    if (!std::isfinite(gap.fillLateMs) || !std::isfinite(gap.earlierFillLateMs)) {
        return LateParty::Unknown;
    }
    return LateParty::PassThread;
}

QString MeasurementResult::LateText() const {
    const auto ms = [](double value) { return QString::number(value, 'f', 3); };
    switch (WhoWasLate()) {
        case LateParty::Nobody:
            return QStringLiteral("no one was late");
        // The difference is a finite number here, as WhoWasLate returns this party only after
        // checking both fill times.
        case LateParty::DeviceClock:
            return QStringLiteral(
                       "the fill itself came %1 ms later than the one before: the machine "
                       "ran even the device's clock late, a stall of the whole machine")
                .arg(ms(gap.fillLateMs - gap.earlierFillLateMs));
        case LateParty::Disk:
            return QStringLiteral("the write in the pass before took %1 ms%2")
                .arg(ms(gap.earlierDiskMs),
                     overlappedWrite ? QStringLiteral(": the writer's queue was full") : QString());
        case LateParty::PassThread:
            return QStringLiteral(
                       "the fill was on time, the handling late (in the pass %1 ms, "
                       "waiting %2 ms)")
                .arg(ms(gap.passMs), ms(gap.waitMs));
        case LateParty::Unknown:
            return QStringLiteral(
                       "the driver does not time its fills (in the pass %1 ms, "
                       "waiting %2 ms)")
                .arg(ms(gap.passMs), ms(gap.waitMs));
    }
    return {};
}

// Begins with the rule that ended the run and adds the slow passes where they are known. The tests
// run from the ring that would have held, through a typical pass that is too long, to a backlog
// beyond the ring, and the first that fits gives the text.
QString MeasurementResult::OverrunText() const {
    if (outcome != Outcome::Overrun) {
        return {};
    }
    const QString rule =
        QStringLiteral(
            "the overrun rule (the running average pass time against the buffer period) ended the "
            "run at buffer %1")
            .arg(buffers);
    // Without a slow pass or a ring figure there is nothing to compare, so the rule stands alone.
    if (slow.count == 0 || !std::isfinite(ringAbsorbsMs)) {
        return rule;
    }
    const QString slowest = QStringLiteral("%1 ms at buffer %2")
                                .arg(QString::number(slow.slowestMs, 'f', 3))
                                .arg(slow.slowestBuffer);
    const QString slowText =
        slow.count == 1
            ? QStringLiteral("one slow pass (%1)").arg(slowest)
            : QStringLiteral("%1 slow passes (the slowest %2)").arg(slow.count).arg(slowest);
    if (OverrunRingWouldAbsorb()) {
        // The arg call belongs to the literal and is done before the plus, so the placeholders
        // filled are those of the added part, never of the rule's text.
        return rule + QStringLiteral(
                          " after %1 that the ring would have absorbed: they put the "
                          "passes %2 ms behind, the ring absorbs %3 ms")
                          .arg(slowText, QString::number(slow.largestBacklogMs, 'f', 3),
                               QString::number(ringAbsorbsMs, 'f', 1));
    }
    // The period is in seconds and the pass in microseconds, hence 1e6: a 0.01 s period is 10,000
    // µs, and a median of 10,400 µs takes this branch. The negation sends a NaN here as well.
    if (!(passUs.p50 < bufferPeriodS * 1e6)) {
        return rule + QStringLiteral(
                          " after %1: the typical pass (p50 %2 ms) is longer than the "
                          "%3 ms buffer period")
                          .arg(slowText, QString::number(passUs.p50 / 1e3, 'f', 3),
                               QString::number(bufferPeriodS * 1e3, 'f', 3));
    }
    // What remains is a typical pass that keeps up while the backlog of the slow ones reaches or
    // passes the ring's limit.
    return rule + QStringLiteral(
                      " after %1: they put the passes %2 ms behind, more than the ring "
                      "absorbs (%3 ms)")
                      .arg(slowText, QString::number(slow.largestBacklogMs, 'f', 3),
                           QString::number(ringAbsorbsMs, 'f', 1));
}

// With an 80 ms ring, a 30 ms backlog and a median pass of 6,000 µs in a 0.01 s period this is
// true. A backlog equal to the ring is not absorbed, as the comparison is strict.
bool MeasurementResult::OverrunRingWouldAbsorb() const {
    // The typical pass keeps up and the backlog of the slow ones fits the ring: the
    // average was pushed over the period by a few passes the ring would have held.
    return outcome == Outcome::Overrun && slow.count > 0 && std::isfinite(ringAbsorbsMs) &&
           slow.largestBacklogMs < ringAbsorbsMs && passUs.p50 < bufferPeriodS * 1e6;
}

// Appends its reasons in a fixed order: completion, device pace, headroom. All are listed even
// after one has failed, so that the reader sees the whole picture; only a run without a period
// stops short.
Verdict JudgeVerdict(const MeasurementResult& result) {
    Verdict verdict;
    // A run that ended normally without handling a buffer does not count as completed, as it shows
    // nothing about the rate.
    const bool completed = result.outcome == Outcome::Completed && result.buffers > 0;
    // The run's reason is added only when it says more than the outcome's own word. An interrupted
    // run, whose reason is also "interrupted", thus does not say it twice.
    verdict.reasons.append(VerdictReason{
        QStringLiteral("completed"), completed,
        completed ? QStringLiteral("the run completed, %1 buffers").arg(result.buffers)
        : result.buffers == 0
            ? QStringLiteral("no buffer was handled (%1)").arg(OutcomeText(result.outcome))
            : QStringLiteral("the run ended: %1")
                  .arg(result.reason.isEmpty() || result.reason == OutcomeText(result.outcome)
                           ? OutcomeText(result.outcome)
                           : OutcomeText(result.outcome) + QStringLiteral(", ") + result.reason)});
    // Leaves before the pace and headroom tests, which both need a period.
    if (std::isnan(result.bufferPeriodS)) {
        verdict.kind = VerdictKind::NoDevicePace;
        verdict.reasons.append(VerdictReason{
            QStringLiteral("device pace"), false,
            QStringLiteral("acquisition disabled: no device paced the run, so it says nothing "
                           "about a rate")});
        return verdict;
    }
    // An unknown pace counts as not kept, so such a run cannot come out as Sustained or Marginal.
    // The texts below tell the cases apart, and the two without figures come first so that no
    // missing number is printed.
    const bool onPace = result.DeviceOnPace();
    QString paceText;
    if (!result.paceKnown) {
        paceText = QStringLiteral("the driver does not tell its pace");
    } else if (!std::isfinite(result.ringAbsorbsMs)) {
        paceText = QStringLiteral("no buffer was handled: no pace to judge");
    } else if (onPace) {
        paceText = QStringLiteral(
                       "the device kept its pace: its latest fill came %1 ms after "
                       "its deadline; the ring absorbs %2 ms")
                       .arg(result.pace.largestLatenessS * 1e3, 0, 'f', 3)
                       .arg(result.ringAbsorbsMs, 0, 'f', 1);
    } else {
        paceText = QStringLiteral(
                       "the device fell behind its rate: its fills ran up to %1 ms behind "
                       "their deadlines (the one %2 s into the run), more than the ring "
                       "absorbs (%3 ms)")
                       .arg(result.pace.largestLatenessS * 1e3, 0, 'f', 3)
                       .arg(result.pace.largestLatenessAtS, 0, 'f', 2)
                       .arg(result.ringAbsorbsMs, 0, 'f', 1);
    }
    verdict.reasons.append(VerdictReason{QStringLiteral("device pace"), onPace, paceText});
    // NaN compares false, so a run without a timed pass does not meet the headroom asked.
    const bool headroom = result.headroom >= result.headroomAsked;
    verdict.reasons.append(VerdictReason{
        QStringLiteral("headroom"), headroom,
        std::isfinite(result.headroom)
            ? QStringLiteral("headroom %1 %2 the %3 asked (p99 pass %4 ms of a %5 ms buffer "
                             "period)")
                  .arg(result.headroom, 0, 'f', 3)
                  .arg(headroom ? QStringLiteral("at or above") : QStringLiteral("below"))
                  .arg(result.headroomAsked, 0, 'f', 2)
                  .arg(result.passUs.p99 / 1e3, 0, 'f', 3)
                  .arg(result.bufferPeriodS * 1e3, 0, 'f', 3)
            : QStringLiteral("no headroom: no pass was timed")});
    // Headroom decides only between Sustained and Marginal; completion and pace come before it,
    // and no amount of headroom makes up for either.
    verdict.kind = !(completed && onPace) ? VerdictKind::NotSustained
                   : headroom             ? VerdictKind::Sustained
                                          : VerdictKind::Marginal;
    return verdict;
}

// The slow tail decides, not the typical pass: a stage with a p99 share of 0.4 wins over one with
// 0.2, whatever their medians. On a tie max_element keeps the first in stage order, so with all
// shares 0 the first stage is returned. The shares must not be empty, and the reference lives no
// longer than this result.
const StageShare& MeasurementResult::Culprit() const {
    return *std::max_element(
        shares.begin(), shares.end(),
        [](const StageShare& a, const StageShare& b) { return a.p99 < b.p99; });
}

Measurement::Measurement(Run& run, double seconds, std::int64_t buffers)
    : m_run(run), m_seconds(seconds), m_buffers(buffers) {}

// The flag is set whether or not a run is active. Execute looks at it just before the start, so a
// signal during the set-up is not lost.
void Measurement::Interrupt() {
    m_interrupted = true;
    if (m_run.Controller().IsRunning()) {
        m_run.Controller().EndRun(RunEnd::Interrupted);
    }
}

// Blocks until the run has ended, yet keeps the event loop turning so that timers and the model's
// signals are served. Each way out goes through Collect, a refusal included, so the caller gets a
// result with a verdict in every case.
MeasurementResult Measurement::Execute() {
    MeasurementResult result;
    result.headroomAsked = m_headroomAsked;
    const AppSettings& settings = m_run.Settings();
    const bool driver = FlagClear(settings.DisableDataAcquisition);
    // A rate of 0 or less would give no usable period, so it is left unset, just as with
    // acquisition disabled.
    if (driver && settings.SamplingRate > 0) {
        result.bufferPeriodS = BufferPeriodSeconds(settings);
    }

    // All its memory is taken here, before the first pass, whatever the run's length.
    PassRecord record;
    if (m_sink) {
        // The gap series: room for every interval the bound lets through (a run without a
        // period is bounded by its buffers or at a generous guess).
        double expectedPasses = static_cast<double>(m_buffers);
        // A buffer limit settles the size by itself; otherwise time does: 10 s at a period of 0.01
        // s makes 1,000 passes.
        if (expectedPasses <= 0.0) {
            expectedPasses =
                std::isnan(result.bufferPeriodS) ? 1e6 : m_seconds / result.bufferPeriodS;
        }
        record.KeepIntervals(PassRecord::CapacityFor(expectedPasses));
    }
    // The recorder and its record live on this stack while the controller holds a pointer to the
    // recorder. Every return therefore has to hand the controller its own pipeline back first.
    RecordingPipeline recorder(m_run, record);
    recorder.SetBufferLimit(m_buffers);
    recorder.SetBufferPeriod(std::isnan(result.bufferPeriodS) ? 0.0 : result.bufferPeriodS);
    m_run.Controller().SetPipeline(&recorder);

    RunModel& model = m_run.Model();
    QEventLoop loop;
    // The Stop command going disabled is taken as the sign that the run is over, whatever ended
    // it. The connection is made before the start so that no end is missed, and it goes away with
    // the loop.
    QObject::connect(&model, &RunModel::enabledChanged, &loop,
                     [&loop](UiCommand command, bool enabled) {
                         if (command == UiCommand::ToolStop && !enabled) {
                             loop.quit();
                         }
                     });
    QElapsedTimer clock;
    QTimer bound;
    bound.setSingleShot(true);
    bound.setTimerType(Qt::PreciseTimer);  // a coarse timer may end a run 5% early
    // Reaching the time bound is an ordinary stop, so the outcome stays Completed. The check
    // covers a timeout that arrives after the run has already ended.
    QObject::connect(&bound, &QTimer::timeout, &loop, [this] {
        if (m_run.Controller().IsRunning()) {
            m_run.Controller().StopRun();
        }
    });
    QTimer progress;
    progress.setInterval(250);
    // The lambda refers to locals of this function; having the loop as its context object cuts the
    // connection when they go.
    QObject::connect(&progress, &QTimer::timeout, &loop, [&] {
        if (m_progress) {
            m_progress(MeasureProgress{clock.elapsed() / 1e3, recorder.Passes(),
                                       model.ValueText(StatRow::TotalTime),
                                       model.ValueText(StatRow::AverageBufferInterval)});
        }
    });

    // The start's own checks come before the chart set-up, which would raise on a value
    // they refuse (a negative SampleNumber): the setting is named, and nothing starts.
    const QString refusal = ErrorTextOf([this] {
        CheckStartSettings(m_run.Settings());
        m_run.Controller().EnableHistos();
        m_run.Controller().ChangeChartDataFormat();
    });
    // A null text means no error. The test is not for an empty one, so an error that carries no
    // words still refuses the start.
    if (!refusal.isNull()) {
        m_run.Controller().SetPipeline(&m_run.Pipeline());
        result.outcome = Outcome::Refused;
        result.reason = refusal;
        Collect(result, recorder, record);
        return result;
    }
    // Let the chart take its new format and paint before the start, as the window's
    // chart has long been on screen when the user presses Start: a first paint (fonts,
    // surfaces) inside the run would hold the first buffers back and fill the ring.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // Started after the painting, so the elapsed time leaves the chart's set-up out.
    clock.start();
    if (m_seconds > 0.0) {
        // The timer takes an int of milliseconds, at most 2,147,483,647. The cap of 2e9 keeps the
        // cast in range: a bound of 3,000,000 s is cut to 2,000,000 s, about 23 days.
        bound.start(static_cast<int>(std::min(m_seconds * 1e3, 2e9)));
    }
    progress.start();
    RunController& control = m_run.Controller();
    // A signal taken while the run was being set up ends the measurement before it starts.
    if (!m_interrupted) {
        control.StartRun();  // with acquisition disabled: returns once stopped
    }

    bool refused = false;
    // The controller can still report a running state after a failed set-up. This case has to be
    // caught before the loop, and StopRun below brings the controller out of that state.
    if (control.IsRunning() && control.EndReason() == RunEnd::SetupFailed) {
        // The driver refused the request (or the set-up was abandoned): nothing runs.
        refused = true;
        result.reason = control.EndMessage().isEmpty()
                            ? QStringLiteral("the acquisition could not be set up")
                            : control.EndMessage();
        control.StopRun();
    } else if (control.IsRunning()) {
        // Entered only while the run is still going. If StartRun has already returned from a
        // finished run, the signal that would quit the loop is past, and a quit before exec has no
        // effect.
        loop.exec();
    }
    progress.stop();
    bound.stop();
    result.elapsedS = clock.elapsed() / 1e3;
    m_run.Controller().SetPipeline(&m_run.Pipeline());

    // The refusal is decided here because OutcomeOf would turn SetupFailed into Error, with a
    // different exit status.
    result.outcome = refused ? Outcome::Refused : OutcomeOf(control.EndReason(), m_interrupted);
    if (!refused) {
        // A completed run has an empty reason; the refusal's reason was set above and is left
        // alone.
        result.reason = result.outcome == Outcome::Interrupted ? QStringLiteral("interrupted")
                        : result.outcome == Outcome::Completed ? QString()
                                                               : control.EndMessage();
    }
    Collect(result, recorder, record);
    return result;
}

// Gathers everything once the run is over. Later parts use earlier ones: the shares and the
// headroom need the percentiles, and the verdict needs them all.
void Measurement::Collect(MeasurementResult& result, const RecordingPipeline& recorder,
                          const PassRecord& record) {
    const RunStatistics& stats = m_run.Statistics();
    const AppSettings& settings = m_run.Settings();
    result.buffers = stats.BufferCount;
    const RunFigures figures = ComputeRunFigures(stats, settings);
    // The numbers are computed from the statistics, whereas the texts below are taken from the
    // model, as the user sees them.
    for (std::size_t row = 0; row < figures.size(); ++row) {
        result.figures[row] = figures[row].value;
    }
    for (int row = 0; row < kStatRowCount; ++row) {
        result.figureTexts[static_cast<std::size_t>(row)] =
            m_run.Model().ValueText(static_cast<StatRow>(row));
    }
    result.passUs = record.Of(&PassSample::passUs);
    result.intervalUs = record.Of(&PassSample::intervalUs);
    result.diskUs = record.Of(&PassSample::diskUs);
    // Without a pass there is no start-up interval to read, and the field keeps its initial value.
    if (record.Total() > 0) {
        result.startUpMs = record.StartUpUs() / 1e3;
    }
    for (int kind = 0; kind < kHistogramKindCount; ++kind) {
        const CHistogram* histogram = m_run.Data().Histogram(static_cast<HistogramKind>(kind));
        // A histogram that does not exist counts as empty.
        result.histogramCounts[static_cast<std::size_t>(kind)] =
            histogram != nullptr ? histogram->TotalCount() : 0;
    }

    // Shares of the period; without a period, of the median pass.
    const double budgetUs =
        std::isnan(result.bufferPeriodS) ? result.passUs.p50 : result.bufferPeriodS * 1e6;
    const std::array<std::pair<QString, float PassSample::*>, 4> stages{{
        {QStringLiteral("conversion"), &PassSample::conversionUs},
        {QStringLiteral("display"), &PassSample::displayUs},
        {QStringLiteral("disk"), &PassSample::diskUs},
        {QStringLiteral("processing"), &PassSample::processingUs},
    }};
    for (std::size_t i = 0; i < stages.size(); ++i) {
        const Percentiles p = record.Of(stages[i].second);
        // An empty record without a period leaves the budget at 0; the shares are then 0 and no
        // division takes place.
        result.shares[i] = StageShare{stages[i].first, budgetUs > 0.0 ? p.p50 / budgetUs : 0.0,
                                      budgetUs > 0.0 ? p.p99 / budgetUs : 0.0};
    }

    if (!std::isnan(result.bufferPeriodS) && result.passUs.count > 0) {
        // A p99 pass of 8,000 µs in a 0.01 s period leaves 1 - 0.8 = 0.2. The value goes below 0
        // when the p99 pass is longer than the period.
        result.headroom = 1.0 - result.passUs.p99 / (result.bufferPeriodS * 1e6);
        result.worstSlackMs = recorder.WorstSlackUs() / 1e3;
        // The whole ring in milliseconds: 8 buffers of 0.01 s absorb 80 ms.
        result.ringAbsorbsMs = result.bufferPeriodS * settings.BufferNumber * 1e3;
    }
    result.gap = recorder.Gap();
    result.overlappedWrite = settings.OverlappedWrite;
    // The overrun rule judged the passes before the one that ended the run (which also
    // closed the data file); any other run is judged whole.
    result.slow = result.outcome == Outcome::Overrun ? recorder.SlowBeforeLast() : recorder.Slow();
    // A null pace means that the driver tells none; without a period there are no deadlines to
    // hold it against either.
    if (recorder.Pace() != nullptr && !std::isnan(result.bufferPeriodS)) {
        result.paceKnown = true;
        result.pace = recorder.Pace()->Pace();
    }
    result.costNsPerPass = recorder.CostNsPerPass();
    result.costFraction = recorder.CostFraction();
    result.report = ResultsReportText(settings, m_run.Model());
    // Read once the file is closed: the writer thread has ended and its figures are final.
    result.streamed = FlagClear(settings.DisableDiskStream) && result.buffers > 0;
    result.writer = m_run.Writer().FiguresOfWriter();
    // Comes after all the fields it reads have been filled: outcome, buffers, pace, ring, headroom
    // and percentiles.
    result.verdict = JudgeVerdict(result);
    if (m_sink) {
        // The record belongs to Execute and is gone when that returns, so a sink has to take what
        // it wants to keep during the call.
        m_sink(record);
    }
}

}  // namespace kestrova::runner
