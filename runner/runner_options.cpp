#include "runner_options.h"

#include "setting_keys.h"

#include <QRegularExpression>

#include <cmath>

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

bool ParsePositive(const QString& text, double& out) {
    static const QRegularExpression kReal(QStringLiteral("^([0-9]+\\.?[0-9]*|\\.[0-9]+)$"));
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!kReal.match(text).hasMatch() || !ok || !std::isfinite(value) || value <= 0.0) {
        return false;
    }
    out = value;
    return true;
}

// Switches that a sweep may vary: the ones that turn a stage or a cost on or off.
bool IsFlagKey(const SettingKey& key) {
    return std::holds_alternative<std::int32_t AppSettings::*>(key.field) && key.min == 0 &&
           key.max == 1;
}

}  // namespace

ParseResult ParseRunnerArguments(const QStringList& arguments, RunnerOptions& options,
                                 AppSettings& settings) {
    int modes = 0;
    for (const QString& argument : arguments) {
        if (!argument.startsWith(QLatin1String("--")) || argument.size() == 2) {
            return {QStringLiteral("unexpected argument \"%1\" (options start with --; see --help)")
                        .arg(argument)};
        }
        const Argument arg = Split(argument);
        const auto needsValue = [&]() -> QString {
            if (!arg.hasValue || arg.value.isEmpty()) {
                return QStringLiteral("--%1 needs a value: --%1=VALUE").arg(arg.name);
            }
            return {};
        };
        const auto noValue = [&]() -> QString {
            return arg.hasValue ? QStringLiteral("--%1 takes no value").arg(arg.name) : QString();
        };
        QString error;
        if (arg.name == QLatin1String("help")) {
            options.mode = RunnerMode::Help;
            return {};
        } else if (arg.name == QLatin1String("json")) {
            error = noValue();
            options.json = true;
        } else if (arg.name == QLatin1String("find-max-rate")) {
            error = noValue();
            options.mode = RunnerMode::FindMaxRate;
            ++modes;
        } else if (arg.name == QLatin1String("preflight")) {
            error = noValue();
            options.mode = RunnerMode::Preflight;
            ++modes;
        } else if (arg.name == QLatin1String("sweep")) {
            options.mode = RunnerMode::Sweep;
            ++modes;
            if (arg.hasValue) {
                options.sweepSamples.clear();
                for (const QString& part : arg.value.split(QLatin1Char(','))) {
                    bool ok = false;
                    const int value = part.trimmed().toInt(&ok);
                    if (!ok || value < 1) {
                        return {QStringLiteral("--sweep=%1: not a list of positive whole numbers")
                                    .arg(arg.value)};
                    }
                    options.sweepSamples.append(value);
                }
            }
        } else if (arg.name == QLatin1String("seconds")) {
            error = needsValue();
            if (error.isEmpty() && !ParsePositive(arg.value, options.seconds)) {
                error = QStringLiteral("--seconds=%1: not a positive number").arg(arg.value);
            }
        } else if (arg.name == QLatin1String("buffers")) {
            error = needsValue();
            bool ok = false;
            const qlonglong value = arg.value.toLongLong(&ok);
            if (error.isEmpty() && (!ok || value < 1)) {
                error = QStringLiteral("--buffers=%1: not a positive whole number").arg(arg.value);
            }
            options.buffers = value;
        } else if (arg.name == QLatin1String("headroom")) {
            error = needsValue();
            bool ok = false;
            const double value = arg.value.toDouble(&ok);
            if (error.isEmpty() && (!ok || !(value >= 0.0 && value < 1.0))) {
                error =
                    QStringLiteral("--headroom=%1: not a number from 0 to below 1").arg(arg.value);
            }
            options.headroom = value;
        } else if (arg.name == QLatin1String("vary")) {
            error = needsValue();
            if (error.isEmpty()) {
                options.vary.clear();
                for (const QString& name : arg.value.split(QLatin1Char(','))) {
                    const SettingKey* key = FindSettingKey(name.trimmed());
                    if (key == nullptr || !IsFlagKey(*key)) {
                        return {
                            QStringLiteral("--vary: \"%1\" is not a 0/1 setting key").arg(name)};
                    }
                    options.vary.append(name.trimmed());
                }
            }
        } else if (arg.name == QLatin1String("plot")) {
            error = needsValue();
            const QString lower = arg.value.toLower();
            if (error.isEmpty() && !lower.endsWith(QLatin1String(".png")) &&
                !lower.endsWith(QLatin1String(".svg"))) {
                error = QStringLiteral("--plot=%1: the file name must end in .png or .svg")
                            .arg(arg.value);
            }
            options.plotFile = arg.value;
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
    if (modes > 1) {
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
    QString text = QStringLiteral(
        "Usage: kestrova-run [options] [--Key=Value ...]\n"
        "\n"
        "Runs the acquisition pipeline of the Kestrova Application Simulator without a\n"
        "window, with the stored settings, and reports whether this machine sustains it.\n"
        "\n"
        "Options:\n"
        "  --seconds=N        run for N seconds (default 10; 3 per trial of a search)\n"
        "  --buffers=N        run for N buffers instead\n"
        "  --json             print one JSON document instead of the text report\n"
        "  --find-max-rate    search the highest sampling rate that runs without overrun,\n"
        "                     data loss, and with the headroom asked\n"
        "  --headroom=X       headroom a trial must keep, 0 to below 1 (default 0.2)\n"
        "  --sweep[=N,N,...]  search the highest rate for each samples-per-buffer value\n"
        "                     (default 10,100,1000,10000)\n"
        "  --vary=Key,Key     sweep every combination of these 0/1 settings too\n"
        "  --plot=FILE        with --sweep: draw the map into FILE (.png or .svg)\n"
        "  --preflight        check this machine's set-up for sustained runs (takes 5 s:\n"
        "                     it watches how late the machine wakes a sleeping thread)\n"
        "  --help             show this text\n"
        "\n"
        "Settings (for this run only; never saved), with the fresh store's default:\n");
    const AppSettings fresh = FreshSettings();
    for (const SettingKey& key : SettingKeys()) {
        text += QStringLiteral("  --%1=%2\n").arg(QLatin1String(key.key), SettingText(fresh, key));
    }
    text += QStringLiteral(
        "\n"
        "Exit status: 0 completed, 3 buffer overrun, 4 data lost, 2 refused or invalid\n"
        "setting or option, 1 error (data file), 130 interrupted (SIGINT, SIGTERM,\n"
        "SIGHUP).\n");
    return text;
}

}  // namespace kestrova::runner
