/*
 * Finds the help file by testing two places in order, the program's own folder first.
 */
#include "help_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace kestrova {

QString HelpFilePath() {
    return HelpFilePath(QCoreApplication::applicationDirPath());
}

QString HelpFilePath(const QString& programFolder) {
    const QDir programDir(programFolder);
    const QString beside = programDir.filePath(QLatin1String(kHelpFileName));
    // cleanPath folds the "..": `/opt/x/bin` leads to
    // `/opt/x/share/kestrova-simulator/Torvane.hlp`.
    const QString installed = QDir::cleanPath(programDir.filePath(
        QStringLiteral("../share/kestrova-simulator/") + QLatin1String(kHelpFileName)));
    for (const QString& candidate : {beside, installed}) {
        // A folder of that name does not count.
        if (QFileInfo(candidate).isFile()) {
            return candidate;
        }
    }
    return beside;
}

}  // namespace kestrova
