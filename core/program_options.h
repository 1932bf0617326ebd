#pragma once

#include <QString>

#include <span>

namespace kestrova {

/// How an option takes its value.
enum class OptionValue { None, Required, Optional };

/// One command-line option of a program, as its help, manual page and shell completion
/// show it: "--name", "--name=VALUE" or "--name[=VALUE]".
struct ProgramOption {
    const char* name;  ///< without the leading "--"
    OptionValue use;
    const char* value;  ///< what the value stands for ("N", "FILE"); empty without one
    const char* help;   ///< one or more lines, split by "\n"
};

/// "--name", "--name=VALUE" or "--name[=VALUE]".
QString OptionSpelling(const ProgramOption& option);

/// The options as two columns: the spelling indented by two, the help from column 21
/// (its later lines too).
QString OptionsHelpBlock(std::span<const ProgramOption> options);

/// `text` folded into lines of at most `width` characters at spaces, each ended by "\n".
QString FoldLines(const QString& text, qsizetype width);

/// The version of this build, "1.0.62".
QString ProgramVersion();

/// The line --version prints: "kestrova-run 1.0.62\n".
QString VersionText(const char* program);

/// The window program's options (it has no others), its help and what it does.
std::span<const ProgramOption> SimulatorOptions();
QString SimulatorHelpText();
extern const char kSimulatorSummary[];

}  // namespace kestrova
