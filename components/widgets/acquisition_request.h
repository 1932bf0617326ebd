#pragma once

#include <QString>

#include <cstdint>

namespace kestrova {

class Control;

/// The acquisition request a service-request control holds: what the code generator
/// turns into source text. Plain values, usable from any thread.
struct AcquisitionRequest {
    QString driver;                     ///< driver name
    std::int32_t device = 0;            ///< device number within the driver
    std::int32_t timebaseCount = 0;     ///< ticks of the 1 ns timebase per sample
    std::int32_t samplesPerBuffer = 0;  ///< samples in each buffer
    std::int32_t bufferCount = 0;       ///< buffers in the driver's ring
    std::int32_t requestMode = 0;       ///< 2 or 3
    std::int32_t dataFormat = 0;        ///< sample format code handed to the driver

    /// Samples per second the timebase count gives; 0 while no count is set.
    double SamplingRate() const;
    /// Whether the request names a driver and a start could be asked for.
    bool IsSetUp() const;
};

/// Reads the request members of a service-request control (driver name, device, timebase
/// count, samples per buffer, buffer count, request mode, sample format). Errors of the
/// control propagate.
AcquisitionRequest ReadAcquisitionRequest(Control& sr);

}  // namespace kestrova
