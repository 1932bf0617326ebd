#pragma once

#include "app_settings.h"
#include "measurement.h"
#include "program_options.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <span>

namespace kestrova::runner {

/// What one call of the runner does.
enum class RunnerMode { Measure, FindMaxRate, Sweep, Preflight, Compare, Hold, Help, Version };

/// The seconds a bare --preflight watches how late the machine wakes a sleeping thread,
/// and the longest look --preflight=SECONDS takes (a day).
inline constexpr double kWakeUpSeconds = 5.0;
inline constexpr double kLongestWakeUpSeconds = 86'400.0;

/// The command line of the runner, parsed. Durations in seconds.
struct RunnerOptions {
    RunnerMode mode = RunnerMode::Measure;
    bool json = false;
    double seconds = 0.0;                ///< 0: not given
    std::int64_t buffers = 0;            ///< 0: not given
    double headroom = kDefaultHeadroom;  ///< asked of every trial of a rate search
    double confirmSeconds = 20.0;        ///< each confirmation run of a rate search; 0: none
    bool confirmGiven = false;
    QList<std::int32_t> sweepSamples{10, 100, 1000, 10000};
    QStringList vary;          ///< flag keys whose combinations a sweep covers
    QString plotFile;          ///< .png or .svg; empty: no picture
    QStringList compareFiles;  ///< saved runs (--json) that --compare sets side by side
    double preflightSeconds = kWakeUpSeconds;  ///< how long --preflight watches the wake-ups
    double holdSeconds = 0.0;                  ///< --hold: how long a run must hold without a loss
    double holdRisk = 0.01;                    ///< the chance of a loss within it that is accepted
    QString saveGaps;    ///< where to write the run's gap series; empty: nowhere
    QString replayFile;  ///< --hold on a saved gap series instead of a measurement
};

/// The seconds a measurement or a trial runs when neither --seconds nor --buffers is
/// given.
inline constexpr double kDefaultMeasureSeconds = 10.0;
inline constexpr double kDefaultTrialSeconds = 3.0;
/// The seconds --hold measures the machine's stalls for when --seconds is not given.
inline constexpr double kDefaultHoldSeconds = 60.0;

/// Reads a duration: a positive decimal number with an optional unit, s (the default),
/// min, h or d, e.g. "90", "30min", "8h", "1.5d". Returns seconds, or 0 for bad text.
double ReadDuration(const QString& text);

/// The outcome of parsing: an empty error means the options and `settings` are set.
struct ParseResult {
    QString error;  ///< one line, for standard error
    bool ok() const { return error.isEmpty(); }
};

/// Parses the arguments (without the program name) into `options` and applies every
/// `--Key=Value` to `settings`. Stops at the first bad argument.
ParseResult ParseRunnerArguments(const QStringList& arguments, RunnerOptions& options,
                                 AppSettings& settings);

/// The runner's own options, in the order --help shows them (the 24 setting keys come
/// after them, from the settings table).
std::span<const ProgramOption> RunnerOptionTable();

/// An exit status of the runner and what it means.
struct RunnerExitStatus {
    int code;
    const char* meaning;
};
/// The exit statuses, in the order --help names them.
std::span<const RunnerExitStatus> RunnerExitStatuses();

/// What the runner does, one paragraph.
extern const char kRunnerSummary[];

/// How --hold answers, and how its tail is fitted: a section of --help.
QString HoldHelpText();

/// The text of --help: every option and every key with its default, and the exit
/// statuses.
QString RunnerHelpText();

}  // namespace kestrova::runner
