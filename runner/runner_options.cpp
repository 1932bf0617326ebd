/*
 * Turns the command line into RunnerOptions and AppSettings, and builds the help text from the
 * same tables. ParseRunnerArguments goes from left to right: it splits an argument, looks its name
 * up in kOptions and calls the handler of that row; a name that is no option is tried as a setting
 * key. Handlers check their own value and note in ParseState what later checks need, while rules
 * between options wait until the loop is done, so they hold in whatever order the options come.
 * The first error ends the parse and is returned as text, with options and settings possibly half
 * changed.
 */
#include "runner_options.h"

#include "decimal_text.h"
#include "setting_keys.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace kestrova::runner {

namespace {

/// Splits "--name=value" into name and value; `hasValue` is false without "=".
struct Argument {
    // Without the two leading dashes.
    QString name;
    QString value;
    // Tells "--name" from "--name=", which both leave the value empty.
    bool hasValue = false;
};

// Drops the first two characters unseen, so the caller must have checked that they are dashes. The
// first equals sign splits and later ones belong to the value: "--plot=a=b.png" gives "plot" and
// "a=b.png".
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

// Writes `out` on success only, so a caller's default survives a bad value. "1.5" is accepted; "0"
// reads as a number but is refused.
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
    // The field must be a 32-bit integer member and its range exactly 0 to 1. An integer setting
    // with range 0 to 2, or a setting of another type, does not count as a switch.
    return std::holds_alternative<std::int32_t AppSettings::*>(key.field) && key.min == 0 &&
           key.max == 1;
}

// Treats "--name" and "--name=" alike as missing a value. Both %1 marks are filled by the single
// arg call: "--seconds needs a value: --seconds=VALUE".
QString NeedsValue(const Argument& arg) {
    if (!arg.hasValue || arg.value.isEmpty()) {
        return QStringLiteral("--%1 needs a value: --%1=VALUE").arg(arg.name);
    }
    return {};
}

// Refuses "--json=" as well, because the equals sign alone sets hasValue.
QString NoValue(const Argument& arg) {
    return arg.hasValue ? QStringLiteral("--%1 takes no value").arg(arg.name) : QString();
}

/// What the options before this one have set that the ones after it check.
struct ParseState {
    // Counts mode options as they come, so giving the same one twice is refused like two different
    // ones. --version and --help do not count.
    int modes = 0;
    bool done = false;  ///< the rest of the command line is not read
    // Notes that --hold-risk was given. The stored value cannot show it, since a given 1 percent
    // looks like the default.
    bool holdRisk = false;
};

using Apply = QString (*)(const Argument&, RunnerOptions&, ParseState&);

// Ties an option's spelling and help to the function that applies it, so a new row is both parsed
// and listed by --help. The array size must grow with it: too small does not compile, too large
// leaves a row with a null handler. The handlers are lambdas without captures, which is what lets
// them convert to a plain function pointer.
struct OptionRow {
    ProgramOption option;
    Apply apply;
};

// For modes that take no value. The mode is set even when an earlier option chose another; the
// count is what reveals the conflict after the loop.
QString ApplyMode(const Argument& arg, RunnerOptions& options, ParseState& state, RunnerMode mode) {
    options.mode = mode;
    ++state.modes;
    return NoValue(arg);
}

