/*
 * Judges whether the machine is set up for steady acquisition, from kernel settings under the sys
 * and proc roots and from the process's own limits. PreflightInputsFor gathers what depends on the
 * planned run (data folder, bytes to write, free space, privileges), and RunPreflight takes that,
 * reads the rest and returns one named check after another. WakeUpCheck judges wake-up lateness
 * that was measured beforehand and yields a check of the same type, so PreflightJson can write
 * either kind. A setting that cannot be read mostly counts as ok with the value "not reported",
 * and remedies are text for the user to act on.
 */
#include "preflight.h"

#include "stall_report.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStorageInfo>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace kestrova::runner {

namespace {

// A file that cannot be opened gives the same empty text as an empty file. The callers rely on
// this: no status text leads to the user id fallback, no swap table means no swap areas.
QString ReadText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

/// The cpuN folders under <sys>/devices/system/cpu, in number order.
QStringList CpuFolders(const QString& sys) {
    QDir dir(sys + QStringLiteral("/devices/system/cpu"));
    QStringList cpus = dir.entryList({QStringLiteral("cpu[0-9]*")}, QDir::Dirs);
    // Sorted by the number after "cpu", because by name cpu10 would come before cpu2. The pattern
    // asks for a digit, which keeps the cpufreq and cpuidle folders out of the list.
    std::sort(cpus.begin(), cpus.end(), [](const QString& a, const QString& b) {
        return a.mid(3).toInt() < b.mid(3).toInt();
    });
    // The bare names become full paths after the sort, since the sort reads the number at the
    // fourth character.
    for (QString& cpu : cpus) {
        cpu = dir.filePath(cpu);
    }
    return cpus;
}

/// The distinct values of one file across the CPUs, joined ("performance" or
/// "powersave, performance"); empty when no CPU has the file.
QString AcrossCpus(const QStringList& cpus, const QString& relative) {
    QStringList values;
    for (const QString& cpu : cpus) {
        const QString value = ReadLine(cpu + relative);
        // Values keep the order in which they first appear, and CPUs without the file are skipped.
        // One CPU on powersave among others on performance gives a joined text that no longer
        // equals "performance", so a mixed machine fails the governor check.
        if (!value.isEmpty() && !values.contains(value)) {
            values.append(value);
        }
    }
    return values.join(QStringLiteral(", "));
}

// A passing check carries no fix. Its figures start empty as well; WakeUpCheck fills them in
// afterwards.
PreflightCheck Ok(const QString& name, const QString& value) {
    return {name, true, value, {}, {}};
}
PreflightCheck Warn(const QString& name, const QString& value, const QString& fix) {
    return {name, false, value, fix, {}};
}

// Decimal megabytes, not units of 1048576: 1500000 bytes read as "1.5 MB".
QString Bytes(std::int64_t bytes) {
    return QStringLiteral("%1 MB").arg(static_cast<double>(bytes) / 1e6, 0, 'f', 1);
}

// The order of the tests matters: the capability overrides the limit, and a negative limit stands
// for unlimited, so it must be caught before the size comparison. Below a megabyte the text
// changes to kB, so that 65536 bytes read as "65.5 kB" instead of "0.1 MB".
QString LockedMemoryText(const ProcessPrivileges& privileges) {
    const QString amount = privileges.capIpcLock ? QStringLiteral("any amount (CAP_IPC_LOCK)")
                           : privileges.memlockBytes < 0 ? QStringLiteral("any amount (no limit)")
                           : privileges.memlockBytes >= 1'000'000
                               ? Bytes(privileges.memlockBytes)
                               : QStringLiteral("%1 kB").arg(
                                     static_cast<double>(privileges.memlockBytes) / 1e3, 0, 'f', 1);
    return QStringLiteral("not used by the program; this process may lock %1").arg(amount);
}

// As with locked memory, the capability comes first and a negative limit means none is set. A
// finite limit is cut to 99, the highest real-time priority Linux has, so a limit of 200 still
// reads "up to 99".
QString RealTimeText(const ProcessPrivileges& privileges) {
    const QString priority =
        privileges.capSysNice   ? QStringLiteral("up to 99 (CAP_SYS_NICE)")
        : privileges.rtprio < 0 ? QStringLiteral("up to 99 (no limit)")
        : privileges.rtprio > 0
            ? QStringLiteral("up to %1").arg(std::min<std::int64_t>(privileges.rtprio, 99))
            : QStringLiteral("none (limit 0)");
    return QStringLiteral(
               "not used by the program (its threads run at normal priority); this "
               "process may use %1")
        .arg(priority);
}

}  // namespace

