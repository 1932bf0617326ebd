#pragma once

#include "app_settings.h"
#include "system_info.h"
#include "wake_ups.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <cstdint>

namespace kestrova::runner {

/// One check of the machine's set-up: "ok" or a warning, the value read, and for a
/// warning one line on how to fix it.
struct PreflightCheck {
    QString name;
    bool ok = true;
    QString value;
    QString fix;
    QJsonObject figures;  ///< the value's numbers for JSON, where it has several; or empty
};

/// What this process may do beyond an ordinary one: lock memory and raise a thread to a
/// real-time priority. A capability or the root user lets a process do either whatever
/// its limit says (a limit of 0 does not stop root).
struct ProcessPrivileges {
    std::int64_t memlockBytes = 0;  ///< the soft locked-memory limit; -1: unlimited
    std::int64_t rtprio = 0;        ///< the soft real-time priority limit; -1: unlimited
    bool capIpcLock = false;        ///< CAP_IPC_LOCK in effect (or root, where unreadable)
    bool capSysNice = false;        ///< CAP_SYS_NICE in effect (or root, where unreadable)
};

/// This process's limits (getrlimit) and capabilities (CapEff in <proc>/self/status; the
/// effective user 0 where that cannot be read).
ProcessPrivileges ReadProcessPrivileges(const SystemRoots& roots);

/// What the checks read: the /sys and /proc roots (a scripted folder in the tests), the
/// data file's folder, the bytes a planned run writes against the free bytes there
/// (-1: unknown), and what this process may do.
struct PreflightInputs {
    SystemRoots roots;
    QString dataFolder;
    std::int64_t plannedBytes = 0;
    std::int64_t freeBytes = -1;
    ProcessPrivileges privileges;
};

/// The inputs of this machine for a run of `seconds` with these settings.
PreflightInputs PreflightInputsFor(const AppSettings& settings, double seconds);

/// Reads every check; changes nothing.
QList<PreflightCheck> RunPreflight(const PreflightInputs& inputs);

/// "Timer wake-ups": how late the machine woke a sleeping thread (MeasureWakeUps against
/// RingAbsorbsMs of the same settings): p50, p99, p99.9 and the largest lateness in µs,
/// and how many wake-ups came later than the ring absorbs and than half of it. A stall
/// longer than half the ring warns, with the BufferNumber that absorbs twice the stall.
PreflightCheck WakeUpCheck(const WakeUpLateness& wake, const AppSettings& settings);

/// The checks as JSON; `brief` leaves out the fixes of the checks that are ok.
QJsonArray PreflightJson(const QList<PreflightCheck>& checks, bool brief);

}  // namespace kestrova::runner
