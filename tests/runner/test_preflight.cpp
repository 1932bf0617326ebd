/*
 * Checks the preflight verdicts against a scripted /sys and /proc tree in a temporary folder, so
 * the settings of the host do not decide them. Most tests write a tuned machine first, overwrite
 * what they are about, hand the tree's roots to RunPreflight and look up the resulting checks by
 * name. The order matters: files must be in place before the run, and a later write to the same
 * path replaces the earlier one. Wake-up lateness is tested in three steps: the verdict from
 * figures filled in by hand, the measurement on a scripted clock, and loose bounds on the real
 * clock.
 */
#include "preflight.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace kestrova::runner;

// Lets the struct travel through a QTest data column, which stores its values as QVariant. The
// macro has to stand at global scope with the qualified name, ahead of the addColumn and QFETCH
// that use the type.
Q_DECLARE_METATYPE(kestrova::runner::ProcessPrivileges)

namespace {

/// A scripted /sys and /proc: each file is written with the text given.
class ScriptedMachine {
public:
    // The roots are assigned in the body because they are declared before m_dir: in an initialiser
    // list they would be built from a folder that does not exist yet. The sys and proc folders
    // themselves appear only once Write puts a file in them.
    ScriptedMachine() {
        roots = {m_dir.filePath(QStringLiteral("sys")), m_dir.filePath(QStringLiteral("proc"))};
    }

    // The path is relative to the temporary folder and starts with sys/ or proc/. Missing parent
    // folders are created, and an existing file is truncated, which is how a test overrides one
    // setting of the tuned machine. A failed QVERIFY marks the test as failed but returns only
    // from this helper, not from the test calling it.
    void Write(const QString& path, const QString& text) {
        const QString full = m_dir.filePath(path);
        QDir().mkpath(QFileInfo(full).absolutePath());
        QFile file(full);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Callers give the text without its final newline, which is added here as the kernel ends
        // such files. The data reaches the disk when the QFILE object closes on return, so a check
        // run afterwards reads it whole.
        file.write(text.toUtf8() + '\n');
    }

