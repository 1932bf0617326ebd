/*
 * Describes the machine from text files under the two root folders, from Qt and from the mount
 * table. ReadSystemInfo first resolves the folder of the data file and then passes it to MountOf,
 * which looks for the deepest mount above it. A file that cannot be opened gives empty text
 * instead of an error, so the remaining fields are still filled.
 */
#include "system_info.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QThread>

namespace kestrova::runner {

namespace {

QString ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

// The mount table escapes blanks and a few other characters as octal (\040).
QString Unescape(const QString& field) {
    QString out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        // The bound leaves room for three digits after the backslash. In "my\040disk" the digits
        // 040 are octal for 32, a blank, and the index skips them; a sequence that is not octal is
        // copied as it stands.
        if (field[i] == QLatin1Char('\\') && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out += QChar(code);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

}  // namespace

QString ReadLine(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    return QString::fromUtf8(file.readLine()).trimmed();
}

MountEntry MountOf(const QString& path, const SystemRoots& roots) {
    MountEntry best;
    const QString text = ReadAll(roots.proc + QStringLiteral("/self/mountinfo"));
    const QString target = QDir::cleanPath(path);
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // id parent major:minor root mount-point options [optional...] - fstype source super
        const QStringList fields = line.split(QLatin1Char(' '));
        const qsizetype dash = fields.indexOf(QStringLiteral("-"));
        // A missing separator gives -1 and is skipped here too. The six fixed fields put the
        // separator at index 6 or later, and the type and source must follow it.
        if (fields.size() < 6 || dash < 6 || dash + 2 >= fields.size()) {
            continue;
        }
        // Unescaping comes after the split, or a blank inside a mount point would break it into
        // two fields.
        const QString mountPoint = Unescape(fields[4]);
        // The added slash keeps "/data" from matching "/database". The root needs its own case,
        // since "/" plus a slash would match no clean path.
        const bool above = target == mountPoint || mountPoint == QLatin1String("/") ||
                           target.startsWith(mountPoint + QLatin1Char('/'));
        // With >= a later line for the same mount point replaces the earlier one, as a mount made
        // over another hides it.
        if (above && mountPoint.size() >= best.mountPoint.size()) {
            best.mountPoint = mountPoint;
            best.majorMinor = fields[2];
            best.fileSystem = fields[dash + 1];
            best.source = Unescape(fields[dash + 2]);
            best.options = fields[5];
            if (dash + 3 < fields.size()) {
                best.options += QLatin1Char(',') + fields[dash + 3];
            }
        }
    }
    return best;
}

SystemInfo ReadSystemInfo(const QString& dataFile, const SystemRoots& roots) {
    SystemInfo info;
    for (const QString& line :
         ReadAll(roots.proc + QStringLiteral("/cpuinfo")).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("model name"))) {
            info.cpuModel = line.section(QLatin1Char(':'), 1).trimmed();
            break;
        }
    }
    info.cores = QThread::idealThreadCount();
    info.kernel = QSysInfo::kernelType() + QLatin1Char(' ') + QSysInfo::kernelVersion();
    info.governor =
        ReadLine(roots.sys + QStringLiteral("/devices/system/cpu/cpu0/cpufreq/scaling_governor"));
    if (info.governor.isEmpty()) {
        info.governor = QStringLiteral("not reported");
    }
    // The folder is resolved rather than the file, which may not exist yet. Symbolic links must be
    // followed before the mount lookup, which compares path text only. A folder that does not
    // exist resolves to empty, so its absolute path is used instead.
    info.dataFolder = QFileInfo(QFileInfo(dataFile).absolutePath()).canonicalFilePath();
    if (info.dataFolder.isEmpty()) {
        info.dataFolder = QFileInfo(dataFile).absolutePath();
    }
    info.dataMount = MountOf(info.dataFolder, roots);
    info.version = QCoreApplication::applicationVersion();
    info.date = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    return info;
}

}  // namespace kestrova::runner
