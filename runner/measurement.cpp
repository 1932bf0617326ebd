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

const StageShare& MeasurementResult::Culprit() const {
    return *std::max_element(
        shares.begin(), shares.end(),
        [](const StageShare& a, const StageShare& b) { return a.p99 < b.p99; });
}

Measurement::Measurement(Run& run, double seconds, std::int64_t buffers)
    : m_run(run), m_seconds(seconds), m_buffers(buffers) {}

void Measurement::Interrupt() {
    m_interrupted = true;
    if (m_run.Controller().IsRunning()) {
        m_run.Controller().EndRun(RunEnd::Interrupted);
    }
}

MeasurementResult Measurement::Execute() {
    MeasurementResult result;
    const AppSettings& settings = m_run.Settings();
    const bool driver = FlagClear(settings.DisableDataAcquisition);
    if (driver && settings.SamplingRate > 0) {
        result.bufferPeriodS = BufferPeriodSeconds(settings);
    }

    // Room for every pass the bound lets through (a run without a period is bounded by
    // its buffers or at a generous guess); all of it is taken before the first pass.
    double expectedPasses = static_cast<double>(m_buffers);
    if (expectedPasses <= 0.0) {
        expectedPasses = std::isnan(result.bufferPeriodS) ? 1e6 : m_seconds / result.bufferPeriodS;
    }
    PassRecord record(PassRecord::CapacityFor(expectedPasses));
    RecordingPipeline recorder(m_run, record);
    recorder.SetBufferLimit(m_buffers);
    recorder.SetBufferPeriod(std::isnan(result.bufferPeriodS) ? 0.0 : result.bufferPeriodS);
    m_run.Controller().SetPipeline(&recorder);

    RunModel& model = m_run.Model();
    QEventLoop loop;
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
    QObject::connect(&bound, &QTimer::timeout, &loop, [this] {
        if (m_run.Controller().IsRunning()) {
            m_run.Controller().StopRun();
        }
    });
    QTimer progress;
    progress.setInterval(250);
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
    clock.start();
    if (m_seconds > 0.0) {
        bound.start(static_cast<int>(std::min(m_seconds * 1e3, 2e9)));
    }
    progress.start();
    RunController& control = m_run.Controller();
    // A signal taken while the run was being set up ends the measurement before it starts.
    if (!m_interrupted) {
        control.StartRun();  // with acquisition disabled: returns once stopped
    }

    bool refused = false;
    if (control.IsRunning() && control.EndReason() == RunEnd::SetupFailed) {
        // The driver refused the request (or the set-up was abandoned): nothing runs.
        refused = true;
        result.reason = control.EndMessage().isEmpty()
                            ? QStringLiteral("the acquisition could not be set up")
                            : control.EndMessage();
        control.StopRun();
    } else if (control.IsRunning()) {
        loop.exec();
    }
    progress.stop();
    bound.stop();
    result.elapsedS = clock.elapsed() / 1e3;
    m_run.Controller().SetPipeline(&m_run.Pipeline());

    result.outcome = refused ? Outcome::Refused : OutcomeOf(control.EndReason(), m_interrupted);
    if (!refused) {
        result.reason = result.outcome == Outcome::Interrupted ? QStringLiteral("interrupted")
                        : result.outcome == Outcome::Completed ? QString()
                                                               : control.EndMessage();
    }
    Collect(result, recorder, record);
    return result;
}

void Measurement::Collect(MeasurementResult& result, const RecordingPipeline& recorder,
                          const PassRecord& record) {
    const RunStatistics& stats = m_run.Statistics();
    const AppSettings& settings = m_run.Settings();
    result.buffers = stats.BufferCount;
    const RunFigures figures = ComputeRunFigures(stats, settings);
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
    result.recordWrapped = record.Wrapped();
    for (int kind = 0; kind < kHistogramKindCount; ++kind) {
        const CHistogram* histogram = m_run.Data().Histogram(static_cast<HistogramKind>(kind));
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
        result.shares[i] = StageShare{stages[i].first, budgetUs > 0.0 ? p.p50 / budgetUs : 0.0,
                                      budgetUs > 0.0 ? p.p99 / budgetUs : 0.0};
    }

    if (!std::isnan(result.bufferPeriodS) && result.passUs.count > 0) {
        result.headroom = 1.0 - result.passUs.p99 / (result.bufferPeriodS * 1e6);
        result.worstSlackMs = recorder.WorstSlackUs() / 1e3;
        result.ringAbsorbsMs = result.bufferPeriodS * settings.BufferNumber * 1e3;
    }
    result.gap = recorder.Gap();
    result.costNsPerPass = recorder.CostNsPerPass();
    result.costFraction = recorder.CostFraction();
    result.report = ResultsReportText(settings, m_run.Model());
    // Read once the file is closed: the writer thread has ended and its figures are final.
    result.streamed = FlagClear(settings.DisableDiskStream) && result.buffers > 0;
    result.writer = m_run.Writer().FiguresOfWriter();
    if (m_sink) {
        m_sink(record);
    }
}

}  // namespace kestrova::runner
