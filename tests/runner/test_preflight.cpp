#include "preflight.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace kestrova::runner;

namespace {

/// A scripted /sys and /proc: each file is written with the text given.
class ScriptedMachine {
public:
    ScriptedMachine() {
        roots = {m_dir.filePath(QStringLiteral("sys")), m_dir.filePath(QStringLiteral("proc"))};
    }

    void Write(const QString& path, const QString& text) {
        const QString full = m_dir.filePath(path);
        QDir().mkpath(QFileInfo(full).absolutePath());
        QFile file(full);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8() + '\n');
    }

    /// A machine tuned for sustained runs.
    void WriteTuned() {
        for (const char* cpu : {"cpu0", "cpu1"}) {
            const QString base = QStringLiteral("sys/devices/system/cpu/") + QLatin1String(cpu);
            Write(base + QStringLiteral("/cpufreq/scaling_governor"),
                  QStringLiteral("performance"));
            Write(base + QStringLiteral("/cpufreq/energy_performance_preference"),
                  QStringLiteral("performance"));
            Write(base + QStringLiteral("/thermal_throttle/core_throttle_count"),
                  QStringLiteral("0"));
        }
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
        Write(QStringLiteral("sys/devices/system/cpu/intel_pstate/no_turbo"), QStringLiteral("1"));
        Write(QStringLiteral("sys/kernel/realtime"), QStringLiteral("1"));
        Write(QStringLiteral("proc/cmdline"),
              QStringLiteral("BOOT_IMAGE=/vmlinuz root=/dev/sda1 threadirqs isolcpus=1"));
        Write(QStringLiteral("proc/self/limits"),
              QStringLiteral(
                  "Limit                     Soft Limit           Hard Limit           Units     \n"
                  "Max locked memory         unlimited            unlimited            bytes     \n"
                  "Max realtime priority     95                   95                   "));
        Write(QStringLiteral("proc/swaps"), QStringLiteral("Filename\tType\tSize\tUsed\tPriority"));
        Write(QStringLiteral("proc/sys/vm/swappiness"), QStringLiteral("60"));
        Write(QStringLiteral("sys/kernel/mm/transparent_hugepage/enabled"),
              QStringLiteral("always [madvise] never"));
        for (const char* resource : {"cpu", "memory", "io"}) {
            Write(QStringLiteral("proc/pressure/") + QLatin1String(resource),
                  QStringLiteral("some avg10=0.10 avg60=0.05 avg300=0.01 total=1234"));
        }
        Write(QStringLiteral("proc/self/mountinfo"),
              QStringLiteral("22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                             "40 22 0:35 / /data/ram rw,nosuid shared:9 - tmpfs tmpfs rw,size=1g"));
        Write(QStringLiteral("sys/dev/block/8:1/queue/scheduler"),
              QStringLiteral("[mq-deadline] none"));
        Write(QStringLiteral("proc/sys/vm/dirty_ratio"), QStringLiteral("10"));
        Write(QStringLiteral("proc/sys/vm/dirty_background_ratio"), QStringLiteral("5"));
        Write(QStringLiteral("proc/sys/vm/dirty_bytes"), QStringLiteral("0"));
    }

    SystemRoots roots;

private:
    QTemporaryDir m_dir;
};

const PreflightCheck* Find(const QList<PreflightCheck>& checks, const QString& name) {
    for (const PreflightCheck& check : checks) {
        if (check.name == name) {
            return &check;
        }
    }
    return nullptr;
}

}  // namespace

class TestPreflight : public QObject {
    Q_OBJECT

private slots:
    void aTunedMachinePassesEveryCheck() {
        ScriptedMachine machine;
        machine.WriteTuned();
        const QList<PreflightCheck> checks =
            RunPreflight({machine.roots, QStringLiteral("/home/user"), 1'000'000, 100'000'000});
        QCOMPARE(checks.size(), 19);
        for (const PreflightCheck& check : checks) {
            QVERIFY2(check.ok, qPrintable(check.name + QStringLiteral(": ") + check.value));
            QVERIFY(check.fix.isEmpty());
            QVERIFY2(!check.value.isEmpty(), qPrintable(check.name));
        }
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
        QTest::newRow("locked memory")
            << "proc/self/limits"
            << "Max locked memory         65536                65536                bytes     "
            << "Locked memory limit"
            << "65536 bytes"
            << "memlock";
        QTest::newRow("real-time priority")
            << "proc/self/limits"
            << "Max realtime priority     0                    0                    "
            << "Real-time priority limit"
            << "0"
            << "rtprio";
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
        if (check == QLatin1String("Kernel command line")) {
            machine.Write(QStringLiteral("sys/kernel/realtime"), QStringLiteral("0"));
        }
        const QList<PreflightCheck> checks =
            RunPreflight({machine.roots, QStringLiteral("/home/user"), 1'000'000, 100'000'000});
        const PreflightCheck* found = Find(checks, check);
        QVERIFY(found != nullptr);
        QVERIFY(!found->ok);
        QCOMPARE(found->value, value);
        QVERIFY2(found->fix.contains(fix), qPrintable(found->fix));
        int warnings = 0;
        for (const PreflightCheck& c : checks) {
            warnings += c.ok ? 0 : 1;
        }
        QCOMPARE(warnings, check == QLatin1String("Kernel command line") ? 2 : 1);
    }