ProcessPrivileges ReadProcessPrivileges(const SystemRoots& roots) {
    ProcessPrivileges may;
    // Gives the soft limit, the one the kernel enforces, with -1 for unlimited. A failed query
    // gives 0, so an error is reported as no permission rather than as an unlimited one.
    const auto limit = [](int resource) -> std::int64_t {
        rlimit value{};
        if (::getrlimit(resource, &value) != 0) {
            return 0;
        }
        return value.rlim_cur == RLIM_INFINITY ? -1 : static_cast<std::int64_t>(value.rlim_cur);
    };
    may.memlockBytes = limit(RLIMIT_MEMLOCK);
    may.rtprio = limit(RLIMIT_RTPRIO);
    // The effective capabilities decide, not the user: root in a container may lack both,
    // and a user may hold one without being root.
    bool read = false;
    for (const QString& line :
         ReadText(roots.proc + QStringLiteral("/self/status")).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("CapEff:"))) {
            bool ok = false;
            // The mask is hexadecimal text after the seven characters of "CapEff:". A mask of
            // 0000000000004000 has bit 14 set and bit 23 clear: locking is allowed, raising the
            // priority is not.
            const qulonglong bits = line.mid(7).trimmed().toULongLong(&ok, 16);
            if (ok) {
                read = true;
                may.capIpcLock = (bits >> 14) & 1U;  // CAP_IPC_LOCK
                may.capSysNice = (bits >> 23) & 1U;  // CAP_SYS_NICE
            }
        }
    }
    // Root is assumed to hold both capabilities just when no mask could be parsed. A mask that was
    // read stands even if it is zero, which keeps a restricted root from being reported as able to
    // do more than it can.
    if (!read && ::geteuid() == 0) {
        may.capIpcLock = true;
        may.capSysNice = true;
    }
    return may;
}

PreflightInputs PreflightInputsFor(const AppSettings& settings, double seconds) {
    PreflightInputs inputs;
    // The folder of the data file, not the file itself; a relative FileName is resolved against
    // the current directory.
    inputs.dataFolder = QFileInfo(settings.FileName).absolutePath();
    if (FlagClear(settings.DisableDiskStream)) {
        // A converted sample takes 4 bytes and a raw one 2. At a SamplingRate of 100000 for 10
        // seconds, raw data plans 2000000 bytes. The product is formed in double, so a fraction of
        // a second counts and a long run does not overflow an int. With streaming disabled
        // plannedBytes keeps its default.
        const int bytesPerSample = FlagChecked(settings.EnableDataConversion) ? 4 : 2;
        inputs.plannedBytes = static_cast<std::int64_t>(static_cast<double>(settings.SamplingRate) *
                                                        bytesPerSample * seconds);
    }
    const QStorageInfo storage(inputs.dataFolder);
    // The space open to this user, which can be less than what is free on the volume. -1 marks a
    // volume that could not be identified, and RunPreflight then reports the space as unknown
    // instead of full.
    inputs.freeBytes = storage.isValid() ? storage.bytesAvailable() : -1;
    inputs.privileges = ReadProcessPrivileges(inputs.roots);
    return inputs;
}