    /// A machine tuned for sustained runs.
    void WriteTuned() {
        // Two CPUs are scripted so that a row can change just one of them and show that a single
        // deviating CPU is enough for a warning.
        for (const char* cpu : {"cpu0", "cpu1"}) {
            const QString base = QStringLiteral("sys/devices/system/cpu/") + QLatin1String(cpu);
            Write(base + QStringLiteral("/cpufreq/scaling_governor"),
                  QStringLiteral("performance"));
            Write(base + QStringLiteral("/cpufreq/energy_performance_preference"),
                  QStringLiteral("performance"));
            Write(base + QStringLiteral("/thermal_throttle/core_throttle_count"),
                  QStringLiteral("0"));
        }
        // State0 has no disable file, yet the tuned machine must pass: a state of zero latency
        // does not count as a deep one left enabled. State3, at 170 us, passes only because its
        // disable file holds 1.
        Write(QStringLiteral("sys/devices/system/cpu/cpu0/cpuidle/state0/name"),
              QStringLiteral("POLL"));
        Write(QStringLiteral("sys/devices/system/cpu/cpu0/cpuidle/state0/latency"),
              QStringLiteral("0"));
        Write(QStringLiteral("sys/devices/system/cpu/cpu0/cpuidle/state3/name"),
              QStringLiteral("C6"));
        Write(QStringLiteral("sys/devices/system/cpu/cpu0/cpuidle/state3/latency"),
              QStringLiteral("170"));
        Write(QStringLiteral("sys/devices/system/cpu/cpu0/cpuidle/state3/disable"),
              QStringLiteral("1"));
        // The kernel's flag is inverted: 1 means turbo is off, so the turbo row writes 0 and
        // expects the value "on".
        Write(QStringLiteral("sys/devices/system/cpu/intel_pstate/no_turbo"), QStringLiteral("1"));
        Write(QStringLiteral("sys/kernel/realtime"), QStringLiteral("1"));
        // The boot image and root device are there to be left out: the value expected for this
        // line is just "threadirqs isolcpus=1".
        Write(QStringLiteral("proc/cmdline"),
              QStringLiteral("BOOT_IMAGE=/vmlinuz root=/dev/sda1 threadirqs isolcpus=1"));
        // The header line alone means no swap area, so it must not be counted as one. Swappiness
        // 60 passes on this machine, while the swap row adds an area and gets a warning with the
        // same 60.
        Write(QStringLiteral("proc/swaps"), QStringLiteral("Filename\tType\tSize\tUsed\tPriority"));
        Write(QStringLiteral("proc/sys/vm/swappiness"), QStringLiteral("60"));
        // The kernel puts the active choice in square brackets, here and in the block scheduler's
        // file. A check has to look at the brackets, since the words themselves are present
        // whichever choice is active.
        Write(QStringLiteral("sys/kernel/mm/transparent_hugepage/enabled"),
              QStringLiteral("always [madvise] never"));
        for (const char* resource : {"cpu", "memory", "io"}) {
            Write(QStringLiteral("proc/pressure/") + QLatin1String(resource),
                  QStringLiteral("some avg10=0.10 avg60=0.05 avg300=0.01 total=1234"));
        }
        // Two mounts, so that a data folder has to be matched to the right one: /home/user falls
        // under /, and /data/ram/runs under both, where the longer mount point must win. The
        // device number 8:1 of the first mount also leads to the scheduler file written next, so
        // the two must be changed together.
        Write(QStringLiteral("proc/self/mountinfo"),
              QStringLiteral("22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                             "40 22 0:35 / /data/ram rw,nosuid shared:9 - tmpfs tmpfs rw,size=1g"));
        Write(QStringLiteral("sys/dev/block/8:1/queue/scheduler"),
              QStringLiteral("[mq-deadline] none"));
        // With dirty_bytes at 0 the kernel goes by the ratios, so the ratios are what the dirty
        // pages row can spoil.
        Write(QStringLiteral("proc/sys/vm/dirty_ratio"), QStringLiteral("10"));
        Write(QStringLiteral("proc/sys/vm/dirty_background_ratio"), QStringLiteral("5"));
        Write(QStringLiteral("proc/sys/vm/dirty_bytes"), QStringLiteral("0"));
    }

    SystemRoots roots;

private:
    // Deletes the tree when the machine goes out of scope, so a ScriptedMachine must outlive the
    // calls that read its roots. Each data row builds its own and inherits nothing from the row
    // before.
    QTemporaryDir m_dir;
};

// Gives the first check of exactly this name, or nullptr when there is none. The pointer leads
// into the caller's list and holds only as long as that list lives unchanged.
const PreflightCheck* Find(const QList<PreflightCheck>& checks, const QString& name) {
    for (const PreflightCheck& check : checks) {
        if (check.name == name) {
            return &check;
        }
    }
    return nullptr;
}

}  // namespace

// A slot ending in _data fills the table for the slot of the same name, which then runs once for
// each row.
class TestPreflight : public QObject {
    Q_OBJECT

private slots:
    void aTunedMachinePassesEveryCheck() {
        ScriptedMachine machine;
        machine.WriteTuned();
        // The two numbers are the bytes planned and the bytes free: 1 MB against 100 MB leaves the
        // free space check content.
        const QList<PreflightCheck> checks =
            RunPreflight({machine.roots, QStringLiteral("/home/user"), 1'000'000, 100'000'000, {}});
        // The number of checks is fixed here and again for the empty tree, so adding or dropping a
        // check means changing both.
        QCOMPARE(checks.size(), 19);
        for (const PreflightCheck& check : checks) {
            QVERIFY2(check.ok, qPrintable(check.name + QStringLiteral(": ") + check.value));
            QVERIFY(check.fix.isEmpty());
            QVERIFY2(!check.value.isEmpty(), qPrintable(check.name));
        }
        // Both CPUs report the same governor and it is shown once; differing values are listed
        // side by side, as the governor row below expects.
        QCOMPARE(Find(checks, QStringLiteral("CPU frequency governor"))->value,
                 QStringLiteral("performance"));
        QCOMPARE(Find(checks, QStringLiteral("Data file system"))->value,
                 QStringLiteral("ext4 on / (/dev/sda1)"));
        QCOMPARE(Find(checks, QStringLiteral("Block scheduler"))->value,
                 QStringLiteral("[mq-deadline] none"));
        QCOMPARE(Find(checks, QStringLiteral("Kernel command line"))->value,
                 QStringLiteral("threadirqs isolcpus=1"));
    }

