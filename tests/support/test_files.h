#pragma once

// Files as the tests meet them: read and written whole, the file system they sit on, and
// the writer's file options as the names of data rows.
#include <QByteArray>
#include <QString>

#include <cstdint>

namespace kestrova::testing {

/// The whole content of the file at `path`; "<cannot read>" when it cannot be opened, so
/// that a comparison shows the failure instead of an empty file.
QByteArray ReadAll(const QString& path);

/// Writes `bytes` as the whole content of the file at `path`, making its folder first; a
/// failure fails the calling test.
void WriteFile(const QString& path, const QByteArray& bytes);

/// Whether `path` lies on a memory file system (tmpfs or ramfs), where O_DIRECT and
/// O_DSYNC never reach a device.
bool IsTmpfs(const QString& path);

/// A folder on a real disk for data files: the build tree, else /var/tmp, else the
/// working folder; never tmpfs. Empty when none of them is.
QString RealDiskFolder();

/// The writer's file flags (StreamWriter::kFlag...) for a mask of bits 1 overlapped,
/// 2 no cache, 4 sequential, 8 write-through. The sum is made unsigned: the write-through
/// bit would overflow a plain int sum.
std::int32_t FlagsOf(int mask);

/// The writer's file flags as a data row's name: "normal", or the options joined by '+'.
QString FlagsName(std::int32_t flags);

}  // namespace kestrova::testing
