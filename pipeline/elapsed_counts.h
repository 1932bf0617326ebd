#pragma once

#include "app_error.h"

#include <cstdint>

namespace kestrova {

/// Counter counts from `earlier` to `later`. The counter is 64-bit and starts at 0, so
/// this cannot overflow with real readings; a reading that makes it overflow anyway is
/// reported like every other numeric fault instead of being undefined behaviour.
inline std::int64_t ElapsedCounts(std::int64_t earlier, std::int64_t later) {
    std::int64_t elapsed = 0;
    if (__builtin_sub_overflow(later, earlier, &elapsed)) {
        throw AppError(QStringLiteral("Overflow"));
    }
    return elapsed;
}

}  // namespace kestrova