    // Each untuned setting gives its warning, with the value read and a fix.
    void untunedSettingsWarn_data() {
        // The file is overwritten with the text; the named check must then show exactly the value,
        // while the last column need only occur somewhere in its fix.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("fix");
        QTest::newRow("governor on one CPU")
            << "sys/devices/system/cpu/cpu1/cpufreq/scaling_governor"
            << "powersave"
            << "CPU frequency governor"
            << "performance, powersave"
            << "frequency-set -g performance";
        QTest::newRow("energy preference")
            << "sys/devices/system/cpu/cpu0/cpufreq/energy_performance_preference"
            << "balance_power"
            << "Energy preference"
            << "balance_power, performance"
            << "energy_performance_preference";
        QTest::newRow("turbo") << "sys/devices/system/cpu/intel_pstate/no_turbo"
                               << "0"
                               << "Turbo"
                               << "on"
                               << "no_turbo";
        QTest::newRow("deep idle state") << "sys/devices/system/cpu/cpu0/cpuidle/state3/disable"
                                         << "0"
                                         << "Deep idle states"
                                         << "C6 (170 us)"
                                         << "disable";
        QTest::newRow("throttling")
            << "sys/devices/system/cpu/cpu1/thermal_throttle/core_throttle_count"
            << "7"
            << "Thermal throttling"
            << "7 events"
            << "cooling";
        QTest::newRow("no threaded interrupts") << "proc/cmdline"
                                                << "root=/dev/sda1 quiet"
                                                << "Kernel command line"
                                                << "none of threadirqs, isolcpus, nohz_full"
                                                << "threadirqs";
        QTest::newRow("swap") << "proc/swaps"
                              << "Filename\tType\tSize\tUsed\tPriority\n/swapfile file 1000 0 -2"
                              << "Swap"
                              << "1 swap areas, swappiness 60"
                              << "vm.swappiness=10";
        QTest::newRow("huge pages") << "sys/kernel/mm/transparent_hugepage/enabled"
                                    << "[always] madvise never"
                                    << "Transparent huge pages"
                                    << "[always] madvise never"
                                    << "madvise";
        QTest::newRow("io pressure") << "proc/pressure/io"
                                     << "some avg10=12.50 avg60=3.00"
                                     << "Pressure (io)"
                                     << "12.50% of the last 10 s"
                                     << "stop it";
        QTest::newRow("scheduler") << "sys/dev/block/8:1/queue/scheduler"
                                   << "mq-deadline [bfq] none"
                                   << "Block scheduler"
                                   << "mq-deadline [bfq] none"
                                   << "mq-deadline";
        QTest::newRow("dirty pages") << "proc/sys/vm/dirty_ratio"
                                     << "40"
                                     << "Dirty pages"
                                     << "dirty_ratio 40, dirty_background_ratio 5, dirty_bytes 0"
                                     << "vm.dirty_ratio=10";
        // The expected value joins the options of the mount with those after the file system's
        // device: "rw,strictatime" and "rw" give "rw,strictatime,rw". Replacing the file also
        // drops the tmpfs mount, which /home/user does not need.
        QTest::newRow("strict access times")
            << "proc/self/mountinfo"
            << "22 1 8:1 / / rw,strictatime shared:1 - ext4 /dev/sda1 rw"
            << "Mount options"
            << "rw,strictatime,rw"
            << "relatime";
    }
    void untunedSettingsWarn() {
        QFETCH(QString, file);
        QFETCH(QString, text);
        QFETCH(QString, check);
        QFETCH(QString, value);
        QFETCH(QString, fix);
        ScriptedMachine machine;
        machine.WriteTuned();
        machine.Write(file, text);
        // A real-time kernel threads its interrupts without being told on the command line, so
        // this row needs an ordinary kernel to make the missing options matter. That kernel brings
        // a warning of its own, hence the two warnings expected at the end.
        if (check == QLatin1String("Kernel command line")) {
            machine.Write(QStringLiteral("sys/kernel/realtime"), QStringLiteral("0"));
        }
        const QList<PreflightCheck> checks =
            RunPreflight({machine.roots, QStringLiteral("/home/user"), 1'000'000, 100'000'000, {}});
        const PreflightCheck* found = Find(checks, check);
        QVERIFY(found != nullptr);
        QVERIFY(!found->ok);
        QCOMPARE(found->value, value);
        QVERIFY2(found->fix.contains(fix), qPrintable(found->fix));
        // Counting the warnings shows that one spoiled setting does not spill over into other
        // checks, which looking at the named check alone would miss.
        int warnings = 0;
        for (const PreflightCheck& c : checks) {
            warnings += c.ok ? 0 : 1;
        }
        QCOMPARE(warnings, check == QLatin1String("Kernel command line") ? 2 : 1);
    }

