#include "acquisition_setup.h"

#include "acq_data.h"
#include "app_error.h"
#include "dispids.h"
#include "run_controller.h"
#include "run_hooks.h"
#include "run_model.h"

#include <QCoreApplication>

#include <array>
#include <utility>

namespace kestrova {

namespace sr = dispid::sr;
namespace ldd = dispid::ldd;

namespace {

/// Descriptor members probed per selector (1 to 5); 0 where a mode has no member.
constexpr std::array<int, 5> kMode2Members{ldd::kMode2Selector1, ldd::kMode2Selector2,
                                           ldd::kMode2Selector3, ldd::kMode2Selector4, 0};
constexpr std::array<int, 5> kMode3Members{ldd::kMode3Selector1, ldd::kMode3Selector2,
                                           ldd::kMode3Selector3, ldd::kMode3Selector4,
                                           ldd::kMode3Selector5};

/// Panel 2 when neither request mode can be used. No driver, an unknown driver or a
/// device it does not have offers no mode either: then the driver's own answer to the
/// initialise request says which (`refusal`), and the settings it came from are named.
QString NoModeText(const QString& refusal, const AppSettings& settings) {
    if (!refusal.isEmpty()) {
        return QStringLiteral("Acquisition not started: %1 (Driver \"%2\", Device %3)")
            .arg(refusal, settings.Driver)
            .arg(settings.Device);
    }
    return QStringLiteral(
        "Acquisition not started: the device offers neither request mode 2 nor 3");
}

}  // namespace

AcquisitionSetup::AcquisitionSetup(AcqData& data, RunModel& model, RunController& run)
    : m_data(data),
      m_model(model),
      m_run(run),
      m_yield([] { QCoreApplication::processEvents(QEventLoop::AllEvents); }) {}

bool AcquisitionSetup::InitializeDevice(Control& srControl) {
    m_deviceRefusal.clear();
    if (FlagChecked(m_data.Settings.DisableDataAcquisition)) {
        return false;
    }
    srControl.put(sr::kNotifyMode, std::int32_t{0});
    srControl.put(sr::kRequestMode, std::int32_t{0});
    srControl.put(sr::kRequest, std::int32_t{sr::kRequestInitialize});
    srControl.invoke(dispid::kRefresh, {});
    if (srControl.get(sr::kResult).ToInt32() != 0) {
        m_deviceRefusal = srControl.get(sr::kErrorText).ToText();
        m_model.SetPanelText(StatusPanel::Message, m_deviceRefusal);
        return false;
    }
    m_model.ShowNoErrors();
    return true;
}

bool AcquisitionSetup::CanUseMode(Control& srControl, Control& lddControl, std::int16_t selector,
                                  bool mode3) {
    lddControl.put(ldd::kDeviceNumber, srControl.get(sr::kDeviceNumber).ToInt16());
    lddControl.put(ldd::kDriverName, srControl.get(sr::kDriverName).ToText());
    const auto& members = mode3 ? kMode3Members : kMode2Members;
    const int member =
        (selector >= 1 && selector <= 5) ? members[static_cast<std::size_t>(selector - 1)] : 0;
    if (member == 0) {
        lddControl.put(ldd::kDriverName, QString());
        return false;
    }
    const std::int32_t value = lddControl.get(member).ToInt32();
    lddControl.put(ldd::kDriverName, QString());
    return value != -1;
}

bool AcquisitionSetup::CanUseMode2(Control& srControl, Control& lddControl, std::int16_t selector) {
    return CanUseMode(srControl, lddControl, selector, false);
}

bool AcquisitionSetup::CanUseMode3(Control& srControl, Control& lddControl, std::int16_t selector) {
    return CanUseMode(srControl, lddControl, selector, true);
}

void AcquisitionSetup::ConfigureAcquisition(Control& srControl, Control& lddControl,
                                            std::int32_t samplesPerBuffer, float samplePeriod,
                                            std::int32_t bufferCount) {
    ++m_configuredRuns;
    if (FlagChecked(m_data.Settings.DisableDataAcquisition)) {
        RunSimulatedAcquisition(0);
        return;
    }
    // From here on a failing step abandons the set-up; the run stays Running and the user
    // ends it with Stop. Panel 2 says which step failed: "No errors" there while nothing
    // is acquired would report a failure as success.
    const char* step = "the request mode";
    try {
        srControl.put(sr::kNotifyMode, std::int32_t{1});
        srControl.put(sr::kRequestMode, std::int32_t{3});
        std::int32_t mode = 0;
        step = "the probe of the device's request modes";
        if (CanUseMode2(srControl, lddControl, 1)) {
            mode = 2;
        } else if (CanUseMode3(srControl, lddControl, 1)) {
            mode = 3;
        } else {
            m_run.RecordEnd(RunEnd::SetupFailed, NoModeText(m_deviceRefusal, m_data.Settings));
            return;
        }
        step = "the channel settings";
        srControl.put(sr::kRequestMode, mode);
        srControl.put(sr::kChannelGain, std::int32_t{1});
        srControl.put(sr::kChannelCount, std::int32_t{1});
        srControl.put(sr::kSampleFormat, std::int32_t{8});
        srControl.put(sr::kTimebaseSource, std::int32_t{253});
        srControl.put(sr::kTimebaseDivisor, std::int32_t{0});
        srControl.put(sr::kTimebaseMode, std::int32_t{0});
        srControl.put(sr::kTimebaseEnable, std::int32_t{1});
        step = "the sample clock for SamplingRate";
        std::array<Variant, 2> timebaseArgs{Variant(std::int16_t{253}), Variant(samplePeriod)};
        const std::int32_t timebase =
            srControl.invoke(sr::kPeriodToTimebase, timebaseArgs).ToInt32();
        srControl.put(sr::kTimebaseCount, timebase);
        step = "the trigger settings";
        srControl.put(sr::kTriggerMode, std::int32_t{0});
        srControl.put(sr::kCyclicBuffers, std::int16_t{1});
        srControl.put(sr::kTriggerChannel, std::int16_t{0});
        srControl.put(sr::kTriggerLevel, std::int16_t{0});
        srControl.put(sr::kTriggerSlope, std::int16_t{0});
        srControl.put(sr::kTriggerHysteresis, std::int16_t{0});
        step = "the buffer settings SampleNumber and BufferNumber";
        srControl.put(sr::kSamplesPerBuffer, samplesPerBuffer);
        srControl.put(sr::kBufferCount, bufferCount);
        srControl.put(sr::kNotifyBufferFilled, std::int32_t{1});
        step = "the start request";
        srControl.put(sr::kRequest, std::int32_t{sr::kRequestStart});
        srControl.invoke(dispid::kRefresh, {});
        step = "the driver's answer to the start request";
        if (srControl.get(sr::kResult).ToInt32() != 0) {
            m_run.RecordEnd(RunEnd::SetupFailed, srControl.get(sr::kErrorText).ToText());
        } else {
            m_model.ShowNoErrors();
            m_model.ShowRunState(true);
        }
    } catch (const std::exception& error) {
        RunStep([&] {
            m_run.RecordEnd(RunEnd::SetupFailed,
                            QStringLiteral("Acquisition not started: %1 failed (%2)")
                                .arg(QLatin1String(step), DescriptionOf(error)));
        });
    }
}

void AcquisitionSetup::RunSimulatedAcquisition(std::int32_t bufferIndex) {
    m_model.ShowNoErrors();
    m_model.ShowRunState(true);
    if (m_loopActive) {
        // Started from inside the yield of a loop that is still unwinding (Stop and Start
        // in one batch of events): nesting a new loop there would grow the stack with every
        // such pair until it overflows. The running loop takes this run over once its own
        // run has ended.
        m_pendingLoopIndex = bufferIndex;
        m_loopPending = true;
        return;
    }
    m_loopActive = true;
    for (;;) {
        const std::uint64_t run = m_configuredRuns;
        // Ends with its run: when a nested start begins another run (with a driver, say),
        // this loop must not feed that run.
        while (m_run.IsRunning() && m_configuredRuns == run) {
            if (m_pipeline != nullptr) {
                m_pipeline->DoBufferFilledEvent(bufferIndex);
            }
            m_yield();
        }
        if (!std::exchange(m_loopPending, false)) {
            break;
        }
        bufferIndex = m_pendingLoopIndex;
    }
    m_loopActive = false;
}

void AcquisitionSetup::OnBufferFilled(std::int16_t bufferIndex) {
    if (m_pipeline != nullptr) {
        m_pipeline->DoBufferFilledEvent(static_cast<std::int32_t>(bufferIndex));
    }
}

void AcquisitionSetup::OnDataLost() {
    m_run.EndRun(RunEnd::DataLost);
}

void AcquisitionSetup::OnControlEvent(Control&, int eventId, std::span<Variant> args) {
    // An event handler must not throw into the control that raised it.
    RunStep([&] {
        if (eventId == sr::kEventBufferFilled && args.size() >= 5) {
            OnBufferFilled(args[4].ToInt16());
        } else if (eventId == sr::kEventDataLost) {
            OnDataLost();
        }
    });
}

}  // namespace kestrova
