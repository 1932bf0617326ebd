#include "start_checks.h"

#include "app_error.h"
#include "app_settings.h"

#include <cmath>

namespace kestrova {

void CheckStartSettings(const AppSettings& settings) {
    if (settings.SampleNumber < 0) {
        throw AppError(
            QStringLiteral("SampleNumber %1 is not a number of samples per buffer; it must be "
                           "0 or more")
                .arg(settings.SampleNumber));
    }
    // The load is burnt only when it is switched on and processing is not disabled.
    if (FlagChecked(settings.AddCPUOverhead) && FlagNotChecked(settings.DisableBufferProcessing)) {
        const double load = static_cast<double>(settings.BufferOverhead) +
                            static_cast<double>(settings.SampleOverhead) *
                                static_cast<double>(settings.SampleNumber);
        if (!std::isfinite(load) || load > kMaxCpuLoadMicroseconds) {
            throw AppError(
                QStringLiteral("The simulated load per buffer (BufferOverhead %1 µs + "
                               "SampleOverhead %2 µs × SampleNumber %3) must be a number of at "
                               "most 10 seconds")
                    .arg(static_cast<double>(settings.BufferOverhead))
                    .arg(static_cast<double>(settings.SampleOverhead))
                    .arg(settings.SampleNumber));
        }
    }
}

}  // namespace kestrova
