#include "runner_command.h"

#include "json_report.h"
#include "measurement.h"
#include "preflight.h"
#include "run.h"
#include "settings_store.h"
#include "sweep.h"
#include "sweep_plot.h"
#include "system_info.h"
#include "text_report.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

namespace kestrova::runner {

RunnerCommand::RunnerCommand(SettingsStore& store, RunMaker makeRun, QTextStream& out,
                             QTextStream& err, bool progress)
    : m_store(store), m_makeRun(std::move(makeRun)), m_out(out), m_err(err), m_progress(progress) {}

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
    m_err.flush();
    m_progressShown = true;
}

void RunnerCommand::EndProgress() {
    if (m_progressShown) {
        m_err << "\r\x1b[K";
        m_err.flush();
        m_progressShown = false;
    }
}

void RunnerCommand::Interrupt() {
    m_interrupted = true;
    if (m_current != nullptr) {
        m_current->Interrupt();
    }
}

int RunnerCommand::Execute(const QStringList& arguments) {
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
    }
    return 2;
}

MeasurementResult RunnerCommand::RunOnce(const AppSettings& settings, double seconds,
                                         std::int64_t buffers) {
    std::unique_ptr<Run> run = m_makeRun(settings);
    Measurement measurement(*run, seconds, buffers);
    measurement.SetHeadroomAsked(m_options.headroom);
    if (m_progress) {
        measurement.SetProgress([this](const MeasureProgress& p) {
            ShowProgress(QStringLiteral("%1 s  %2 buffers  total %3 ms  interval %4 ms")
                             .arg(p.elapsedS, 6, 'f', 1)
                             .arg(p.buffers)
                             .arg(p.totalMs, p.intervalMs));
        });
    }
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
    if (seconds <= 0.0 && m_options.buffers <= 0) {
        seconds = kDefaultMeasureSeconds;
    }
    if (m_interrupted) {
        return Fail(130, QStringLiteral("interrupted"));
    }
    const MeasurementResult result = RunOnce(m_settings, seconds, m_options.buffers);
    EndProgress();
    const int status = ExitStatusOf(result.outcome);

    if (m_options.json) {
        QJsonObject json = MeasurementJson(result);
        json.insert(QStringLiteral("settings"), SettingsJson(m_settings));
        json.insert(QStringLiteral("system"), SystemJson(ReadSystemInfo(m_settings.FileName)));
        json.insert(QStringLiteral("preflight"),
                    PreflightJson(RunPreflight(PreflightInputsFor(m_settings, seconds)), true));
        m_out << QJsonDocument(json).toJson(QJsonDocument::Indented);
    } else {
        m_out << MeasurementText(result);
    }
    m_out.flush();
    if (status != 0) {
        return Fail(status,
                    OutcomeText(result.outcome) +
                        (result.reason.isEmpty() || result.reason == OutcomeText(result.outcome)
                             ? QString()
                             : QStringLiteral(": ") + result.reason));
    }
    return 0;
}

RateSearch RunnerCommand::Search(const AppSettings& base, const QString& label) {
    AppSettings settings = base;
    settings.DisableDataAcquisition = 0;  // the search runs on the simulated driver
    const double seconds = m_options.buffers > 0     ? 0.0
                           : m_options.seconds > 0.0 ? m_options.seconds
                                                     : kDefaultTrialSeconds;
    int number = 0;
    const TrialFunction trial = [&](std::int32_t samplingRate) {
        AppSettings trialSettings = settings;
        trialSettings.SamplingRate = samplingRate;
        ++number;
        ShowProgress(
            QStringLiteral("%1trial %2 at %3 samples/s").arg(label).arg(number).arg(samplingRate));
        const MeasurementResult result = RunOnce(trialSettings, seconds, m_options.buffers);
        if (result.outcome == Outcome::Error) {
            m_searchError = result.reason;
        }
        TrialOutcome outcome{result.outcome, result.headroom, result.reason, QString()};
        if (result.outcome == Outcome::Completed && !result.DeviceOnPace()) {
            outcome.deviceBehind = result.verdict.reasons.value(1).text;
        }
        return outcome;
    };
    RateSearch search =
        runner::FindMaxRate(settings.SampleNumber, m_options.headroom, trial,
                            [this] { return m_interrupted || !m_searchError.isEmpty(); });
    EndProgress();
    return search;
}