// In the order --help shows them.
const std::array<OptionRow, 17> kOptions = {{
    {{"seconds", OptionValue::Required, "N",
      "run for N seconds (default 10; 3 per trial of a search)"},
     [](const Argument& arg, RunnerOptions& options, ParseState&) {
         QString error = NeedsValue(arg);
         // The missing-value message comes first: once it is set, the value is not parsed and the
         // message is not replaced.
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
         // DecimalToken checks the form, toLongLong the range. Without a token, or with a number
         // too large for 64 bits, ok is false and the value is refused.
         const qlonglong value = token ? token->toLongLong(&ok) : 0;
         if (error.isEmpty() && (!ok || value < 1)) {
             error = QStringLiteral("--buffers=%1: not a positive whole number").arg(arg.value);
         }
         // Stored even when an error is returned, here and in several handlers below. Options must
         // therefore not be used after a failed parse.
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
         // The test for `read` is needed because unreadable text falls back to 0, which is a valid
         // headroom. Written as "not inside the range", the condition also refuses NaN, for which
         // both comparisons are false.
         if (error.isEmpty() && (!read || !(value >= 0.0 && value < 1.0))) {
             error = QStringLiteral("--headroom=%1: not a number from 0 to below 1").arg(arg.value);
         }
         options.headroom = value;
         return error;
     }},
    {{"confirm", OptionValue::Required, "N",
      "with --find-max-rate: confirm the highest rate with a run\n"
      "of N seconds, stepping down 20% at a time until one holds\n"
      "(default 20; 0: no confirmation)"},
     [](const Argument& arg, RunnerOptions& options, ParseState&) {
         QString error = NeedsValue(arg);
         // Not ParsePositive, because 0 is a valid answer here: it switches the confirmation off.
         const std::optional<double> value = ReadDecimal(arg.value, kSecondsText);
         if (error.isEmpty() && !value) {
             error = QStringLiteral("--confirm=%1: not a number of seconds").arg(arg.value);
         }
         options.confirmSeconds = value.value_or(0.0);
         // Lets the checks after the loop refuse --confirm without a search, even when the value
         // given equals the default.
         options.confirmGiven = true;
         return error;
     }},
    {{"sweep", OptionValue::Optional, "N,N,...",
      "search the highest rate for each samples-per-buffer value\n"
      "(default 10,100,1000,10000)"},
     [](const Argument& arg, RunnerOptions& options, ParseState& state) {
         options.mode = RunnerMode::Sweep;
         ++state.modes;
         // Without a value the list already in the options stays. With one it is replaced, not
         // extended.
         if (arg.hasValue) {
             options.sweepSamples.clear();
             // Empty parts are kept by split and then refused as numbers, so "--sweep=" and
             // "--sweep=10,,100" both fail.
             for (const QString& part : arg.value.split(QLatin1Char(','))) {
                 bool ok = false;
                 const std::optional<QString> token = DecimalToken(part, kCountText);
                 // toInt leaves ok false above 2,147,483,647, so a larger count is refused instead
                 // of wrapping.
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
         // A second --vary replaces the first one instead of adding to it.
         options.vary.clear();
         for (const QString& name : arg.value.split(QLatin1Char(','))) {
             const SettingKey* key = FindSettingKey(name.trimmed());
             // The null test must come first, since IsFlagKey reads the key.
             if (key == nullptr || !IsFlagKey(*key)) {
                 return QStringLiteral("--vary: \"%1\" is not a 0/1 setting key").arg(name);
             }
             options.vary.append(name.trimmed());
         }
         return QString();
     }},
    {{"plot", OptionValue::Required, "FILE",
      "with --sweep: draw the map into FILE (.png or .svg);\n"
      "with --hold: the ring against the time to a loss;\n"
      "with --compare: the runs' distributions"},
     [](const Argument& arg, RunnerOptions& options, ParseState&) {
         QString error = NeedsValue(arg);
         // The ending is compared in lower case, so "MAP.PNG" passes; the name itself is kept as
         // typed.
         const QString lower = arg.value.toLower();
         if (error.isEmpty() && !lower.endsWith(QLatin1String(".png")) &&
             !lower.endsWith(QLatin1String(".svg"))) {
             error =
                 QStringLiteral("--plot=%1: the file name must end in .png or .svg").arg(arg.value);
         }
         options.plotFile = arg.value;
         return error;
     }},
    {{"preflight", OptionValue::Optional, "SECONDS",
      "check this machine's set-up for sustained runs; watches for\n"
      "SECONDS (default 5, at most 86400) how late the machine wakes a\n"
      "sleeping thread"},
     [](const Argument& arg, RunnerOptions& options, ParseState& state) {
         options.mode = RunnerMode::Preflight;
         ++state.modes;
         // Tests hasValue and not the text, so "--preflight" keeps the default time while
         // "--preflight=" goes on to be refused.
         if (!arg.hasValue) {
             return QString();
         }
         double seconds = 0.0;
         // ParsePositive has to run first because it fills `seconds`, which the upper limit is
         // then compared with. The local variable keeps a refused value out of the options.
         if (!ParsePositive(arg.value, seconds) || seconds > kLongestWakeUpSeconds) {
             return QStringLiteral("--preflight=%1: not a number of seconds above 0 and up to %2")
                 .arg(arg.value)
                 .arg(kLongestWakeUpSeconds, 0, 'f', 0);
         }
         options.preflightSeconds = seconds;
         return QString();
     }},
    {{"compare", OptionValue::None, "",
      "A.json B.json ...: set two or more saved runs (--json) side\n"
      "by side: the settings that differ, the figures,\n"
      "percentiles, verdicts and largest gaps, with the\n"
      "differences marked"},
     [](const Argument& arg, RunnerOptions& options, ParseState& state) {
         // From here on the parser takes bare arguments as file names, so the files must come
         // after --compare.
         return ApplyMode(arg, options, state, RunnerMode::Compare);
     }},
    {{"hold", OptionValue::Required, "DURATION",
      "watch the machine's stalls (60 s, or --seconds), say\n"
      "how long the ring holds and which ring holds DURATION\n"
      "(8h, 30min, 2d; see \"How long will it hold\" below)"},
     [](const Argument& arg, RunnerOptions& options, ParseState& state) {
         options.mode = RunnerMode::Hold;
         ++state.modes;
         QString error = NeedsValue(arg);
         // An empty value reads as 0, but the message from NeedsValue is already set then and
         // stays.
         options.holdSeconds = ReadDuration(arg.value);
         if (error.isEmpty() && !(options.holdSeconds > 0.0)) {
             error =
                 QStringLiteral("--hold=%1: not a duration (a positive number with s, min, h or d)")
                     .arg(arg.value);
         }
         return error;
     }},
    {{"hold-risk", OptionValue::Required, "P",
      "with --hold: the chance of a loss within DURATION\n"
      "accepted for the ring advised, P percent (default 1)"},
     [](const Argument& arg, RunnerOptions& options, ParseState& state) {
         QString error = NeedsValue(arg);
         const std::optional<double> read = ReadDecimal(arg.value, kHeadroomText);
         const double value = read.value_or(0.0);
         // Set before the value is checked; a bad value ends the parse anyway.
         state.holdRisk = true;
         if (error.isEmpty() && (!read || !(value > 0.0 && value < 100.0))) {
             error = QStringLiteral("--hold-risk=%1: not a percentage above 0 and below 100")
                         .arg(arg.value);
         }
         // Given in percent, kept as a fraction: 1 becomes 0.01.
         options.holdRisk = value / 100.0;
         return error;
     }},
    {{"save-gaps", OptionValue::Required, "FILE",
      "write the intervals between the run's passes into FILE,\n"
      "for --hold --replay"},
     [](const Argument& arg, RunnerOptions& options, ParseState&) {
         // The name is just stored. The file is not opened during parsing, so a path that cannot
         // be written shows up later, when the series is saved.
         options.saveGaps = arg.value;
         // Because an empty name is refused, an empty saveGaps after the loop means that the
         // option was not given. The same holds for the replay and plot files.
         return NeedsValue(arg);
     }},
    {{"replay", OptionValue::Required, "FILE",
      "with --hold: fit the first minute (or --seconds) of a\n"
      "saved gap series instead of watching, and replay the\n"
      "rest against each ring size"},
     [](const Argument& arg, RunnerOptions& options, ParseState&) {
         options.replayFile = arg.value;
         return NeedsValue(arg);
     }},
    {{"version", OptionValue::None, "", "show the version"},
     [](const Argument&, RunnerOptions& options, ParseState& state) {
         options.mode = RunnerMode::Version;
         // Ends the parse at once, so nothing after this option is read and the checks between
         // options are skipped: "--sweep --compare --help" shows the help. A wrong argument before
         // it is still reported.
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

// A span needs its elements side by side in memory, and in kOptions the handlers lie between them,
// so the spellings are copied out once. It must be defined after kOptions, since objects in one
// file are initialised in the order of their definitions.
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

// The span points into a static array, so it stays valid after the call.
std::span<const ProgramOption> RunnerOptionTable() {
    return kOptionSpellings;
}

// The table is for display. The numbers the runner returns are written where the statuses are
// chosen, so a change has to be made in both places.
std::span<const RunnerExitStatus> RunnerExitStatuses() {
    return kExitStatuses;
}

// `arguments` must not start with the program's name, which would be refused as an unexpected
// argument. `settings` comes in holding the stored values, and just the keys given are changed.
// For an option with a single value, the last one given wins.
ParseResult ParseRunnerArguments(const QStringList& arguments, RunnerOptions& options,
                                 AppSettings& settings) {
    ParseState state;
    for (const QString& argument : arguments) {
        // Depends on the mode set so far: a bare argument before --compare is refused, and so is
        // one after a later mode option.
        if (options.mode == RunnerMode::Compare && !argument.startsWith(QLatin1String("--"))) {
            options.compareFiles.append(argument);
            continue;
        }
        // The size test refuses "--" alone, which would otherwise be looked up as an empty name.
        if (!argument.startsWith(QLatin1String("--")) || argument.size() == 2) {
            return {QStringLiteral("unexpected argument \"%1\" (options start with --; see --help)")
                        .arg(argument)};
        }
        const Argument arg = Split(argument);
        QString error;
        // Options are looked up before setting keys, so an option would hide a setting of the same
        // name. The match is exact, capital letters included.
        const auto row = std::find_if(kOptions.begin(), kOptions.end(), [&](const OptionRow& r) {
            return arg.name == QLatin1String(r.option.name);
        });
        if (row != kOptions.end()) {
            error = row->apply(arg, options, state);
            if (state.done) {
                return {};
            }
        } else if (const SettingKey* key = FindSettingKey(arg.name)) {
            // Unlike most options, a setting may come with an empty value; ApplySetting decides
            // whether "--Key=" is acceptable.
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
    // First of the combination checks, so that those below can take options.mode as the one mode
    // chosen.
    if (state.modes > 1) {
        return {QStringLiteral(
            "--find-max-rate, --sweep, --preflight, --compare and --hold exclude each other")};
    }
    // Tests the values and not whether the options were given; their handlers let through positive
    // values only, so both being positive means both were given.
    if (options.seconds > 0.0 && options.buffers > 0) {
        return {QStringLiteral("give --seconds or --buffers, not both")};
    }
    if (!options.plotFile.isEmpty() && options.mode != RunnerMode::Sweep &&
        options.mode != RunnerMode::Compare && options.mode != RunnerMode::Hold) {
        return {QStringLiteral("--plot needs --sweep, --hold or --compare")};
    }
    if (options.mode == RunnerMode::Compare && options.compareFiles.size() < 2) {
        return {QStringLiteral("--compare needs two or more saved runs: --compare A.json B.json")};
    }
    // The default confirmation time may be non-zero without the option, so the check uses the flag
    // and not the value.
    if (options.confirmGiven && options.mode != RunnerMode::FindMaxRate) {
        return {QStringLiteral("--confirm needs --find-max-rate")};
    }
    if (options.mode == RunnerMode::Hold && options.buffers > 0) {
        return {QStringLiteral("--hold measures for --seconds, not --buffers")};
    }
    if (!options.replayFile.isEmpty() && options.mode != RunnerMode::Hold) {
        return {QStringLiteral("--replay needs --hold")};
    }
    if (!options.replayFile.isEmpty() && !options.saveGaps.isEmpty()) {
        return {QStringLiteral("--replay reads a saved series: --save-gaps has nothing to save")};
    }
    // Measure is what remains when no mode option is given, so a plain run may save its series.
    if (!options.saveGaps.isEmpty() && options.mode != RunnerMode::Measure &&
        options.mode != RunnerMode::Hold) {
        return {QStringLiteral("--save-gaps needs a measurement or --hold")};
    }
    if (state.holdRisk && options.mode != RunnerMode::Hold) {
        return {QStringLiteral("--hold-risk needs --hold")};
    }
    if (!options.vary.isEmpty() && options.mode != RunnerMode::Sweep) {
        return {QStringLiteral("--vary needs --sweep")};
    }
    return {};
}

QString HoldHelpText() {
    QString text = QStringLiteral("How long will it hold (--hold):\n");
    // The figures in these paragraphs are plain text and must be changed by hand with the model.
    // Two worked numbers: 10 buffers of 10 ms each absorb a delay of 9 periods, 90 ms; with one
    // longer stall expected in 100 hours, the chance of a loss within 8 hours is 1 - exp(-0.08),
    // about 7.7 percent.
    const char* const paragraphs[] = {
        "A run loses data when the machine stalls the passes for longer than the ring "
        "absorbs: a pass that starts more than BufferNumber - 1 buffer periods late finds "
        "its buffer refilled. --hold watches the passes for a minute (--seconds) at the "
        "settings given, with a ring deep enough that no stall ends the watch, and a timer "
        "thread beside them that wakes every millisecond. A stall is a stretch of passes "
        "that start more than 0.2 ms behind the device's pace (the first interval, timed "
        "from Start, is left out); its length is the backlog it built.",
        "How often stalls longer than x come is counted up to the longest tenth of the "
        "stalls seen (at least 20). Beyond, a generalised Pareto tail is fitted to how far "
        "those stalls exceed the shortest of them, by probability-weighted moments: the "
        "excesses over a threshold of any stall process with a regular tail follow that "
        "law, and the moments give its shape and scale in closed form, with no iteration "
        "that may fail to converge, and are less biased than maximum likelihood for the "
        "few dozen to few hundred excesses a minute gives. The shape is taken no lower "
        "than 0 (an exponential tail): a minute cannot show that stalls have an upper "
        "bound. Stalls are taken as coming independently (a Poisson process): the expected "
        "time to the first loss is one over the rate of stalls longer than the ring "
        "absorbs, and the chance of a loss within DURATION is 1 - exp(-rate x DURATION). "
        "When the passes show too few stalls to fit (slow buffers), the timer's wake-ups "
        "are fitted instead, and the answer says so.",
        "The answer: the current ring's expected time to the first loss, and the smallest "
        "BufferNumber (at most 32,767, and 64 Mi samples in all) whose chance of a loss "
        "within DURATION is at most --hold-risk, with its memory; where no such ring "
        "exists at this SampleNumber, the smallest larger SampleNumber that has one. "
        "Overruns (passes slower than the buffer period) are outside this model: no ring "
        "absorbs them; see the verdict of a measurement without --hold.",
        "--save-gaps=FILE keeps a run's intervals; --hold --replay=FILE fits the first "
        "minute (--seconds) of a saved series and replays the rest against each ring size, "
        "beside what the model expects. --plot=FILE draws ring size against the expected "
        "time to the first loss."};
    for (const char* paragraph : paragraphs) {
        text += FoldLines(QString::fromUtf8(paragraph), 80) + QLatin1Char('\n');
    }
    // Takes off the separator that the loop also adds after the last paragraph.
    text.chop(1);
    return text;
}

// Returns seconds, and 0 for zero or unreadable text, so callers test for a value above 0. "8h"
// gives 28800, "30min" gives 1800, and "90" without a unit gives 90. Units are matched in lower
// case only.
double ReadDuration(const QString& text) {
    // The first suffix that fits is taken. None of these is the ending of another, but a unit such
    // as "ms" would have to stand before "s".
    static constexpr std::array<std::pair<const char*, double>, 5> kUnits{
        {{"min", 60.0}, {"s", 1.0}, {"m", 60.0}, {"h", 3600.0}, {"d", 86400.0}}};
    QString number = text.trimmed();
    double unit = 1.0;
    for (const auto& [suffix, seconds] : kUnits) {
        if (number.endsWith(QLatin1String(suffix))) {
            // The outer blanks are already gone, but "8 h" leaves "8 " here, with a blank that the
            // rules for seconds do not allow.
            number.chop(static_cast<qsizetype>(std::strlen(suffix)));
            unit = seconds;
            break;
        }
    }
    const std::optional<double> value = ReadDecimal(number, kSecondsText);
    return value && *value > 0.0 ? *value * unit : 0.0;
}

QString RunnerHelpText() {
    QString text = QStringLiteral("Usage: kestrova-run [options] [--Key=Value ...]\n\n");
    text += FoldLines(QString::fromUtf8(kRunnerSummary), 80);
    text += QStringLiteral("\nOptions:\n");
    // Built from the table the parser searches, so help and parser list the same options.
    text += OptionsHelpBlock(RunnerOptionTable());
    text += QStringLiteral(
        "\n"
        "Settings (for this run only; never saved), with the fresh store's default:\n");
    // The defaults come from a fresh store and not from the user's settings, so the help does not
    // vary with what is stored.
    const AppSettings fresh = FreshSettings();
    for (const SettingKey& key : SettingKeys()) {
        text += QStringLiteral("  --%1=%2\n").arg(QLatin1String(key.key), SettingText(fresh, key));
    }
    // With a period of 10 ms, a p99 pass time of 7 ms leaves a headroom of 0.3, enough for the
    // default of 0.2; 9 ms leaves 0.1, which is marginal. The default is repeated here as text and
    // does not follow the option's real default.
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
    text += QLatin1Char('\n') + HoldHelpText();
    QStringList statuses;
    // Joined in the order of the table and not by number, as in "0 ..., 3 ..., 4 ...".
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
