#include "acquisition_setup.h"

#include "acq_data.h"
#include "app_error.h"
#include "dispids.h"
#include "run_controller.h"
#include "run_hooks.h"
#include "run_model.h"

#include <QCoreApplication>

#include <array>

namespace kestrova {

namespace sr = dispid::sr;
namespace ldd = dispid::ldd;

namespace {

const QString kNoErrors = QStringLiteral("No errors");
const QString kRunning = QStringLiteral("Running");

/// Descriptor members probed per selector (1 to 5); 0 where a mode has no member.
constexpr std::array<int, 5> kMode2Members{ldd::kMode2Selector1, ldd::kMode2Selector2,
                                           ldd::kMode2Selector3, ldd::kMode2Selector4, 0};
constexpr std::array<int, 5> kMode3Members{ldd::kMode3Selector1, ldd::kMode3Selector2,
                                           ldd::kMode3Selector3, ldd::kMode3Selector4,
                                           ldd::kMode3Selector5};

}  // namespace

AcquisitionSetup::AcquisitionSetup(AcqData& data, RunModel& model, RunController& run)
    : m_data(data),
      m_model(model),
      m_run(run),
      m_yield([] { QCoreApplication::processEvents(QEventLoop::AllEvents); }) {}

bool AcquisitionSetup::InitializeDevice(Control& srControl) {
    if (m_data.Settings.DisableDataAcquisition == 1) {
        return false;
    }
    srControl.put(sr::kNotifyMode, std::int32_t{0});
    srControl.put(sr::kRequestMode, std::int32_t{0});
    srControl.put(sr::kRequest, std::int32_t{sr::kRequestInitialize});
    srControl.invoke(dispid::kRefresh, {});
    if (srControl.get(sr::kResult).ToInt32() != 0) {
        m_model.SetPanelText(2, srControl.get(sr::kErrorText).ToText());
        return false;
    }
    m_model.SetPanelText(2, kNoErrors);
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
    if (m_data.Settings.DisableDataAcquisition == 1) {
        RunSimulatedAcquisition(0);
        return;
    }
    // From here on a failing step abandons the set-up without a message; the run stays
    // Running and the user ends it with Stop.
    try {
        srControl.put(sr::kNotifyMode, std::int32_t{1});
        srControl.put(sr::kRequestMode, std::int32_t{3});
        std::int32_t mode = 0;
        if (CanUseMode2(srControl, lddControl, 1)) {
            mode = 2;
        } else if (CanUseMode3(srControl, lddControl, 1)) {
            mode = 3;
        } else {
            return;
        }
        srControl.put(sr::kRequestMode, mode);
        srControl.put(sr::kChannelGain, std::int32_t{1});
        srControl.put(sr::kChannelCount, std::int32_t{1});
        srControl.put(sr::kSampleFormat, std::int32_t{8});
        srControl.put(sr::kTimebaseSource, std::int32_t{253});
        srControl.put(sr::kTimebaseDivisor, std::int32_t{0});
        srControl.put(sr::kTimebaseMode, std::int32_t{0});
        srControl.put(sr::kTimebaseEnable, std::int32_t{1});
        std::array<Variant, 2> timebaseArgs{Variant(std::int16_t{253}), Variant(samplePeriod)};
        const std::int32_t timebase =
            srControl.invoke(sr::kPeriodToTimebase, timebaseArgs).ToInt32();
        srControl.put(sr::kTimebaseCount, timebase);
        srControl.put(sr::kTriggerMode, std::int32_t{0});
        srControl.put(sr::kCyclicBuffers, std::int16_t{1});
        srControl.put(sr::kTriggerChannel, std::int16_t{0});
        srControl.put(sr::kTriggerLevel, std::int16_t{0});
        srControl.put(sr::kTriggerSlope, std::int16_t{0});
        srControl.put(sr::kTriggerHysteresis, std::int16_t{0});
        srControl.put(sr::kSamplesPerBuffer, samplesPerBuffer);
        srControl.put(sr::kBufferCount, bufferCount);
        srControl.put(sr::kNotifyBufferFilled, std::int32_t{1});
        srControl.put(sr::kRequest, std::int32_t{sr::kRequestStart});
        srControl.invoke(dispid::kRefresh, {});
        if (srControl.get(sr::kResult).ToInt32() != 0) {
            m_model.SetPanelText(2, srControl.get(sr::kErrorText).ToText());
        } else {
            m_model.SetPanelText(2, kNoErrors);
            m_model.SetPanelText(1, kRunning);
        }
    } catch (const std::exception&) {
        // Silent abandonment, as the run's set-up promises.
    }
}

void AcquisitionSetup::RunSimulatedAcquisition(std::int32_t bufferIndex) {
    m_model.SetPanelText(2, kNoErrors);
    m_model.SetPanelText(1, kRunning);
    while (m_run.IsRunning()) {
        if (m_pipeline != nullptr) {
            m_pipeline->DoBufferFilledEvent(bufferIndex);
        }
        m_yield();
    }
}

void AcquisitionSetup::OnBufferFilled(std::int16_t bufferIndex) {
    if (m_pipeline != nullptr) {
        m_pipeline->DoBufferFilledEvent(static_cast<std::int32_t>(bufferIndex));
    }
}

void AcquisitionSetup::OnDataLost() {
    m_model.SetPanelText(2, QStringLiteral("Data Lost Occurred!"));
    m_run.StopRun();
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
