#pragma once

#include <QString>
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

}  // namespace kestrova::bench
