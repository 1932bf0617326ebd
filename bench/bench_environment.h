#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cstdlib>

namespace kestrova::bench {

/// Where benchmarks put their files: $KESTROVA_BENCH_DIR, else /var/tmp (a real disk on
/// most machines, unlike /tmp).
inline QString BenchDirectory() {
    const char* dir = std::getenv("KESTROVA_BENCH_DIR");
    return QString::fromLocal8Bit(dir != nullptr && *dir != '\0' ? dir : "/var/tmp");
}

/// How long a timed run lasts, in seconds: $KESTROVA_RUN_SECONDS, else 20.
inline int RunSeconds() {
    const int seconds = qEnvironmentVariableIntValue("KESTROVA_RUN_SECONDS");
    return seconds > 0 ? seconds : 20;
}

/// Makes `config` the user's configuration folder, with a drivers.ini that lists driver
/// "ZB9900" whose device 0 takes up to 1,000,000,000 samples/s, so that the rate a run asks
/// for is never refused by the device. False when the file cannot be written.
inline bool UseFastDeviceConfig(const QTemporaryDir& config) {
    QDir(config.path()).mkpath(QStringLiteral("Kestrova"));
    QFile drivers(config.filePath(QStringLiteral("Kestrova/drivers.ini")));
    if (!drivers.open(QIODevice::WriteOnly)) {
        return false;
    }
    drivers.write("[ZB9900]\nDevice0 = 1000000000\n");
    drivers.close();
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    return true;
}

}  // namespace kestrova::bench