// Each subject appends exactly one entry whether it passes or warns, pressure one per resource, so
// the list has the same names in the same order on every machine. Kernel files are looked up below
// in.roots, so a different directory tree can be examined by changing the roots.
QList<PreflightCheck> RunPreflight(const PreflightInputs& in) {
    QList<PreflightCheck> checks;
    const QString& sys = in.roots.sys;
    const QString& proc = in.roots.proc;
    const QStringList cpus = CpuFolders(sys);

    // Frequency scaling: a governor other than "performance" lowers the clock between
    // buffers and raises it late, so pass times jump.
    const QString governor = AcrossCpus(cpus, QStringLiteral("/cpufreq/scaling_governor"));
    if (governor.isEmpty()) {
        checks.append(Ok(QStringLiteral("CPU frequency governor"), QStringLiteral("not reported")));
    } else if (governor == QLatin1String("performance")) {
        checks.append(Ok(QStringLiteral("CPU frequency governor"), governor));
    } else {
        checks.append(Warn(QStringLiteral("CPU frequency governor"), governor,
                           QStringLiteral("set every CPU to \"performance\": "
                                          "sudo cpupower frequency-set -g performance")));
    }
    const QString preference =
        AcrossCpus(cpus, QStringLiteral("/cpufreq/energy_performance_preference"));
    // A hint that some CPUs weigh when they choose their own clock, separate from the governor.
    // Many drivers do not offer it, so its absence is no warning.
    if (preference.isEmpty() || preference == QLatin1String("performance")) {
        checks.append(Ok(QStringLiteral("Energy preference"),
                         preference.isEmpty() ? QStringLiteral("not reported") : preference));
    } else {
        checks.append(Warn(QStringLiteral("Energy preference"), preference,
                           QStringLiteral("write \"performance\" into "
                                          "/sys/devices/system/cpu/cpu*/cpufreq/"
                                          "energy_performance_preference")));
    }

    // Turbo changes the clock with temperature and load: repeatable figures need it off.
    const QString noTurbo =
        ReadLine(sys + QStringLiteral("/devices/system/cpu/intel_pstate/no_turbo"));
    const QString boost = ReadLine(sys + QStringLiteral("/devices/system/cpu/cpufreq/boost"));
    // The two files have opposite senses: no_turbo at 0 means on, boost at 1 means on. Either one
    // is enough to warn, and the fix names the file that said so. Absent files read as empty text
    // and match neither.
    if (noTurbo == QLatin1String("0") || boost == QLatin1String("1")) {
        checks.append(Warn(
            QStringLiteral("Turbo"), QStringLiteral("on"),
            noTurbo == QLatin1String("0")
                ? QStringLiteral("echo 1 | sudo tee /sys/devices/system/cpu/intel_pstate/no_turbo")
                : QStringLiteral("echo 0 | sudo tee /sys/devices/system/cpu/cpufreq/boost")));
    } else {
        checks.append(Ok(QStringLiteral("Turbo"), noTurbo.isEmpty() && boost.isEmpty()
                                                      ? QStringLiteral("not reported")
                                                      : QStringLiteral("off")));
    }

    // Deep idle states take long to leave: a CPU that sleeps between buffers wakes late.
    QStringList deep;
    // The idle states of the first CPU stand for all of them. Without any CPU folder the list
    // stays empty and the check passes.
    if (!cpus.isEmpty()) {
        QDir idle(cpus.first() + QStringLiteral("/cpuidle"));
        for (const QString& state : idle.entryList({QStringLiteral("state*")}, QDir::Dirs)) {
            const QString folder = idle.filePath(state);
            const int latency = ReadLine(folder + QStringLiteral("/latency")).toInt();
            const bool disabled =
                ReadLine(folder + QStringLiteral("/disable")) == QLatin1String("1");
            // The latency is the time in microseconds to leave the state. Exactly 100 still
            // passes, and an unreadable latency becomes 0, so such a state is not listed. A state
            // that has been disabled does no harm however slow it is.
            if (latency > 100 && !disabled) {
                deep.append(QStringLiteral("%1 (%2 us)")
                                .arg(ReadLine(folder + QStringLiteral("/name")))
                                .arg(latency));
            }
        }
    }
    if (deep.isEmpty()) {
        checks.append(Ok(QStringLiteral("Deep idle states"), QStringLiteral("none enabled")));
    } else {
        checks.append(Warn(QStringLiteral("Deep idle states"), deep.join(QStringLiteral(", ")),
                           QStringLiteral("disable them: echo 1 | sudo tee "
                                          "/sys/devices/system/cpu/cpu*/cpuidle/stateN/disable, "
                                          "or boot with processor.max_cstate=1")));
    }

    // Thermal throttling slows the CPU in the middle of a run.
    qint64 throttles = 0;
    // The counters run since boot and are added over the CPUs, a missing file adding 0. One past
    // event is enough to warn, even if the CPU has cooled down since.
    for (const QString& cpu : cpus) {
        throttles +=
            ReadLine(cpu + QStringLiteral("/thermal_throttle/core_throttle_count")).toLongLong();
    }
    if (throttles > 0) {
        checks.append(Warn(QStringLiteral("Thermal throttling"),
                           QStringLiteral("%1 events").arg(throttles),
                           QStringLiteral("improve the cooling or lower the load; the CPU has "
                                          "slowed itself down since boot")));
    } else {
        checks.append(Ok(QStringLiteral("Thermal throttling"), QStringLiteral("0 events")));
    }

    // A real-time kernel and threaded interrupts keep long kernel sections from
    // delaying the user-interface thread.
    const bool realtime = ReadLine(sys + QStringLiteral("/kernel/realtime")) == QLatin1String("1");
    // A missing file counts as "no" here, unlike most checks, because ordinary kernels do not have
    // it.
    if (realtime) {
        checks.append(Ok(QStringLiteral("Real-time kernel"), QStringLiteral("yes")));
    } else {
        checks.append(
            Warn(QStringLiteral("Real-time kernel"), QStringLiteral("no"),
                 QStringLiteral("install a PREEMPT_RT kernel (Debian: linux-image-rt-amd64)")));
    }
    const QStringList cmdline =
        ReadLine(proc + QStringLiteral("/cmdline")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList found;
    for (const QString& word : cmdline) {
        // A word has to be the option itself or the option followed by "=": "isolcpus=2,3" is
        // taken, while a longer name that merely starts the same way is not.
        for (const char* option : {"threadirqs", "isolcpus", "nohz_full"}) {
            if (word == QLatin1String(option) ||
                word.startsWith(QLatin1String(option) + QLatin1Char('='))) {
                found.append(word);
            }
        }
    }
    // A real-time kernel runs its interrupt handlers in threads anyway, so it passes without the
    // option. isolcpus and nohz_full are shown in the value but do not decide the check.
    const bool threaded = realtime || found.contains(QStringLiteral("threadirqs"));
    const QString cmdValue = found.isEmpty()
                                 ? QStringLiteral("none of threadirqs, isolcpus, nohz_full")
                                 : found.join(QLatin1Char(' '));
    if (threaded) {
        checks.append(Ok(QStringLiteral("Kernel command line"), cmdValue));
    } else {
        checks.append(Warn(QStringLiteral("Kernel command line"), cmdValue,
                           QStringLiteral("add threadirqs to the kernel command line "
                                          "(GRUB_CMDLINE_LINUX in /etc/default/grub)")));
    }

    // Locked memory and a real-time priority: the program asks for neither (its threads
    // run at normal priority, its memory may be swapped), so raising the limits changes
    // nothing and is not advised. What this process may do is shown for the record.
    checks.append(Ok(QStringLiteral("Locked memory"), LockedMemoryText(in.privileges)));
    checks.append(Ok(QStringLiteral("Real-time priority"), RealTimeText(in.privileges)));

    // Swap: a page of the run swapped out is a stall of milliseconds.
    const QStringList swaps =
        ReadText(proc + QStringLiteral("/swaps")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The first line of the table is its header, so two lines mean one swap area. An unreadable
    // table has no lines, and the clamp keeps the count from becoming -1.
    const qsizetype swapAreas = std::max<qsizetype>(0, swaps.size() - 1);
    const QString swappiness = ReadLine(proc + QStringLiteral("/sys/vm/swappiness"));
    const QString swapValue =
        QStringLiteral("%1 swap areas, swappiness %2")
            .arg(swapAreas)
            .arg(swappiness.isEmpty() ? QStringLiteral("not reported") : swappiness);
    // Both conditions are needed, as swappiness moves nothing to swap where no area exists. A
    // value of 10 passes and the usual default of 60 warns; an unreadable one converts to 0 and
    // passes.
    if (swapAreas > 0 && swappiness.toInt() > 10) {
        checks.append(Warn(QStringLiteral("Swap"), swapValue,
                           QStringLiteral("lower the swappiness: sudo sysctl vm.swappiness=10")));
    } else {
        checks.append(Ok(QStringLiteral("Swap"), swapValue));
    }

    // Transparent huge pages: compaction can stall an allocation for milliseconds.
    const QString thp = ReadLine(sys + QStringLiteral("/kernel/mm/transparent_hugepage/enabled"));
    // The kernel lists every mode and puts the active one in brackets, as in "always [madvise]
    // never". Searching without the brackets would warn on any setting.
    if (thp.contains(QLatin1String("[always]"))) {
        checks.append(Warn(QStringLiteral("Transparent huge pages"), thp,
                           QStringLiteral("echo madvise | sudo tee "
                                          "/sys/kernel/mm/transparent_hugepage/enabled")));
    } else {
        checks.append(Ok(QStringLiteral("Transparent huge pages"),
                         thp.isEmpty() ? QStringLiteral("not reported") : thp));
    }

    // Pressure: other work already waiting for CPU, memory or I/O.
    for (const char* resource : {"cpu", "memory", "io"}) {
        const QString name = QStringLiteral("Pressure (%1)").arg(QLatin1String(resource));
        const QString line =
            ReadLine(proc + QStringLiteral("/pressure/") + QLatin1String(resource));
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("avg10=([0-9.]+)")).match(line);
        // Kernels without pressure accounting have no such file; the loop goes on, so the other
        // resources still get their entries. From "some avg10=7.25 avg60=3.10" the pattern takes
        // 7.25, a percentage of time, which is above the threshold of 5 and warns.
        if (!match.hasMatch()) {
            checks.append(Ok(name, QStringLiteral("not reported")));
            continue;
        }
        const double avg10 = match.captured(1).toDouble();
        const QString value = QStringLiteral("%1% of the last 10 s").arg(avg10, 0, 'f', 2);
        if (avg10 > 5.0) {
            checks.append(Warn(name, value,
                               QStringLiteral("other work is waiting for %1: stop it before "
                                              "measuring")
                                   .arg(QLatin1String(resource))));
        } else {
            checks.append(Ok(name, value));
        }
    }

    // The data file's file system, its mount options and its disk's scheduler.
    const MountEntry mount = MountOf(in.dataFolder, in.roots);
    const QString fsValue =
        mount.fileSystem.isEmpty()
            ? QStringLiteral("not reported")
            : QStringLiteral("%1 on %2 (%3)").arg(mount.fileSystem, mount.mountPoint, mount.source);
    static const QStringList kVolatile{QStringLiteral("tmpfs"), QStringLiteral("ramfs")};
    // Names are compared whole, so each spelling needs its own entry: mount tables write FUSE file
    // systems with a "fuse." prefix. A type in neither list passes, and so does an unknown one.
    static const QStringList kRemote{QStringLiteral("nfs"),   QStringLiteral("nfs4"),
                                     QStringLiteral("cifs"),  QStringLiteral("smb3"),
                                     QStringLiteral("sshfs"), QStringLiteral("fuse.sshfs")};
    if (kVolatile.contains(mount.fileSystem)) {
        checks.append(Warn(QStringLiteral("Data file system"), fsValue,
                           QStringLiteral("the data goes to memory, not to a disk: set FileName "
                                          "to a folder on the disk to be measured")));
    } else if (kRemote.contains(mount.fileSystem)) {
        checks.append(Warn(QStringLiteral("Data file system"), fsValue,
                           QStringLiteral("a network file system adds the network's delays: "
                                          "set FileName to a local disk")));
    } else {
        checks.append(Ok(QStringLiteral("Data file system"), fsValue));
    }
    const QStringList options = mount.options.split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Split into words first, because a plain text search for "sync" would also hit "async" and
    // "dirsync". sync makes writes wait for the disk, and strictatime adds an access time update
    // to reads.
    if (options.contains(QStringLiteral("sync")) ||
        options.contains(QStringLiteral("strictatime"))) {
        checks.append(Warn(QStringLiteral("Mount options"), mount.options,
                           QStringLiteral("remount without sync and strictatime "
                                          "(relatime or noatime)")));
    } else {
        checks.append(Ok(QStringLiteral("Mount options"),
                         mount.options.isEmpty() ? QStringLiteral("not reported") : mount.options));
    }
    QString scheduler;
    if (!mount.majorMinor.isEmpty()) {
        const QString device = sys + QStringLiteral("/dev/block/") + mount.majorMinor;
        scheduler = ReadLine(device + QStringLiteral("/queue/scheduler"));
        if (scheduler.isEmpty()) {  // a partition: the queue is its disk's
            // The path must stay as written. /sys/dev/block/8:1 is a link, and opening it follows
            // the link before applying "..", which leads to the disk that holds the partition.
            // Tidied as text, the path would become /sys/dev/block/queue/scheduler and find
            // nothing.
            scheduler = ReadLine(device + QStringLiteral("/../queue/scheduler"));
        }
    }
    // Brackets mark the scheduler in use: "[mq-deadline] bfq none" passes although bfq is on
    // offer.
    if (scheduler.contains(QLatin1String("[bfq]")) || scheduler.contains(QLatin1String("[cfq]"))) {
        checks.append(
            Warn(QStringLiteral("Block scheduler"), scheduler,
                 QStringLiteral("use mq-deadline or none for the data disk: "
                                "echo mq-deadline | sudo tee /sys/block/<disk>/queue/scheduler")));
    } else {
        checks.append(Ok(QStringLiteral("Block scheduler"),
                         scheduler.isEmpty() ? QStringLiteral("not reported") : scheduler));
    }

    // Dirty pages: a large dirty limit lets the kernel gather seconds of writes and then
    // block the writer for a long flush.
    const QString dirtyRatio = ReadLine(proc + QStringLiteral("/sys/vm/dirty_ratio"));
    const QString dirtyBackground =
        ReadLine(proc + QStringLiteral("/sys/vm/dirty_background_ratio"));
    const QString dirtyBytes = ReadLine(proc + QStringLiteral("/sys/vm/dirty_bytes"));
    const QString dirtyValue =
        QStringLiteral("dirty_ratio %1, dirty_background_ratio %2, dirty_bytes %3")
            .arg(dirtyRatio, dirtyBackground, dirtyBytes);
    // The kernel uses either the ratio or the byte limit and shows the other as 0, so the ratio is
    // judged only while dirty_bytes is 0. The common default of 20 passes; 21 would warn.
    if (dirtyRatio.isEmpty()) {
        checks.append(Ok(QStringLiteral("Dirty pages"), QStringLiteral("not reported")));
    } else if (dirtyBytes.toLongLong() == 0 && dirtyRatio.toInt() > 20) {
        checks.append(Warn(QStringLiteral("Dirty pages"), dirtyValue,
                           QStringLiteral("flush sooner and in smaller steps: sudo sysctl "
                                          "vm.dirty_ratio=10 vm.dirty_background_ratio=5")));
    } else {
        checks.append(Ok(QStringLiteral("Dirty pages"), dirtyValue));
    }

    // Free space for the planned run (twice over, for the file system's own needs).
    if (in.freeBytes < 0) {
        checks.append(Ok(QStringLiteral("Free space"), QStringLiteral("not reported")));
    } else {
        const QString value =
            QStringLiteral("%1 free, %2 planned").arg(Bytes(in.freeBytes), Bytes(in.plannedBytes));
        // With 2000000 bytes planned, 3000000 free bytes warn because 4000000 are asked for. A
        // plan of zero bytes passes with any known amount of space.
        if (in.freeBytes < 2 * in.plannedBytes) {
            checks.append(Warn(
                QStringLiteral("Free space"), value,
                QStringLiteral("free space in %1 or point FileName elsewhere").arg(in.dataFolder)));
        } else {
            checks.append(Ok(QStringLiteral("Free space"), value));
        }
    }
    return checks;
}

// Compares the measured lateness with the run's ring. The wording and the JSON figures are built
// before the decision, so a passing check carries the same evidence as a warning.
PreflightCheck WakeUpCheck(const WakeUpLateness& wake, const AppSettings& settings) {
    // Stalls of the whole machine: a thread asleep to a deadline is woken late by as long
    // as the machine ran something else. The run's ring has to absorb such a stall.
    const double periodMs = BufferPeriodMs(settings);
    const double ringMs = wake.ringMs;
    const QString name = QStringLiteral("Timer wake-ups");
    const auto us = [](double value) { return QString::number(value, 'f', 0); };
    // The call with four strings fills %1 to %4 at once; each later call fills the lowest marker
    // left, so the calls must stay in the order time, count, duration. The worst lateness is held
    // in milliseconds and multiplied by 1000 to share the unit of the percentiles.
    QString value =
        QStringLiteral(
            "p50 %1 us, p99 %2 us, p99.9 %3 us, max %4 us at %5 s, over "
            "%6 wake-ups in %7 s; ")
            .arg(us(wake.p50Us), us(wake.p99Us), us(wake.p999Us), us(wake.worstMs * 1e3))
            .arg(wake.worstAtSeconds, 0, 'f', 1)
            .arg(wake.wakes)
            .arg(wake.watchedSeconds, 0, 'f', 1);
    value += ringMs > 0.0 ? QStringLiteral(
                                "later than half the ring (%1 ms): %2, later than the ring "
                                "(%3 ms): %4")
                                .arg(ringMs / 2.0, 0, 'f', 1)
                                .arg(wake.laterThanHalfRing)
                                .arg(ringMs, 0, 'f', 1)
                                .arg(wake.laterThanRing)
                          : QStringLiteral("no ring to compare with (no sampling rate)");
    // The same numbers for programs to read. A ring of unknown length is written as null, so that
    // it is not mistaken for one that absorbs nothing.
    const QJsonObject figures{
        {QStringLiteral("unit"), QStringLiteral("us")},
        {QStringLiteral("p50"), std::round(wake.p50Us)},
        {QStringLiteral("p99"), std::round(wake.p99Us)},
        {QStringLiteral("p99_9"), std::round(wake.p999Us)},
        {QStringLiteral("max"), std::round(wake.worstMs * 1e3)},
        {QStringLiteral("maxAt_s"), wake.worstAtSeconds},
        {QStringLiteral("wakeUps"), wake.wakes},
        {QStringLiteral("watched_s"), wake.watchedSeconds},
        {QStringLiteral("ring_ms"),
         ringMs > 0.0 ? QJsonValue(ringMs) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("laterThanRing"), static_cast<qint64>(wake.laterThanRing)},
        {QStringLiteral("laterThanHalfRing"), static_cast<qint64>(wake.laterThanHalfRing)},
    };
    // Written as negated comparisons so that NaN passes here too, instead of reaching the division
    // by the period below.
    if (!(ringMs > 0.0) || !(periodMs > 0.0) || wake.laterThanHalfRing == 0) {
        PreflightCheck check = Ok(name, value);
        check.figures = figures;
        return check;
    }
    // Twice the stall seen, in whole buffers: the stalls of a busy machine vary.
    const auto buffers = static_cast<qint64>(std::ceil(2.0 * wake.worstMs / periodMs));
    // With a 25 ms period and a worst stall of 60 ms, 120 / 25 = 4.8 rounds up to 5 buffers. A
    // stall beyond half the ring, doubled, is longer than the ring, so the advice asks for more
    // than a ring of that length, here 100 ms, holds.
    PreflightCheck check =
        Warn(name, value,
             QStringLiteral("this machine stopped a waiting thread for more than half the ring %1, "
                            "up to %2 ms: raise BufferNumber to %3 or more, or measure on a "
                            "machine that is not shared (a virtual machine stops while its host "
                            "runs other work)")
                 .arg(wake.laterThanHalfRing == 1
                          ? QStringLiteral("once")
                          : QStringLiteral("%1 times").arg(wake.laterThanHalfRing))
                 .arg(wake.worstMs, 0, 'f', 1)
                 .arg(buffers));
    check.figures = figures;
    return check;
}

QJsonArray PreflightJson(const QList<PreflightCheck>& checks, bool brief) {
    QJsonArray array;
    for (const PreflightCheck& check : checks) {
        QJsonObject item{
            {QStringLiteral("check"), check.name},
            {QStringLiteral("status"), check.ok ? QStringLiteral("ok") : QStringLiteral("warning")},
            {QStringLiteral("value"), check.value}};
        // A brief list drops the fix of passing checks. The full list keeps the key for them, with
        // empty text when they came from Ok, so readers can count on finding it.
        if (!check.ok || !brief) {
            item.insert(QStringLiteral("fix"), check.fix);
        }
        // Left out rather than written as an empty object, so the key appears just for checks that
        // were given figures, such as the one from WakeUpCheck.
        if (!check.figures.isEmpty()) {
            item.insert(QStringLiteral("figures"), check.figures);
        }
        array.append(item);
    }
    return array;
}

}  // namespace kestrova::runner
