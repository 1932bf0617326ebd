/*
 * Turns one command line into one report and one exit status. Execute loads the stored settings,
 * lets the parser lay the command line over them, and hands over to the method of the chosen mode.
 * Measurements, search trials and confirmation runs all go through RunOnce, which builds a fresh
 * Run and publishes its Measurement in m_current so that Interrupt can reach it. Searches and
 * confirmations learn of trouble through m_interrupted and m_searchError, which their stop
 * callbacks read. Reports go to m_out, progress and reasons to m_err; a run or search that failed
 * still gets its report before Fail adds the reason.
 */
#include "runner_command.h"

#include "compare_report.h"
#include "gap_series.h"
#include "json_report.h"
#include "measurement.h"
#include "preflight.h"
#include "preflight_report.h"
#include "run.h"
#include "search_report.h"
#include "settings_store.h"
#include "stall_report.h"
#include "sweep.h"
#include "sweep_plot.h"
#include "sweep_report.h"
#include "system_info.h"
#include "text_report.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <cmath>

namespace kestrova::runner {

// The store and both streams are held by reference, so they must outlive the command; makeRun is
// moved in and owned.
RunnerCommand::RunnerCommand(SettingsStore& store, RunMaker makeRun, QTextStream& out,
                             QTextStream& err, bool progress)
    : m_store(store), m_makeRun(std::move(makeRun)), m_out(out), m_err(err), m_progress(progress) {}

// Clears a progress line first, so that the reason starts on an empty line. Hands the status back
// unchanged, which lets callers write "return Fail(...)".
int RunnerCommand::Fail(int status, const QString& reason) {
    EndProgress();
    m_err << "kestrova-run: " << reason << '\n';
    m_err.flush();
    return status;
}

void RunnerCommand::ShowProgress(const QString& line) {
    if (!m_progress) {
        return;
    }
    // Rewritten in place: back to the line's start, the text, then clear what is left.
    m_err << '\r' << line << "\x1b[K";
    // The line carries no newline, and without the flush it could sit in the stream's buffer
    // instead of showing.
    m_err.flush();
    m_progressShown = true;
}

// May be called more than once: the flag is cleared with the line, so the call inside Fail after
// one in Measure writes nothing. With progress off the flag is never set, and no escape codes
// reach a redirected m_err.
void RunnerCommand::EndProgress() {
    if (m_progressShown) {
        m_err << "\r\x1b[K";
        m_err.flush();
        m_progressShown = false;
    }
}

// The flag is set whether or not a measurement is running. Between two trials m_current is null,
// and then the flag alone ends the search through its stop callback.
void RunnerCommand::Interrupt() {
    m_interrupted = true;
    if (m_current != nullptr) {
        m_current->Interrupt();
    }
}

// Takes the object by value, so the stamp goes into a copy. The exit status becomes part of the
// document, so callers must have settled it before this call. The stream is not flushed here;
// callers do that after either kind of report.
void RunnerCommand::WriteJson(QJsonObject json, const QString& kind, int exitStatus) {
    StampDocument(json, kind, m_arguments, exitStatus);
    m_out << QJsonDocument(json).toJson(QJsonDocument::Indented);
}

int RunnerCommand::Execute(const QStringList& arguments) {
    // Kept before parsing, because WriteJson stamps the arguments into the document.
    m_arguments = arguments;
    // The stored settings must be in place before the parser runs: it writes the keys given on the
    // command line over them, and loading afterwards would undo those.
    LoadSettings(m_settings, m_store);
    const ParseResult parsed = ParseRunnerArguments(arguments, m_options, m_settings);
    if (!parsed.ok()) {
        return Fail(2, parsed.error);
    }
    switch (m_options.mode) {
        case RunnerMode::Help:
            m_out << RunnerHelpText();
            m_out.flush();
            return 0;
        case RunnerMode::Version:
            m_out << VersionText("kestrova-run");
            m_out.flush();
            return 0;
        case RunnerMode::Measure:
            return Measure();
        case RunnerMode::FindMaxRate:
            return FindMaxRate();
        case RunnerMode::Sweep:
            return Sweep();
        case RunnerMode::Preflight:
            return Preflight();
        case RunnerMode::Compare:
            return Compare();
        case RunnerMode::Hold:
            return Hold();
    }
    // Reached only when the mode is none of the enumerators above. The switch has no default case,
    // so that a compiler can warn when a new mode is not handled.
    return 2;
}

namespace {

/// A run as a search's trial or a confirmation run sees it.
TrialOutcome TrialOf(const MeasurementResult& result) {
    // The values are positional: their order must follow TrialOutcome.
    TrialOutcome outcome{result.outcome,     result.headroom, result.reason,
                         result.Sustained(), result.elapsedS, QString()};
    // A run can complete although the device fell behind its rate. The second reason of the
    // verdict is then passed on; value(1) gives an empty text when there is no second one.
    if (result.outcome == Outcome::Completed && !result.DeviceOnPace()) {
        outcome.deviceBehind = result.verdict.reasons.value(1).text;
    }
    return outcome;
}

}  // namespace

MeasurementResult RunnerCommand::RunOnce(const AppSettings& settings, double seconds,
                                         std::int64_t buffers, const QString& label,
                                         std::function<void(const PassRecord&)> sink) {
    // Declared before the measurement that works on it, so it is destroyed after it.
    std::unique_ptr<Run> run = m_makeRun(settings);
    Measurement measurement(*run, seconds, buffers);
    measurement.SetRecordSink(std::move(sink));
    measurement.SetHeadroomAsked(m_options.headroom);
    if (m_progress) {
        // Captures the label by value, so the callback does not depend on the caller's string.
        measurement.SetProgress([this, label](const MeasureProgress& p) {
            // The arg calls bind to the literal before the label is put in front, so a % in the
            // label is left alone. The elapsed time is padded to six characters, which keeps the
            // line steady: 12.34 s shows as "  12.3".
            ShowProgress(label + QStringLiteral("%1 s  %2 buffers  total %3 ms  interval %4 ms")
                                     .arg(p.elapsedS, 6, 'f', 1)
                                     .arg(p.buffers)
                                     .arg(p.totalMs, p.intervalMs));
        });
    }
    // Points at a local object, so it is set just for the time of Execute and cleared straight
    // after. Left set, it would have Interrupt call a measurement that no longer exists.
    m_current = &measurement;
    MeasurementResult result = measurement.Execute();
    m_current = nullptr;
    // The runner removes the data file the program made, as the program does when it
    // closes: only one that this run opened, never one it did not touch.
    run->Controller().RemoveCreatedDataFile();
    return result;
}

int RunnerCommand::Measure() {
    double seconds = m_options.seconds;
    // The default length applies when neither limit was given. With --buffers=500 alone it is not
    // applied, and the count ends the run.
    if (seconds <= 0.0 && m_options.buffers <= 0) {
        seconds = kDefaultMeasureSeconds;
    }
    // An interrupt that came before the run found m_current null and could only set the flag.
    // Testing it here avoids building a Run at all.
    if (m_interrupted) {
        return Fail(130, QStringLiteral("interrupted"));
    }
    // Filled by the sink below through a reference. The sink is moved into the Measurement, which
    // ends inside RunOnce, while this vector lives on until SaveGaps has used it.
    std::vector<double> intervals;
    const MeasurementResult result =
        RunOnce(m_settings, seconds, m_options.buffers, QString(), [&](const PassRecord& record) {
            if (!m_options.saveGaps.isEmpty()) {
                intervals = IntervalsOf(record);
            }
        });
    // The progress line must go before the report is written, since both streams may end on the
    // same terminal.
    EndProgress();
    // The status of the run alone; a failure to save the series is merged in below and never
    // replaces a non-zero status.
    const int status = ExitStatusOf(result.outcome);
    // A series is saved whatever the outcome: a run that lost data ends it.
    const QString saveError =
        m_options.saveGaps.isEmpty() ? QString() : SaveGaps(m_settings, result, intervals);

    // System information and the preflight checks are read here, after the run has ended, so their
    // work does not fall into the measured time.
    if (m_options.json) {
        QJsonObject json = MeasurementJson(result);
        json.insert(QStringLiteral("settings"), SettingsJson(m_settings));
        json.insert(QStringLiteral("system"), SystemJson(ReadSystemInfo(m_settings.FileName)));
        json.insert(QStringLiteral("preflight"),
                    PreflightJson(RunPreflight(PreflightInputsFor(m_settings, seconds)), true));
        // The document carries the status the runner ends with: a series it could not save
        // fails a run that held.
        WriteJson(json, QStringLiteral("run"), saveError.isEmpty() || status != 0 ? status : 1);
    } else {
        m_out << MeasurementText(result);
    }
    m_out.flush();
    // A failed save turns a run that held into status 1. A run that already failed keeps its own
    // status, so a script still sees 4 for lost data even when the series could not be written
    // either.
    if (!saveError.isEmpty() && status == 0) {
        return Fail(1, saveError);
    }
    if (!saveError.isEmpty()) {
        // Written directly instead of through Fail, because the Fail below still has to report the
        // outcome and return its status. Standard error then carries two lines.
        m_err << "kestrova-run: " << saveError << '\n';
    }
    if (status != 0) {
        // The reason is added when it says more than the outcome: outcome "A" with reason "A" or
        // no reason prints "A", with reason "B" it prints "A: B".
        return Fail(status,
                    OutcomeText(result.outcome) +
                        (result.reason.isEmpty() || result.reason == OutcomeText(result.outcome)
                             ? QString()
                             : QStringLiteral(": ") + result.reason));
    }
    return 0;
}

// Returns the reason as text and leaves the exit status to Measure. Both refusals come before
// anything is written, so they leave the target file untouched.
QString RunnerCommand::SaveGaps(const AppSettings& settings, const MeasurementResult& result,
                                const std::vector<double>& intervalsUs) {
    // NaN marks a run without a period, and it equals nothing, itself included, so a comparison
    // with == would not find it.
    if (std::isnan(result.bufferPeriodS)) {
        return QStringLiteral("--save-gaps: a run without acquisition has no buffer period");
    }
    // An interval needs two passes, so a run that ended earlier has none to save.
    if (intervalsUs.empty()) {
        return QStringLiteral("--save-gaps: no interval between two buffers to save");
    }
    const SystemInfo system = ReadSystemInfo(settings.FileName);
    GapSeries series;
    // Computed from the settings and in microseconds, like the intervals. The period in the
    // result, in seconds, serves here just to tell whether there was one.
    series.periodUs = DevicePeriodUs(settings.SampleNumber, settings.SamplingRate);
    series.sampleNumber = settings.SampleNumber;
    series.samplingRate = settings.SamplingRate;
    series.bufferNumber = settings.BufferNumber;
    series.machine = QStringLiteral("%1, %2 cores, %3")
                         .arg(system.cpuModel)
                         .arg(system.cores)
                         .arg(system.kernel);
    series.date = system.date;
    // Saved with the intervals, so that a reader of the series can tell whether a loss cut it
    // short.
    series.outcome = OutcomeText(result.outcome);
    series.intervalsUs = intervalsUs;
    return SaveGapSeries(series, m_options.saveGaps);
}

// Runs trials for one set of settings. FindMaxRate calls it once, Sweep once per setup and
// samples-per-buffer value. On an error or an interrupt it still returns what the search has, and
// the caller looks at m_searchError and m_interrupted.
RateSearch RunnerCommand::Search(const AppSettings& base, const QString& label) {
    AppSettings settings = base;
    settings.DisableDataAcquisition = 0;  // the search runs on the simulated driver
    // A buffer count wins and sets the time to 0; otherwise --seconds applies, otherwise the trial
    // default. With --buffers=1000 this is 0, with --seconds=5 it is 5.
    const double seconds = m_options.buffers > 0     ? 0.0
                           : m_options.seconds > 0.0 ? m_options.seconds
                                                     : kDefaultTrialSeconds;
    int number = 0;
    const TrialFunction trial = [&](std::int32_t samplingRate) {
        // A fresh copy for each trial, so that one trial's rate never stays in the base settings.
        AppSettings trialSettings = settings;
        trialSettings.SamplingRate = samplingRate;
        ++number;
        const QString trialLabel =
            QStringLiteral("%1trial %2 at %3 samples/s: ").arg(label).arg(number).arg(samplingRate);
        // Shown before the run, so the line names the new trial while its first progress report is
        // still to come.
        ShowProgress(trialLabel);
        const MeasurementResult result =
            RunOnce(trialSettings, seconds, m_options.buffers, trialLabel);
        // An error says nothing about the rate, so it is kept apart from the outcomes a search
        // learns from. Setting m_searchError makes the stop callback below answer true.
        if (result.outcome == Outcome::Error) {
            m_searchError = result.reason;
        }
        return TrialOf(result);
    };
    // The namespace must be spelled out: inside this class the bare name finds the member function
    // FindMaxRate, which hides the free one.
    RateSearch search =
        runner::FindMaxRate(settings.SampleNumber, m_options.headroom, trial,
                            [this] { return m_interrupted || !m_searchError.isEmpty(); });
    EndProgress();
    return search;
}

// Works like Search, with two differences: each run lasts confirmSeconds and the buffer count is
// 0, so --buffers does not shorten a confirmation. The settings are used as they come, so the
// caller must already have acquisition switched on.
Confirmation RunnerCommand::Confirm(const AppSettings& settings, const RateSearch& search) {
    int number = 0;
    const TrialFunction run = [&](std::int32_t samplingRate) {
        AppSettings runSettings = settings;
        runSettings.SamplingRate = samplingRate;
        ++number;
        const QString label = QStringLiteral("confirming %1 samples/s for %2 s (run %3): ")
                                  .arg(samplingRate)
                                  .arg(FixedText(m_options.confirmSeconds, 1))
                                  .arg(number);
        ShowProgress(label);
        const MeasurementResult result = RunOnce(runSettings, m_options.confirmSeconds, 0, label);
        // Shares m_searchError with the search, so FindMaxRate needs to look in one place for an
        // error from either stage.
        if (result.outcome == Outcome::Error) {
            m_searchError = result.reason;
        }
        return TrialOf(result);
    };
    Confirmation confirmation =
        ConfirmMaxRate(search, settings.SampleNumber, m_options.confirmSeconds, run,
                       [this] { return m_interrupted || !m_searchError.isEmpty(); });
    EndProgress();
    return confirmation;
}

int RunnerCommand::FindMaxRate() {
    const RateSearch search = Search(m_settings, QString());
    // The report shows this copy, because the trials ran with acquisition on even when the
    // settings given had it off.
    AppSettings shown = m_settings;
    shown.DisableDataAcquisition = 0;
    Confirmation confirmation;
    // Set even when no confirmation follows, so that the report carries the length asked, 0
    // included.
    confirmation.seconds = m_options.confirmSeconds;
    if (m_options.confirmSeconds > 0.0) {
        confirmation = Confirm(shown, search);
    }
    int status = 0;
    QString reason;
    // The stop callbacks answer true for an error as well as for a signal, so m_interrupted is
    // needed to tell the two apart. The results are tested too: a signal that comes after both
    // stages have finished does not turn a complete answer into status 130.
    if ((search.interrupted || confirmation.interrupted) && m_interrupted) {
        status = 130;
        reason = QStringLiteral("interrupted");
    } else if (!m_searchError.isEmpty()) {
        status = 1;
        reason = m_searchError;
    }
    if (m_options.json) {
        WriteJson(
            QJsonObject{{QStringLiteral("settings"), SettingsJson(shown)},
                        {QStringLiteral("system"), SystemJson(ReadSystemInfo(shown.FileName))},
                        {QStringLiteral("search"), SearchJson(search, m_options.headroom)},
                        {QStringLiteral("confirmation"), ConfirmationJson(confirmation)}},
            QStringLiteral("search"), status);
    } else {
        m_out << SearchText(search, shown.SampleNumber, m_options.headroom);
        m_out << ConfirmationText(confirmation);
    }
    m_out.flush();
    // The reason follows the report, which has already been written and flushed.
    return status == 0 ? 0 : Fail(status, reason);
}

int RunnerCommand::Sweep() {
    // Read once for the whole sweep; the plot, the report and the JSON document share it.
    const SystemInfo system = ReadSystemInfo(m_settings.FileName);
    SweepResult sweep;
    sweep.machine = QStringLiteral("%1, %2 cores").arg(system.cpuModel).arg(system.cores);
    sweep.date = system.date;
    for (const SweepSetup& setup : SweepSetups(m_options.vary)) {
        SweepLine line;
        line.label = setup.Label();
        QList<RateSearch> searches;
        for (const std::int32_t samples : m_options.sweepSamples) {
            // Starts from the unchanged settings for each point, so neither a setup nor a sample
            // count carries over to the next.
            AppSettings settings = setup.Apply(m_settings);
            settings.SampleNumber = samples;
            const RateSearch search = Search(
                settings, QStringLiteral("%1, %2 samples/buffer: ").arg(line.label).arg(samples));
            // Appended before the test for an interrupt, so a search that was cut short still
            // leaves its point in the line.
            line.points.append(SweepPoint{samples, search.maxSamplingRate, search.headroomAtMax,
                                          search.boundedByDevice});
            searches.append(search);
            // Leaves the inner loop only. The unfinished line is still appended below, and the
            // same test then ends the outer loop, so picture and report show what was found so
            // far.
            if (m_interrupted || !m_searchError.isEmpty()) {
                break;
            }
        }
        sweep.lines.append(line);
        sweep.searches.append(searches);
        if (m_interrupted || !m_searchError.isEmpty()) {
            break;
        }
    }
    // The picture first: a report carries the exit status, and a picture that cannot be
    // saved makes it 1.
    int status = 0;
    QString reason;
    if (!m_options.plotFile.isEmpty()) {
        // An empty text means the picture was saved.
        reason = SaveSweepPlot(sweep, m_options.plotFile);
        status = reason.isEmpty() ? 0 : 1;
    }
    // A picture that could not be saved outranks the interrupt: with both, the status is 1 and the
    // reason is the file's.
    if (status == 0 && m_interrupted) {
        status = 130;
        reason = QStringLiteral("interrupted");
    } else if (status == 0 && !m_searchError.isEmpty()) {
        status = 1;
        reason = m_searchError;
    }
    if (m_options.json) {
        WriteJson(QJsonObject{{QStringLiteral("settings"), SettingsJson(m_settings)},
                              {QStringLiteral("system"), SystemJson(system)},
                              {QStringLiteral("headroomAsked"), m_options.headroom},
                              {QStringLiteral("sweep"), SweepJson(sweep, m_options.headroom)}},
                  QStringLiteral("sweep"), status);
    } else {
        m_out << SweepText(sweep, m_options.sweepSamples, m_options.headroom);
    }
    m_out.flush();
    return status == 0 ? 0 : Fail(status, reason);
}

// Returns 0 whatever the checks find; the findings are in the report, not in the exit status.
int RunnerCommand::Preflight() {
    const double seconds = m_options.seconds > 0.0 ? m_options.seconds : kDefaultMeasureSeconds;
    QList<PreflightCheck> checks = RunPreflight(PreflightInputsFor(m_settings, seconds));
    // The wake-up check is not part of RunPreflight. It rests on a watch of its own that takes
    // preflightSeconds, so the preflight section in Measure's JSON goes without it.
    checks.append(WakeUpCheck(MeasureWakeUps(m_options.preflightSeconds, RingAbsorbsMs(m_settings)),
                              m_settings));
    if (m_options.json) {
        WriteJson(QJsonObject{{QStringLiteral("preflight"), PreflightJson(checks, false)},
                              {QStringLiteral("system"),
                               SystemJson(ReadSystemInfo(m_settings.FileName))}},
                  QStringLiteral("preflight"), 0);
    } else {
        m_out << PreflightText(checks);
    }
    m_out.flush();
    return 0;
}

int RunnerCommand::Compare() {
    // Keeps the order of the command line. The parser has already refused fewer than two files.
    QList<SavedRun> runs;
    for (const QString& file : m_options.compareFiles) {
        SavedRun run;
        const QString error = ReadSavedRun(file, run);
        // One unreadable file ends the command before any report is written, even when the others
        // were read.
        if (!error.isEmpty()) {
            return Fail(2, error);
        }
        runs.append(run);
    }
    const Comparison comparison = CompareRuns(runs);
    int status = 0;
    QString reason;
    // The picture comes before the report here too, because the JSON document carries the status
    // that a failed save changes.
    if (!m_options.plotFile.isEmpty()) {
        reason = SaveComparePlot(comparison, m_options.plotFile);
        status = reason.isEmpty() ? 0 : 1;
    }
    if (m_options.json) {
        WriteJson(CompareJson(comparison), QStringLiteral("compare"), status);
    } else {
        m_out << CompareText(comparison);
    }
    m_out.flush();
    return status == 0 ? 0 : Fail(status, reason);
}

}  // namespace kestrova::runner
