/*
 * Renders the checks in list order in one pass, counting the warnings on the way for the closing
 * line, which an empty list gets too.
 */
#include "preflight_report.h"

#include <QTextStream>

namespace kestrova::runner {

QString PreflightText(const QList<PreflightCheck>& checks) {
    QString text;
    QTextStream out(&text);
    int warnings = 0;
    for (const PreflightCheck& check : checks) {
        out << QStringLiteral("%1 %2 %3\n")
                   .arg(check.ok ? QStringLiteral("ok     ") : QStringLiteral("warning"))
                   .arg(check.name + QLatin1Char(':'), -26)
                   .arg(check.value);
        if (!check.ok) {
            ++warnings;
            out << QStringLiteral("        fix: %1\n").arg(check.fix);
        }
    }
    out << checks.size() << " checks, " << warnings << " warnings\n";
    out.flush();
    return text;
}

}  // namespace kestrova::runner
