/*
 * Copies a control's acquisition settings into a plain struct, whose rate and readiness checks
 * then use those copies alone.
 */
#include "acquisition_request.h"

#include "control.h"
#include "dispids.h"
#include "kestrova_sr.h"

namespace kestrova {

double AcquisitionRequest::SamplingRate() const {
    if (timebaseCount <= 0) {
        return 0.0;
    }
    // Dividing as double keeps the fraction: with 1 ns ticks, a count of 3000 gives about
    // 333333.33.
    return static_cast<double>(KestrovaSR::kTimebaseTicksPerSecond) / timebaseCount;
}

bool AcquisitionRequest::IsSetUp() const {
    // Device, request mode and data format are not checked, so zero there still passes.
    return !driver.isEmpty() && timebaseCount > 0 && samplesPerBuffer > 0 && bufferCount > 0;
}

AcquisitionRequest ReadAcquisitionRequest(Control& sr) {
    namespace m = dispid::sr;
    AcquisitionRequest request;
    request.driver = sr.get(m::kDriverName).ToText();
    request.device = sr.get(m::kDeviceNumber).ToInt32();
    request.timebaseCount = sr.get(m::kTimebaseCount).ToInt32();
    request.samplesPerBuffer = sr.get(m::kSamplesPerBuffer).ToInt32();
    request.bufferCount = sr.get(m::kBufferCount).ToInt32();
    request.requestMode = sr.get(m::kRequestMode).ToInt32();
    request.dataFormat = sr.get(m::kSampleFormat).ToInt32();
    return request;
}

}  // namespace kestrova
