#pragma once

#include "app_settings.h"
#include "runner_options.h"

#include "rate_search.h"

#include <QJsonObject>
#include <QStringList>
#include <QTextStream>

#include <functional>
#include <memory>
#include <vector>

namespace kestrova {
class Run;
class SettingsStore;
}  // namespace kestrova

namespace kestrova::runner {

/// Builds a Run on the given settings (the program: on the simulated driver family and
/// its offscreen chart).
using RunMaker = std::function<std::unique_ptr<Run>(const AppSettings& settings)>;

/// The runner's command: parses the arguments, loads the stored settings (never saving
/// them), runs what the options ask and writes the report to `out`, a one-line reason
/// to `err`, and a progress line to `err` when `progress` is set (a terminal). Returns
/// the exit status. User-interface thread; needs a running application object.
class RunnerCommand {
public:
    RunnerCommand(SettingsStore& store, RunMaker makeRun, QTextStream& out, QTextStream& err,
                  bool progress);

    int Execute(const QStringList& arguments);
    /// A signal arrived: ends the current run as interrupted, and any search with it.
    void Interrupt();

private:
    int Measure();
    int FindMaxRate();
    int Sweep();
    int Preflight();
    int Compare();
    int Hold();
    int Fail(int status, const QString& reason);
    /// Writes a JSON document with what every document carries (json_report.h).
    void WriteJson(QJsonObject json, const QString& kind, int exitStatus);
    void ShowProgress(const QString& line);
    void EndProgress();

    MeasurementResult RunOnce(const AppSettings& settings, double seconds, std::int64_t buffers,
                              const QString& label,
                              std::function<void(const PassRecord&)> sink = {});
    /// Writes the run's gap series to --save-gaps; returns an empty text or why it failed.
    QString SaveGaps(const AppSettings& settings, const MeasurementResult& result,
                     const std::vector<double>& intervalsUs);
    RateSearch Search(const AppSettings& settings, const QString& label);
    Confirmation Confirm(const AppSettings& settings, const RateSearch& search);

    SettingsStore& m_store;
    RunMaker m_makeRun;
    QTextStream& m_out;
    QTextStream& m_err;
    bool m_progress;
    bool m_interrupted = false;
    bool m_progressShown = false;
    Measurement* m_current = nullptr;
    QString m_searchError;
    QStringList m_arguments;
    RunnerOptions m_options;
    AppSettings m_settings;
};

}  // namespace kestrova::runner
