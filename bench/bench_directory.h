#pragma once

#include <QString>

#include <cstdlib>

namespace kestrova::bench {

/// Where benchmarks put their files: $KESTROVA_BENCH_DIR, else /var/tmp (a real disk on
/// most machines, unlike /tmp).
inline QString BenchDirectory() {
    const char* dir = std::getenv("KESTROVA_BENCH_DIR");
    return QString::fromLocal8Bit(dir != nullptr && *dir != '\0' ? dir : "/var/tmp");
}

}  // namespace kestrova::bench