QJsonObject RunnerCommand::SearchJson(const RateSearch& search) const {
    QJsonArray trials;
    for (const Trial& t : search.trials) {
        trials.append(QJsonObject{
            {QStringLiteral("bufferRate"), t.bufferRate},
            {QStringLiteral("samplingRate"), t.samplingRate},
            {QStringLiteral("outcome"), OutcomeText(t.result.outcome)},
            {QStringLiteral("headroom"), NumberOrNull(t.result.headroom)},
            {QStringLiteral("passed"), t.passed},
            {QStringLiteral("why"), t.why},
        });
    }
    return QJsonObject{
        {QStringLiteral("headroomAsked"), m_options.headroom},
        {QStringLiteral("trials"), trials},
        {QStringLiteral("maxBufferRate"), search.maxBufferRate},
        {QStringLiteral("maxSamplingRate"), search.maxSamplingRate},
        {QStringLiteral("headroomAtMax"), search.headroomAtMax},
        {QStringLiteral("boundary"), search.Boundary()},
    };
}

int RunnerCommand::FindMaxRate() {
    const RateSearch search = Search(m_settings, QString());
    AppSettings shown = m_settings;
    shown.DisableDataAcquisition = 0;
    if (m_options.json) {
        QJsonObject json{{QStringLiteral("settings"), SettingsJson(shown)},
                         {QStringLiteral("system"), SystemJson(ReadSystemInfo(shown.FileName))},
                         {QStringLiteral("search"), SearchJson(search)}};
        m_out << QJsonDocument(json).toJson(QJsonDocument::Indented);
    } else {
        m_out << "Highest sustainable rate for " << shown.SampleNumber
              << " samples per buffer, headroom " << FixedText(m_options.headroom, 2) << " asked\n";
        m_out << QStringLiteral("%1 %2 %3 %4 %5  %6\n")
                     .arg(QStringLiteral("trial"), 5)
                     .arg(QStringLiteral("buffers/s"), 11)
                     .arg(QStringLiteral("samples/s"), 12)
                     .arg(QStringLiteral("outcome"), 11)
                     .arg(QStringLiteral("headroom"), 9)
                     .arg(QStringLiteral("why"));
        for (qsizetype i = 0; i < search.trials.size(); ++i) {
            const Trial& t = search.trials[i];
            m_out << QStringLiteral("%1 %2 %3 %4 %5  %6\n")
                         .arg(i + 1, 5)
                         .arg(t.bufferRate, 11, 'f', 1)
                         .arg(t.samplingRate, 12)
                         .arg(OutcomeText(t.result.outcome), 11)
                         .arg(FixedText(t.result.headroom, 3), 9)
                         .arg(t.passed ? QStringLiteral("passed") : t.why);
        }
        if (search.maxBufferRate > 0.0) {
            m_out << "Highest sustained: " << search.maxSamplingRate << " samples/s ("
                  << FixedText(search.maxBufferRate, 1) << " buffers/s), headroom "
                  << FixedText(search.headroomAtMax, 3) << "; " << search.Boundary() << '\n';
        } else {
            m_out << "Highest sustained: none; " << search.Boundary() << '\n';
        }
    }
    m_out.flush();
    if (search.interrupted && m_interrupted) {
        return Fail(130, QStringLiteral("interrupted"));
    }
    if (!m_searchError.isEmpty()) {
        return Fail(1, m_searchError);
    }
    return 0;
}

