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
    // The data file is opened at every start, also with disk streaming disabled; without
    // a name the system would only say "No such file or directory".
    if (settings.FileName.isEmpty()) {
        throw AppError(QStringLiteral(
            "FileName is empty: every run needs a data file, also with disk streaming disabled"));
    }
    // The period 1 / SamplingRate is taken only when the driver is set up; with
    // acquisition disabled the rate is never used, so any value runs.
    if (FlagNotChecked(settings.DisableDataAcquisition) && settings.SamplingRate <= 0) {
        throw AppError(QStringLiteral("SamplingRate %1 is not a sampling rate; it must be 1 "
                                      "sample per second or more (or disable data acquisition)")
                           .arg(settings.SamplingRate));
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
