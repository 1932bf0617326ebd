#pragma once

#include "perf_counter.h"

#include <QList>

namespace kestrova::testing {

/// A PerfCounter whose readings the test sets: each Count() returns the next scripted
/// value (the last one repeats once the script is used up); every reading is counted.
class ScriptedPerfCounter : public PerfCounter {
public:
    std::int64_t Count() override {
        ++reads;
        if (script.isEmpty()) {
            return last;
        }
        last = script.takeFirst();
        return last;
    }
    std::int64_t Frequency() override { return frequency; }

    QList<std::int64_t> script;
    std::int64_t last = 0;
    std::int64_t frequency = 1'000'000;
    int reads = 0;
};

}  // namespace kestrova::testing
