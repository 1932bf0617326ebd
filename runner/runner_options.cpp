#include "runner_options.h"

#include "decimal_text.h"
#include "setting_keys.h"

#include <algorithm>
#include <array>
#include <optional>

namespace kestrova::runner {

namespace {

/// Splits "--name=value" into name and value; `hasValue` is false without "=".
struct Argument {
    QString name;
    QString value;
    bool hasValue = false;
};

Argument Split(const QString& argument) {
    Argument result;
    const QString body = argument.mid(2);
    const qsizetype equals = body.indexOf(QLatin1Char('='));
    if (equals < 0) {
        result.name = body;
    } else {
        result.name = body.left(equals);
        result.value = body.mid(equals + 1);
        result.hasValue = true;
    }
    return result;
}

// --seconds: digits with an optional fraction, no sign, no exponent, no blanks.
constexpr DecimalRules kSecondsText{.sign = false, .exponent = false};
// --buffers and each count of --sweep: a whole number, blanks around allowed.
constexpr DecimalRules kCountText{.blanksAround = true, .fraction = false, .exponent = false};
// --headroom: any decimal text with blanks around.
constexpr DecimalRules kHeadroomText{.blanksAround = true};

bool ParsePositive(const QString& text, double& out) {
    const std::optional<double> value = ReadDecimal(text, kSecondsText);
    if (!value || *value <= 0.0) {
        return false;
    }
    out = *value;
    return true;
}

// Switches that a sweep may vary: the ones that turn a stage or a cost on or off.
bool IsFlagKey(const SettingKey& key) {
    return std::holds_alternative<std::int32_t AppSettings::*>(key.field) && key.min == 0 &&
           key.max == 1;
}

QString NeedsValue(const Argument& arg) {
    if (!arg.hasValue || arg.value.isEmpty()) {
        return QStringLiteral("--%1 needs a value: --%1=VALUE").arg(arg.name);
    }
    return {};
}

QString NoValue(const Argument& arg) {
    return arg.hasValue ? QStringLiteral("--%1 takes no value").arg(arg.name) : QString();
}

/// What the options before this one have set that the ones after it check.
struct ParseState {
    int modes = 0;
    bool done = false;  ///< the rest of the command line is not read
};

using Apply = QString (*)(const Argument&, RunnerOptions&, ParseState&);

struct OptionRow {
    ProgramOption option;
    Apply apply;
};

QString ApplyMode(const Argument& arg, RunnerOptions& options, ParseState& state, RunnerMode mode) {
    options.mode = mode;
    ++state.modes;
    return NoValue(arg);
}

// In the order --help shows them.
const std::array<OptionRow, 11> kOptions = {{
    {{"seconds", OptionValue::Required, "N",
      "run for N seconds (default 10; 3 per trial of a search)"},
     [](const Argument& arg, RunnerOptions& options, ParseState&) {
         QString error = NeedsValue(arg);
         if (error.isEmpty() && !ParsePositive(arg.value, options.seconds)) {
             error = QStringLiteral("--seconds=%1: not a positive number").arg(arg.value);
         }
         return error;
     }},
    {{"buffers", OptionValue::Required, "N", "run for N buffers instead"},
     [](const Argument& arg, RunnerOptions& options, ParseState&) {
         QString error = NeedsValue(arg);
         bool ok = false;
         const std::optional<QString> token = DecimalToken(arg.value, kCountText);
         const qlonglong value = token ? token->toLongLong(&ok) : 0;
         if (error.isEmpty() && (!ok || value < 1)) {
             error = QStringLiteral("--buffers=%1: not a positive whole number").arg(arg.value);
         }
         options.buffers = value;
         return error;
     }},
    {{"json", OptionValue::None, "", "print one JSON document instead of the text report"},
     [](const Argument& arg, RunnerOptions& options, ParseState&) {
         options.json = true;
         return NoValue(arg);
     }},
    {{"find-max-rate", OptionValue::None, "",
      "search the highest sampling rate that runs without overrun,\n"
      "data loss, and with the headroom asked"},
     [](const Argument& arg, RunnerOptions& options, ParseState& state) {
         return ApplyMode(arg, options, state, RunnerMode::FindMaxRate);
     }},
    {{"headroom", OptionValue::Required, "X",
      "headroom a sustained run and every trial of a search must\n"
      "keep, 0 to below 1 (default 0.2)"},
     [](const Argument& arg, RunnerOptions& options, ParseState&) {
         QString error = NeedsValue(arg);
         const std::optional<double> read = ReadDecimal(arg.value, kHeadroomText);
         const double value = read.value_or(0.0);
         if (error.isEmpty() && (!read || !(value >= 0.0 && value < 1.0))) {
             error = QStringLiteral("--headroom=%1: not a number from 0 to below 1").arg(arg.value);
         }
         options.headroom = value;
         return error;
     }},
    {{"sweep", OptionValue::Optional, "N,N,...",
      "search the highest rate for each samples-per-buffer value\n"
      "(default 10,100,1000,10000)"},
     [](const Argument& arg, RunnerOptions& options, ParseState& state) {
         options.mode = RunnerMode::Sweep;
         ++state.modes;
         if (arg.hasValue) {
             options.sweepSamples.clear();
             for (const QString& part : arg.value.split(QLatin1Char(','))) {
                 bool ok = false;
                 const std::optional<QString> token = DecimalToken(part, kCountText);
                 const int value = token ? token->toInt(&ok) : 0;
                 if (!ok || value < 1) {
                     return QStringLiteral("--sweep=%1: not a list of positive whole numbers")
                         .arg(arg.value);
                 }
                 options.sweepSamples.append(value);
             }
         }
         return QString();
     }},
    {{"vary", OptionValue::Required, "Key,Key",
      "sweep every combination of these 0/1 settings too"},
     [](const Argument& arg, RunnerOptions& options, ParseState&) {
         const QString error = NeedsValue(arg);
         if (!error.isEmpty()) {
             return error;
         }
         options.vary.clear();
         for (const QString& name : arg.value.split(QLatin1Char(','))) {
             const SettingKey* key = FindSettingKey(name.trimmed());
             if (key == nullptr || !IsFlagKey(*key)) {
                 return QStringLiteral("--vary: \"%1\" is not a 0/1 setting key").arg(name);
             }
             options.vary.append(name.trimmed());
         }
         return QString();
     }},
    {{"plot", OptionValue::Required, "FILE", "with --sweep: draw the map into FILE (.png or .svg)"},
     [](const Argument& arg, RunnerOptions& options, ParseState&) {
         QString error = NeedsValue(arg);
         const QString lower = arg.value.toLower();
         if (error.isEmpty() && !lower.endsWith(QLatin1String(".png")) &&
             !lower.endsWith(QLatin1String(".svg"))) {
             error =
                 QStringLiteral("--plot=%1: the file name must end in .png or .svg").arg(arg.value);
         }
         options.plotFile = arg.value;
         return error;
     }},
    {{"preflight", OptionValue::None, "",
      "check this machine's set-up for sustained runs (takes 5 s:\n"
      "it watches how late the machine wakes a sleeping thread)"},
     [](const Argument& arg, RunnerOptions& options, ParseState& state) {
         return ApplyMode(arg, options, state, RunnerMode::Preflight);
     }},
    {{"version", OptionValue::None, "", "show the version"},
     [](const Argument&, RunnerOptions& options, ParseState& state) {
         options.mode = RunnerMode::Version;
         state.done = true;
         return QString();
     }},
    {{"help", OptionValue::None, "", "show this text"},
     [](const Argument&, RunnerOptions& options, ParseState& state) {
         options.mode = RunnerMode::Help;
         state.done = true;
         return QString();
     }},
}};

// In the order --help shows them; the reason is what a script reads on standard error.
constexpr std::array<RunnerExitStatus, 6> kExitStatuses = {{
    {0, "completed (the verdict says whether it was sustained)"},
    {3, "buffer overrun"},
    {4, "data lost"},
    {2, "refused or invalid setting or option"},
    {1, "error (data file)"},
    {130, "interrupted (SIGINT, SIGTERM, SIGHUP)"},
}};

const std::array<ProgramOption, kOptions.size()> kOptionSpellings = [] {
    std::array<ProgramOption, kOptions.size()> spellings{};
    for (std::size_t i = 0; i < kOptions.size(); ++i) {
        spellings[i] = kOptions[i].option;
    }
    return spellings;
}();

}  // namespace

const char kRunnerSummary[] =
    "Runs the acquisition pipeline of the Kestrova Application Simulator without a window, "
    "with the stored settings, and reports whether this machine sustains it.";

std::span<const ProgramOption> RunnerOptionTable() {
    return kOptionSpellings;
}

std::span<const RunnerExitStatus> RunnerExitStatuses() {
    return kExitStatuses;
}

ParseResult ParseRunnerArguments(const QStringList& arguments, RunnerOptions& options,
                                 AppSettings& settings) {
    ParseState state;
    for (const QString& argument : arguments) {
        if (!argument.startsWith(QLatin1String("--")) || argument.size() == 2) {
            return {QStringLiteral("unexpected argument \"%1\" (options start with --; see --help)")
                        .arg(argument)};
        }
        const Argument arg = Split(argument);
        QString error;
        const auto row = std::find_if(kOptions.begin(), kOptions.end(), [&](const OptionRow& r) {
            return arg.name == QLatin1String(r.option.name);
        });
        if (row != kOptions.end()) {
            error = row->apply(arg, options, state);
            if (state.done) {
                return {};
            }
        } else if (const SettingKey* key = FindSettingKey(arg.name)) {
            error = arg.hasValue ? ApplySetting(settings, *key, arg.value)
                                 : QStringLiteral("--%1 needs a value: --%1=VALUE").arg(arg.name);
        } else {
            error =
                QStringLiteral("unknown option or setting key \"--%1\" (see --help)").arg(arg.name);
        }
        if (!error.isEmpty()) {
            return {error};
        }
    }
    if (state.modes > 1) {
        return {QStringLiteral("--find-max-rate, --sweep and --preflight exclude each other")};
    }
    if (options.seconds > 0.0 && options.buffers > 0) {
        return {QStringLiteral("give --seconds or --buffers, not both")};
    }
    if (!options.plotFile.isEmpty() && options.mode != RunnerMode::Sweep) {
        return {QStringLiteral("--plot needs --sweep")};
    }
    if (!options.vary.isEmpty() && options.mode != RunnerMode::Sweep) {
        return {QStringLiteral("--vary needs --sweep")};
    }
    return {};
}

QString RunnerHelpText() {
    QString text = QStringLiteral("Usage: kestrova-run [options] [--Key=Value ...]\n\n");
    text += FoldLines(QString::fromUtf8(kRunnerSummary), 80);
    text += QStringLiteral("\nOptions:\n");
    text += OptionsHelpBlock(RunnerOptionTable());
    text += QStringLiteral(
        "\n"
        "Settings (for this run only; never saved), with the fresh store's default:\n");
    const AppSettings fresh = FreshSettings();
    for (const SettingKey& key : SettingKeys()) {
        text += QStringLiteral("  --%1=%2\n").arg(QLatin1String(key.key), SettingText(fresh, key));
    }
    text += QLatin1Char('\n') +
            FoldLines(QStringLiteral(
                          "Verdict: \"sustained\" when the run completed, the device kept its pace "
                          "and the headroom (1 - p99 pass time / buffer period) is at or above "
                          "--headroom (default 0.2); \"marginal\" when it completed with the "
                          "device on pace but less headroom; \"not sustained\" otherwise; \"no "
                          "device pace\" with DisableDataAcquisition=1 (nothing paced the run). "
                          "The simulated device fell behind its rate when one of its fills came "
                          "later after its deadline than the ring absorbs (BufferNumber x buffer "
                          "period), from the timestamps the driver takes as it fills: a clock "
                          "that catches up in a burst after a stall was late, not short. The "
                          "first buffer interval, timed from Start, is the start-up: reported on "
                          "its own and kept out of the interval percentiles. Percentiles are of "
                          "the whole run, within 0.8%."),
                      80);
    QStringList statuses;
    for (const RunnerExitStatus& status : kExitStatuses) {
        statuses.append(
            QStringLiteral("%1 %2").arg(status.code).arg(QLatin1String(status.meaning)));
    }
    text +=
        QLatin1Char('\n') + FoldLines(QStringLiteral("Exit status: ") +
                                          statuses.join(QStringLiteral(", ")) + QLatin1Char('.'),
                                      80);
    return text;
}

}  // namespace kestrova::runner
