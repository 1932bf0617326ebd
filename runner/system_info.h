#pragma once

#include <QString>

namespace kestrova::runner {

/// Where the runner reads the machine's state from: "/sys" and "/proc" on a real
/// machine, a folder of scripted files in the tests.
struct SystemRoots {
    QString sys = QStringLiteral("/sys");
    QString proc = QStringLiteral("/proc");
};

/// The mount a path lies on, from the mount table.
struct MountEntry {
    QString mountPoint;
    QString fileSystem;  ///< e.g. "ext4", "tmpfs"
    QString options;     ///< the mount's own and the super block's options
    QString source;      ///< e.g. "/dev/nvme0n1p2"
    QString majorMinor;  ///< e.g. "259:2"
};

/// The mount holding `path` (the longest mount point above it), from
/// `<proc>/self/mountinfo`; empty when the table cannot be read.
MountEntry MountOf(const QString& path, const SystemRoots& roots);

/// The first line of a file, trimmed; empty when it cannot be read.
QString ReadLine(const QString& path);

/// The machine the runner runs on, as the reports show it.
struct SystemInfo {
    QString cpuModel;
    int cores = 0;
    QString kernel;
    QString governor;
    QString dataFolder;
    MountEntry dataMount;
    QString version;
    QString date;  ///< ISO 8601, UTC
};

/// Reads the machine's description; `dataFile` is the data file the run writes.
SystemInfo ReadSystemInfo(const QString& dataFile, const SystemRoots& roots = {});

}  // namespace kestrova::runner