int RunnerCommand::Sweep() {
    const SystemInfo system = ReadSystemInfo(m_settings.FileName);
    SweepResult sweep;
    sweep.machine = QStringLiteral("%1, %2 cores").arg(system.cpuModel).arg(system.cores);
    sweep.date = system.date;
    QJsonArray lines;
    for (const SweepSetup& setup : SweepSetups(m_options.vary)) {
        SweepLine line;
        line.label = setup.Label();
        QJsonArray points;
        for (const std::int32_t samples : m_options.sweepSamples) {
            AppSettings settings = setup.Apply(m_settings);
            settings.SampleNumber = samples;
            const RateSearch search = Search(
                settings, QStringLiteral("%1, %2 samples/buffer: ").arg(line.label).arg(samples));
            line.points.append(SweepPoint{samples, search.maxSamplingRate, search.headroomAtMax,
                                          search.boundedByDevice});
            QJsonObject point = SearchJson(search);
            point.insert(QStringLiteral("sampleNumber"), samples);
            points.append(point);
            if (m_interrupted || !m_searchError.isEmpty()) {
                break;
            }
        }
        lines.append(
            QJsonObject{{QStringLiteral("setup"), line.label}, {QStringLiteral("points"), points}});
        sweep.lines.append(line);
        if (m_interrupted || !m_searchError.isEmpty()) {
            break;
        }
    }
    if (m_options.json) {
        QJsonObject json{{QStringLiteral("settings"), SettingsJson(m_settings)},
                         {QStringLiteral("system"), SystemJson(system)},
                         {QStringLiteral("headroomAsked"), m_options.headroom},
                         {QStringLiteral("sweep"), lines}};
        m_out << QJsonDocument(json).toJson(QJsonDocument::Indented);
    } else {
        m_out << "Highest sustained sampling rate (samples/s), headroom "
              << FixedText(m_options.headroom, 2) << " asked; " << sweep.machine << ", "
              << sweep.date << '\n';
        m_out << QStringLiteral("%1").arg(QStringLiteral("samples/buffer"), -16);
        for (const SweepLine& line : sweep.lines) {
            m_out << "  " << line.label;
        }
        m_out << '\n';
        for (qsizetype row = 0; row < m_options.sweepSamples.size(); ++row) {
            m_out << QStringLiteral("%1").arg(m_options.sweepSamples[row], -16);
            for (const SweepLine& line : sweep.lines) {
                QString cell = QStringLiteral("-");
                if (row < line.points.size()) {
                    const SweepPoint& p = line.points[row];
                    cell =
                        p.maxSamplingRate > 0
                            ? QStringLiteral("%1 (%2%3)")
                                  .arg(p.maxSamplingRate)
                                  .arg(p.headroom, 0, 'f', 2)
                                  .arg(p.boundedByDevice ? QStringLiteral(", device") : QString())
                            : QStringLiteral("none");
                }
                m_out << "  " << cell.rightJustified(line.label.size());
            }
            m_out << '\n';
        }
    }
    m_out.flush();
    if (!m_options.plotFile.isEmpty()) {
        const QString error = SaveSweepPlot(sweep, m_options.plotFile);
        if (!error.isEmpty()) {
            return Fail(1, error);
        }
    }
    if (m_interrupted) {
        return Fail(130, QStringLiteral("interrupted"));
    }
    if (!m_searchError.isEmpty()) {
        return Fail(1, m_searchError);
    }
    return 0;
}

int RunnerCommand::Preflight() {
    const double seconds = m_options.seconds > 0.0 ? m_options.seconds : kDefaultMeasureSeconds;
    QList<PreflightCheck> checks = RunPreflight(PreflightInputsFor(m_settings, seconds));
    checks.append(WakeUpCheck(MeasureWakeUps(kWakeUpSeconds), m_settings));
    if (m_options.json) {
        m_out << QJsonDocument(
                     QJsonObject{{QStringLiteral("preflight"), PreflightJson(checks, false)},
                                 {QStringLiteral("system"),
                                  SystemJson(ReadSystemInfo(m_settings.FileName))}})
                     .toJson(QJsonDocument::Indented);
    } else {
        int warnings = 0;
        for (const PreflightCheck& check : checks) {
            m_out << QStringLiteral("%1 %2 %3\n")
                         .arg(check.ok ? QStringLiteral("ok     ") : QStringLiteral("warning"))
                         .arg(check.name + QLatin1Char(':'), -26)
                         .arg(check.value);
            if (!check.ok) {
                ++warnings;
                m_out << QStringLiteral("        fix: %1\n").arg(check.fix);
            }
        }
        m_out << checks.size() << " checks, " << warnings << " warnings\n";
    }
    m_out.flush();
    return 0;
}

}  // namespace kestrova::runner
