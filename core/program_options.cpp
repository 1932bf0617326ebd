/*
 * Builds the texts that the programs print about themselves: option lists, folded paragraphs, the
 * version line and the window program's help. OptionSpelling gives the form of one option,
 * OptionsHelpBlock sets those forms in columns, and SimulatorHelpText joins them with the folded
 * summary and the settings table. The functions only return strings; printing is left to the
 * caller.
 */
#include "program_options.h"

#include "app_settings.h"

#include <QStringList>

#include <array>

namespace kestrova {

namespace {

// Width of the spelling column, its indent and trailing blank included; later help lines are
// indented by the same amount.
constexpr qsizetype kHelpColumn = 21;

constexpr std::array<ProgramOption, 2> kSimulatorOptions = {{
    {"help", OptionValue::None, "", "show this text"},
    {"version", OptionValue::None, "", "show the version"},
}};

}  // namespace

const char kSimulatorSummary[] =
    "Shows the window of the Kestrova Application Simulator, which measures whether this "
    "computer sustains continuous data acquisition, processing, a live chart and streaming "
    "to disk at a chosen sampling rate. The settings are edited in Edit > Properties and "
    "kept between runs in the settings file.";

QString OptionSpelling(const ProgramOption& option) {
    QString text = QStringLiteral("--") + QLatin1String(option.name);
    switch (option.use) {
        case OptionValue::None:
            break;
        case OptionValue::Required:
            text += QLatin1Char('=') + QLatin1String(option.value);
            break;
        case OptionValue::Optional:
            text += QStringLiteral("[=") + QLatin1String(option.value) + QLatin1Char(']');
            break;
    }
    return text;
}

QString OptionsHelpBlock(std::span<const ProgramOption> options) {
    QString text;
    const QString indent(kHelpColumn, QLatin1Char(' '));
    for (const ProgramOption& option : options) {
        // The trailing blank keeps a gap when a spelling fills the column, because leftJustified
        // pads but does not cut. "  --help " has 9 characters and gets 12 more; a longer spelling
        // pushes its help to the right.
        QString spelling = QStringLiteral("  ") + OptionSpelling(option) + QLatin1Char(' ');
        const QStringList lines = QString::fromUtf8(option.help).split(QLatin1Char('\n'));
        text += spelling.leftJustified(kHelpColumn) + lines.front() + QLatin1Char('\n');
        for (qsizetype i = 1; i < lines.size(); ++i) {
            text += indent + lines[i] + QLatin1Char('\n');
        }
    }
    return text;
}

// Breaks greedily and collapses runs of spaces. At width 10, "aaaa bbbb cccc" puts the first two
// words on one line (4+1+4 = 9) and the third on the next, since 9+1+4 = 14 is too long.
QString FoldLines(const QString& text, qsizetype width) {
    QString folded;
    QString line;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The test for an empty line lets a word longer than the width stand on a line of its own,
        // uncut, without an empty line before it.
        if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
            folded += line + QLatin1Char('\n');
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    if (!line.isEmpty()) {
        folded += line + QLatin1Char('\n');
    }
    return folded;
}

QString ProgramVersion() {
    return QStringLiteral(KESTROVA_VERSION);
}

QString VersionText(const char* program) {
    return QLatin1String(program) + QLatin1Char(' ') + ProgramVersion() + QLatin1Char('\n');
}

std::span<const ProgramOption> SimulatorOptions() {
    return kSimulatorOptions;
}

QString SimulatorHelpText() {
    QString text = QStringLiteral("Usage: kestrova-simulator [--help | --version]\n\n");
    text += FoldLines(QString::fromUtf8(kSimulatorSummary), 80);
    text += QStringLiteral("\nOptions:\n");
    text += OptionsHelpBlock(kSimulatorOptions);
    text += QStringLiteral(
        "\nSettings, kept in section [Properties] of\n"
        "~/.config/Kestrova/Kestrova Application Simulator.ini, with their defaults:\n");
    // The defaults come from the settings table itself, so a row added there appears in the help
    // without a change here.
    for (const SettingRow& row : SettingsTable()) {
        text +=
            QStringLiteral("  %1=%2\n").arg(QLatin1String(row.key), QLatin1String(row.defaultText));
    }
    return text;
}

}  // namespace kestrova
