#pragma once

#include "control.h"

#include <cstdint>
#include <functional>

namespace kestrova {

struct AcqData;
class RunController;
class RunModel;
class RunPipeline;

/// Where a run's buffers come from: writes the acquisition request into the driver's
/// service-request control and starts it, or, with acquisition disabled, runs the
/// simulated loop that calls the pipeline back to back. It also turns the control's
/// buffer-filled and data-lost events into pipeline passes and stops. Owned by the run
/// controller; user-interface thread only.
class AcquisitionSetup : public ControlEventSink {
public:
    AcquisitionSetup(AcqData& data, RunModel& model, RunController& run);

    /// The pass the buffers go to; none until the pipeline is attached.
    void SetPipeline(RunPipeline* pipeline) { m_pipeline = pipeline; }
    /// How the simulated loop lets pending events run between two passes.
    void SetYield(std::function<void()> yield) { m_yield = std::move(yield); }

    /// Sends the initialise request; false when acquisition is disabled or the driver
    /// refused (its text is then in status panel 2). Control errors go to the caller.
    bool InitializeDevice(Control& sr);
    /// Whether the device offers request mode 2 (or 3) for the selector; 16-bit selector.
    bool CanUseMode2(Control& sr, Control& ldd, std::int16_t selector);
    bool CanUseMode3(Control& sr, Control& ldd, std::int16_t selector);
    /// Writes and starts the acquisition request, or runs the simulated loop until the
    /// run stops. Errors after the first step abandon the rest silently.
    void ConfigureAcquisition(Control& sr, Control& ldd, std::int32_t samplesPerBuffer,
                              float samplePeriod, std::int32_t bufferCount);
    /// The simulated acquisition: passes back to back while the run is running. Called
    /// while an earlier loop is still on the stack (a Start handled in its yield), it
    /// returns at once and that loop runs the new run once its own has ended: loops never
    /// nest.
    void RunSimulatedAcquisition(std::int32_t bufferIndex);

    /// Event handlers of the service-request control.
    void OnBufferFilled(std::int16_t bufferIndex);
    void OnDataLost();
    void OnControlEvent(Control& source, int eventId, std::span<Variant> args) override;

private:
    bool CanUseMode(Control& sr, Control& ldd, std::int16_t selector, bool mode3);

    AcqData& m_data;
    RunModel& m_model;
    RunController& m_run;
    RunPipeline* m_pipeline = nullptr;
    std::function<void()> m_yield;
    std::uint64_t m_configuredRuns = 0;  // starts that reached ConfigureAcquisition
    bool m_loopActive = false;           // a simulated loop is on the stack
    bool m_loopPending = false;          // a start asked for a loop while one was active
    std::int32_t m_pendingLoopIndex = 0;
    QString m_deviceRefusal;  // the driver's text when it refused the last initialise
};

}  // namespace kestrova
