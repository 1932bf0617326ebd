#pragma once

#include <QString>

namespace kestrova {

/// The help file's name, as the help commands ask for it.
inline constexpr char kHelpFileName[] = "Torvane.hlp";

/// Where the help file is: beside the program (the build tree) or in the installed
/// program's share folder (`<prefix>/share/kestrova-simulator` for `<prefix>/bin`). When
/// neither exists, the path beside the program, so that the viewer can say what is
/// missing.
QString HelpFilePath();
/// The same for a program in `programDir`.
QString HelpFilePath(const QString& programDir);

}  // namespace kestrova