    // The program locks no memory and raises no priority, so neither limit is advised;
    // what the process may do is shown, judged by its capabilities as well as its limits
    // (root may use a real-time priority whatever "rtprio 0" says; root in a container
    // without the capabilities may not).
    void privilegesAreShownNotAdvised_data() {
        // A limit of -1 stands for no limit. Amounts are shown in decimal units: 65,536 bytes
        // become 65.5 kB and 8,388,608 become 8.4 MB. The root row keeps the limits of the
        // ordinary user, so its different answer can come only from the capabilities.
        QTest::addColumn<ProcessPrivileges>("privileges");
        QTest::addColumn<QString>("memory");
        QTest::addColumn<QString>("priority");
        QTest::newRow("ordinary user") << ProcessPrivileges{65'536, 0, false, false} << "65.5 kB"
                                       << "none (limit 0)";
        QTest::newRow("limits raised")
            << ProcessPrivileges{-1, 95, false, false} << "any amount (no limit)"
            << "up to 95";
        QTest::newRow("root") << ProcessPrivileges{65'536, 0, true, true}
                              << "any amount (CAP_IPC_LOCK)"
                              << "up to 99 (CAP_SYS_NICE)";
        QTest::newRow("root without the capabilities")
            << ProcessPrivileges{8'388'608, 0, false, false} << "8.4 MB"
            << "none (limit 0)";
    }
    void privilegesAreShownNotAdvised() {
        QFETCH(ProcessPrivileges, privileges);
        QFETCH(QString, memory);
        QFETCH(QString, priority);
        ScriptedMachine machine;
        machine.WriteTuned();
        PreflightInputs inputs{
            machine.roots, QStringLiteral("/home/user"), 1'000'000, 100'000'000, {}};
        inputs.privileges = privileges;
        const QList<PreflightCheck> checks = RunPreflight(inputs);
        const PreflightCheck* locked = Find(checks, QStringLiteral("Locked memory"));
        const PreflightCheck* realtime = Find(checks, QStringLiteral("Real-time priority"));
        QVERIFY(locked != nullptr && realtime != nullptr);
        QVERIFY(locked->ok && locked->fix.isEmpty());
        QVERIFY(realtime->ok && realtime->fix.isEmpty());
        QCOMPARE(locked->value,
                 QStringLiteral("not used by the program; this process may lock ") + memory);
        QCOMPARE(realtime->value, QStringLiteral("not used by the program (its threads run at "
                                                 "normal priority); this process may use ") +
                                      priority);
    }

    // The capabilities in effect come from the process's status; where it cannot be read,
    // the effective user 0 stands for them.
    void capabilitiesAreReadFromTheStatus_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("ipcLock");
        QTest::addColumn<bool>("sysNice");
        // CapEff is a hexadecimal mask in which bit 14 is CAP_IPC_LOCK (0x4000) and bit 23 is
        // CAP_SYS_NICE (0x800000), together 0x804000. The CapInh line of zeros ahead of it makes
        // sure that the effective set is the one read.
        QTest::newRow("both") << "CapInh:\t0000000000000000\nCapEff:\t0000000000804000" << true
                              << true;
        QTest::newRow("all of root") << "CapEff:\t000001ffffffffff" << true << true;
        QTest::newRow("none, even as root") << "CapEff:\t0000000000000000" << false << false;
        QTest::newRow("real-time only") << "CapEff:\t0000000000800000" << false << true;
        // Without a status file the answer depends on who runs the test, so the expectation is
        // taken from the real effective user and holds both in a root container and for an
        // ordinary user.
        const bool root = ::geteuid() == 0;
        QTest::newRow("unreadable") << QString() << root << root;
    }
    void capabilitiesAreReadFromTheStatus() {
        QFETCH(QString, status);
        QFETCH(bool, ipcLock);
        QFETCH(bool, sysNice);
        ScriptedMachine machine;
        // The row without text leaves the file out altogether, since an empty file would be a
        // different case from one that cannot be read.
        if (!status.isEmpty()) {
            machine.Write(QStringLiteral("proc/self/status"), status);
        }
        const ProcessPrivileges privileges = ReadProcessPrivileges(machine.roots);
        QCOMPARE(privileges.capIpcLock, ipcLock);
        QCOMPARE(privileges.capSysNice, sysNice);
    }

    void dataFolderOnMemoryAndShortOfSpaceWarns() {
        ScriptedMachine machine;
        machine.WriteTuned();
        // The folder exists neither in the tree nor necessarily on the host: its file system is
        // worked out from the scripted mount table. The 80 MB planned would fit in the 100 MB
        // free, yet must warn, so the check asks for more than a bare fit.
        const QList<PreflightCheck> checks = RunPreflight(
            {machine.roots, QStringLiteral("/data/ram/runs"), 80'000'000, 100'000'000, {}});
        const PreflightCheck* fs = Find(checks, QStringLiteral("Data file system"));
        QVERIFY(!fs->ok);
        QCOMPARE(fs->value, QStringLiteral("tmpfs on /data/ram (tmpfs)"));
        const PreflightCheck* space = Find(checks, QStringLiteral("Free space"));
        QVERIFY(!space->ok);
        QCOMPARE(space->value, QStringLiteral("100.0 MB free, 80.0 MB planned"));
    }

    // How late the machine woke a sleeping thread, against the time the ring absorbs; the
    // fix asks for twice the stall seen, in whole buffers.
    void wakeUpsAgainstTheRing_data() {
        QTest::addColumn<double>("worstMs");
        QTest::addColumn<int>("laterThanHalf");
        QTest::addColumn<double>("ringMs");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("fix");
        QTest::newRow("quiet machine") << 0.3 << 0 << 10.0 << true << QString();
        // Exactly half the ring still passes; the warning starts beyond it.
        QTest::newRow("stall of half the ring") << 5.0 << 0 << 10.0 << true << QString();
        QTest::newRow("stall past half the ring")
            << 6.0 << 1 << 10.0 << false
            << QStringLiteral(
                   "more than half the ring once, up to 6.0 ms: raise BufferNumber "
                   "to 12 or more");
        // Twice 28.5 ms is 57 ms, and at 1 ms a buffer that makes 57 buffers. The row above gets
        // its 12 from 6.0 ms in the same way.
        QTest::newRow("stalls past the ring")
            << 28.5 << 3 << 10.0 << false << QStringLiteral("raise BufferNumber to 57 or more");
        QTest::newRow("deep ring") << 28.5 << 0 << 200.0 << true << QString();
    }
    void wakeUpsAgainstTheRing() {
        QFETCH(double, worstMs);
        QFETCH(int, laterThanHalf);
        QFETCH(double, ringMs);
        QFETCH(bool, ok);
        QFETCH(QString, fix);
        kestrova::AppSettings settings;  // 1,000 samples at 1 MS/s: 1 ms a buffer
        settings.SampleNumber = 1000;
        settings.SamplingRate = 1'000'000;
        // The cast from milliseconds to a buffer count works only because one buffer lasts 1 ms
        // here. Changing the sample number or the rate would break this and the buffer counts
        // expected in the fixes.
        settings.BufferNumber = static_cast<std::int32_t>(ringMs);
        WakeUpLateness lateness;
        lateness.worstMs = worstMs;
        lateness.worstAtSeconds = 3.31;
        lateness.wakes = 4990;
        lateness.watchedSeconds = 5.0004;
        lateness.p50Us = 54.6;
        lateness.p99Us = 210.2;
        lateness.p999Us = 1204.0;
        lateness.ringMs = ringMs;
        lateness.laterThanHalfRing = laterThanHalf;
        // Derived from the worst wake-up alone: 28.5 ms against a ring of 10 ms gives 1, and 6.0
        // ms gives 0.
        lateness.laterThanRing = worstMs > ringMs ? 1 : 0;
        const PreflightCheck wake = WakeUpCheck(lateness, settings);
        QCOMPARE(wake.name, QStringLiteral("Timer wake-ups"));
        QCOMPARE(wake.ok, ok);
        // The inputs have more digits than the text shows, so the rounding is tested too: 54.6 us
        // becomes 55, 3.31 s becomes 3.3 and 5.0004 s becomes 5.0. The arg calls fill the lowest
        // marker left, so their order must follow the numbering.
        QCOMPARE(wake.value, QStringLiteral("p50 55 us, p99 210 us, p99.9 1204 us, max %1 us at "
                                            "3.3 s, over 4990 wake-ups in 5.0 s; later than "
                                            "half the ring (%2 ms): %3, later than the ring (%4 "
                                            "ms): %5")
                                 .arg(worstMs * 1000.0, 0, 'f', 0)
                                 .arg(ringMs / 2.0, 0, 'f', 1)
                                 .arg(laterThanHalf)
                                 .arg(ringMs, 0, 'f', 1)
                                 .arg(lateness.laterThanRing));
        // An empty expectation demands an empty fix; without this distinction it would match any
        // text, as every string contains the empty one.
        QVERIFY2(fix.isEmpty() ? wake.fix.isEmpty() : wake.fix.contains(fix), qPrintable(wake.fix));
        // The figures carry the measured numbers beside the formatted text, and the JSON must pass
        // them on unchanged.
        QCOMPARE(wake.figures.value(QStringLiteral("p99_9")).toDouble(), 1204.0);
        QCOMPARE(wake.figures.value(QStringLiteral("laterThanHalfRing")).toInt(), laterThanHalf);
        const QJsonObject json = PreflightJson({wake}, true).at(0).toObject();
        QCOMPARE(json.value(QStringLiteral("figures")).toObject(), wake.figures);
    }

    // On a scripted clock, whose lateness is known: the percentiles and the counts against
    // the ring come out as a sorted list says, and a stall restarts the schedule, so it is
    // counted once and not again as the deadlines it overran.
    void wakeUpsOnAScriptedClock() {
        // About 10,000 wake-ups: 100 at 300 us, 10 at 1.5 ms, 5 stalls of 8 ms (each moves
        // the schedule on by its length), the rest at 50 us.
        class ScriptedClock : public WakeClock {
        public:
            // Time moves only when the code under test sleeps, so ten scripted seconds pass at
            // once and the lateness of each wake-up is known exactly.
            std::int64_t NowNs() override { return now; }
            void SleepUntilNs(std::int64_t deadline) override {
                ++sleeps;
                // The remainders cannot coincide, so each group keeps its full size: stalls fall
                // on sleeps 500, 2500, 4500, 6500 and 8500, the 1.5 ms ones on 250, 1250 and so on
                // up to 9250, and the 300 us ones on 7, 107 and so on.
                const std::int64_t late = sleeps % 2000 == 500   ? 8'000'000
                                          : sleeps % 1000 == 250 ? 1'500'000
                                          : sleeps % 100 == 7    ? 300'000
                                                                 : 50'000;
                // A deadline already past does not turn the clock back: the sleep then ends late
                // counted from the current time.
                now = std::max(now, deadline) + late;
            }
            // Starting away from zero shows that times are reported from the start of the
            // measurement: a raw clock reading could not give the 0.508 s expected below.
            std::int64_t now = 1'000'000'000;
            int sleeps = 0;
        } clock;
        // A ring of 10 ms: the stalls of 8 ms are later than half of it, none later than
        // all of it.
        const WakeUpLateness wake = MeasureWakeUps(10.0, 10.0, clock);
        // Ten seconds hold 10,000 deadlines of 1 ms. Each of the 5 stalls moves the schedule on by
        // 8 of them, which leaves about 9,960.
        QVERIFY2(wake.wakes >= 9'950 && wake.wakes <= 9'970,
                 qPrintable(QString::number(wake.wakes)));
        QCOMPARE(wake.worstMs, 8.0);
        // All five stalls are equally long, so this also asks that the first of equal worst
        // wake-ups is the one reported.
        QCOMPARE(wake.worstAtSeconds, 0.508);  // the 500th deadline, 8 ms late
        QVERIFY(std::abs(wake.p50Us - 50.0) <= 0.5);
        // One in a hundred of 9,960 is about the hundredth slowest wake-up, which lies among those
        // of 300 us; one in a thousand is about the tenth, behind the 5 stalls and so among those
        // of 1.5 ms. The tolerances allow a percentile to be off by 1%.
        QVERIFY2(std::abs(wake.p99Us - 300.0) <= 3.0, qPrintable(QString::number(wake.p99Us)));
        QVERIFY2(std::abs(wake.p999Us - 1500.0) <= 15.0, qPrintable(QString::number(wake.p999Us)));
        QCOMPARE(wake.laterThanHalfRing, 5);
        QCOMPARE(wake.laterThanRing, 0);
        QCOMPARE(wake.ringMs, 10.0);
        QVERIFY(wake.watchedSeconds >= 10.0 && wake.watchedSeconds < 10.01);

        // Without a ring (no sampling rate) nothing is counted against it.
        ScriptedClock other;
        // A ring of 0 ms must be treated as no ring: compared as a number, any late wake-up at all
        // would exceed half of it.
        const WakeUpLateness noRing = MeasureWakeUps(1.0, 0.0, other);
        QCOMPARE(noRing.laterThanHalfRing, 0);
        QCOMPARE(noRing.ringMs, 0.0);
    }

    // The real measurement sleeps to a deadline every millisecond: about one wake-up per
    // millisecond, never a busy loop, and the worst one inside the time watched.
    void wakeUpsAreMeasuredOnTheRealClock() {
        const WakeUpLateness wake = MeasureWakeUps(0.3, 10.0);
        // In 0.3 s about 300 deadlines fall due. The low bound leaves room for a loaded host that
        // oversleeps, while the high one catches a loop that does not sleep.
        QVERIFY2(wake.wakes >= 30 && wake.wakes <= 302, qPrintable(QString::number(wake.wakes)));
        QVERIFY(wake.worstMs >= 0.0);
        QVERIFY(wake.worstAtSeconds >= 0.0 && wake.worstAtSeconds < 1.0);
        QVERIFY(wake.p50Us <= wake.p99Us && wake.p99Us <= wake.p999Us);
        // No percentile may exceed the maximum. The worst is in milliseconds and the percentiles
        // in microseconds, hence the factor, and the small margin absorbs the rounding of the
        // conversion.
        QVERIFY(wake.p999Us <= wake.worstMs * 1e3 + 1e-6);
        QVERIFY(wake.watchedSeconds >= 0.3);
    }

    // A machine that reports nothing is not a broken one: every check still answers.
    void anEmptyTreeAnswersEveryCheck() {
        // Nothing is written, so each file a check looks for under these roots is missing. Only
        // the presence of a value is asked for, not whether a check passes.
        ScriptedMachine machine;
        const QList<PreflightCheck> checks =
            RunPreflight({machine.roots, QStringLiteral("/x"), 0, -1, {}});
        QCOMPARE(checks.size(), 19);
        for (const PreflightCheck& check : checks) {
            QVERIFY2(!check.value.isEmpty(), qPrintable(check.name));
        }
    }
};

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestPreflight)
#include "test_preflight.moc"
