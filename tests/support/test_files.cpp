/*
 * Gives tests whole-file reads and writes, a check for memory file systems, and conversion between
 * option masks, writer flags and row names. RealDiskFolder relies on IsTmpfs to pass over folders
 * held in memory. FlagsOf and FlagsName work as a pair: mask 9 becomes the overlapped and
 * write-through flags, which are named "overlapped+writethrough".
 */
#include "test_files.h"

#include "stream_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTest>

#include <linux/magic.h>
#include <sys/vfs.h>

namespace kestrova::testing {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<cannot read>");
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed check returns from this function only: the test is marked failed, but its caller
    // carries on.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

bool IsTmpfs(const QString& path) {
    struct statfs info {};
    // A failed statfs also gives false, so false alone does not prove a disk; RealDiskFolder
    // therefore checks isDir first.
    return statfs(QFile::encodeName(path).constData(), &info) == 0 &&
           (info.f_type == TMPFS_MAGIC || info.f_type == RAMFS_MAGIC);
}

QString RealDiskFolder() {
    for (const QString& candidate :
         {QStringLiteral(KESTROVA_BINARY_DIR), QStringLiteral("/var/tmp"), QDir::currentPath()}) {
        if (QFileInfo(candidate).isDir() && !IsTmpfs(candidate)) {
            return candidate;
        }
    }
    return QString();
}

std::int32_t FlagsOf(int mask) {
    // Starts from the normal flag, which mask 0 returns unchanged.
    std::uint32_t flags = static_cast<std::uint32_t>(StreamWriter::kFlagNormal);
    if (mask & 1) {
        flags |= static_cast<std::uint32_t>(StreamWriter::kFlagOverlapped);
    }
    if (mask & 2) {
        flags |= static_cast<std::uint32_t>(StreamWriter::kFlagNoBuffering);
    }
    if (mask & 4) {
        flags |= static_cast<std::uint32_t>(StreamWriter::kFlagSequentialScan);
    }
    if (mask & 8) {
        flags |= static_cast<std::uint32_t>(StreamWriter::kFlagWriteThrough);
    }
    return static_cast<std::int32_t>(flags);
}

QString FlagsName(std::int32_t flags) {
    QStringList parts;
    if (flags & StreamWriter::kFlagOverlapped) {
        parts << QStringLiteral("overlapped");
    }
    if (flags & StreamWriter::kFlagNoBuffering) {
        parts << QStringLiteral("nocache");
    }
    if (flags & StreamWriter::kFlagSequentialScan) {
        parts << QStringLiteral("sequential");
    }
    if (flags & StreamWriter::kFlagWriteThrough) {
        parts << QStringLiteral("writethrough");
    }
    // The order is fixed by the checks above, so equal flags give equal row names.
    return parts.isEmpty() ? QStringLiteral("normal") : parts.join(QLatin1Char('+'));
}

}  // namespace kestrova::testing