    void dataFolderOnMemoryAndShortOfSpaceWarns() {
        ScriptedMachine machine;
        machine.WriteTuned();
        const QList<PreflightCheck> checks = RunPreflight(
            {machine.roots, QStringLiteral("/data/ram/runs"), 80'000'000, 100'000'000});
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
        QTest::addColumn<double>("ringMs");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("fix");
        QTest::newRow("quiet machine") << 0.3 << 10.0 << true << QString();
        QTest::newRow("stall of half the ring") << 5.0 << 10.0 << true << QString();
        QTest::newRow("stall past half the ring")
            << 6.0 << 10.0 << false << QStringLiteral("raise BufferNumber to 12 or more");
        QTest::newRow("stall past the ring")
            << 28.5 << 10.0 << false << QStringLiteral("raise BufferNumber to 57 or more");
        QTest::newRow("deep ring") << 28.5 << 200.0 << true << QString();
    }
    void wakeUpsAgainstTheRing() {
        QFETCH(double, worstMs);
        QFETCH(double, ringMs);
        QFETCH(bool, ok);
        QFETCH(QString, fix);
        kestrova::AppSettings settings;  // 1,000 samples at 1 MS/s: 1 ms a buffer
        settings.SampleNumber = 1000;
        settings.SamplingRate = 1'000'000;
        settings.BufferNumber = static_cast<std::int32_t>(ringMs);
        const PreflightCheck wake = WakeUpCheck(WakeUpLateness{worstMs, 3.31, 4990}, settings);
        QCOMPARE(wake.name, QStringLiteral("Timer wake-ups"));
        QCOMPARE(wake.ok, ok);
        QCOMPARE(wake.value, QStringLiteral("latest %1 ms late at 3.3 s, over 4990 wake-ups; "
                                            "the ring absorbs %2 ms")
                                 .arg(worstMs, 0, 'f', 1)
                                 .arg(ringMs, 0, 'f', 1));
        QVERIFY2(fix.isEmpty() ? wake.fix.isEmpty() : wake.fix.contains(fix), qPrintable(wake.fix));
    }

    // The real measurement sleeps to a deadline every millisecond: about one wake-up per
    // millisecond, never a busy loop, and the worst one inside the time watched.
    void wakeUpsAreMeasuredOnTheRealClock() {
        const WakeUpLateness wake = MeasureWakeUps(0.3);
        QVERIFY2(wake.wakes >= 30 && wake.wakes <= 302, qPrintable(QString::number(wake.wakes)));
        QVERIFY(wake.worstMs >= 0.0);
        QVERIFY(wake.worstAtSeconds >= 0.0 && wake.worstAtSeconds < 1.0);
    }

    // A machine that reports nothing is not a broken one: every check still answers.
    void anEmptyTreeAnswersEveryCheck() {
        ScriptedMachine machine;
        const QList<PreflightCheck> checks =
            RunPreflight({machine.roots, QStringLiteral("/x"), 0, -1});
        QCOMPARE(checks.size(), 19);
        for (const PreflightCheck& check : checks) {
            QVERIFY2(!check.value.isEmpty(), qPrintable(check.name));
        }
    }
};

QTEST_GUILESS_MAIN(TestPreflight)
#include "test_preflight.moc"
