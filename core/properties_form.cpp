/*
 * Keeps the state of the properties dialog's controls as plain values and carries it between the
 * settings and the fields. Open loads lists, boxes, options and texts from the settings; the
 * setters then apply what the user does, including the boxes that enable or disable other
 * controls; Close writes the state back and calls the host's hooks. Driver and device lists hold
 * only what answered a probe through the one service request in m_sr, and choosing a driver
 * refills the device list, so a driver has to be selected before its device. Steps that may raise
 * go through RunStep.
 */
#include "properties_form.h"

#include "app_error.h"
#include "component_factory.h"
#include "control.h"
#include "dispids.h"
#include "driver_locator.h"
#include "properties_text.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace kestrova {

namespace {

using C = PropControl;

// The "Disable ..." boxes and what each switches, in the order it switches them.
constexpr std::array kAcquisitionControls{
    C::txtSamplingRate, C::txtSampleNumber, C::txtBufferNumber, C::lstDriver, C::lstDevice,
    C::lbSamplingRate,  C::lbBufferNumber,  C::lbDriver,        C::lbDevice};
// The three histogram boxes of this page are not listed, so disabling buffer processing leaves
// them as they are. The same holds for the real-time box and the display list below.
constexpr std::array kProcessingControls{C::chkEnableDataConversion, C::chkAddCPUOverhead,
                                         C::lbBufferOverhead,        C::lbSampleOverhead,
                                         C::txtBufferOverhead,       C::txtSampleOverhead};
constexpr std::array kDisplayControls{C::optDisplayType0, C::optDisplayType1, C::optDisplayType2};
constexpr std::array kStreamingControls{
    C::optSync,      C::optAsync,      C::OptWriteThrough, C::OptNoWriteThrough, C::OptNoBuffer,
    C::OptHasBuffer, C::OptSequential, C::OptRandom,       C::txtFileName,       C::cmdOpenFile};

// Options that exclude each other, one frame each.
constexpr std::array kDisplayOptions{C::optDisplayType0, C::optDisplayType1, C::optDisplayType2};
// The position in this array is the number stored in codex, just as the position in the display
// options is DisplayType. Reordering either would change what stored settings mean.
constexpr std::array kCodeOptions{C::optCodeX0, C::optCodeX1, C::optCodeX2, C::optCodeX3};
constexpr std::array kWriteModeOptions{C::optSync, C::optAsync};
constexpr std::array kCachingOptions{C::OptHasBuffer, C::OptNoBuffer};
constexpr std::array kWriteCacheOptions{C::OptNoWriteThrough, C::OptWriteThrough};
constexpr std::array kAccessOptions{C::OptSequential, C::OptRandom};

// The span points into one of the static arrays above, so it stays valid and its address tells
// which frame it is. A control that belongs to no frame gives an empty span, and ClickOption then
// changes nothing.
std::span<const PropControl> FrameOf(PropControl option) {
    for (std::span<const PropControl> frame :
         {std::span<const PropControl>(kDisplayOptions), std::span<const PropControl>(kCodeOptions),
          std::span<const PropControl>(kWriteModeOptions),
          std::span<const PropControl>(kCachingOptions),
          std::span<const PropControl>(kWriteCacheOptions),
          std::span<const PropControl>(kAccessOptions)}) {
        if (std::find(frame.begin(), frame.end(), option) != frame.end()) {
            return frame;
        }
    }
    return {};
}

int IndexIn(std::span<const PropControl> frame, PropControl option) {
    return static_cast<int>(std::find(frame.begin(), frame.end(), option) - frame.begin());
}

// A device entry's numeric value, as the list shows it: plain digits with a point.
std::optional<std::int32_t> EntryNumber(const QString& entry) {
    return IntegerFromFieldText(entry, QLocale::c());
}

}  // namespace

PropertiesForm::PropertiesForm(PropertiesParts parts)
    : m_settings(parts.settings),
      m_host(std::move(parts.host)),
      m_factory(parts.factory),
      m_sr(std::move(parts.sr)),
      m_asyncWritesOffered(parts.asyncWritesOffered),
      m_locale(parts.locale) {
    // The designed states: everything enabled and clear, except the streaming box, which
    // starts grayed until the settings set it, and "Delphi Language", which is never
    // offered.
    for (PropControlState& control : m_controls) {
        control.enabled = true;
        control.value = 0;
    }
    // Minus one means that no row is selected, since 0 is already the first row.
    Mutable(C::lstDriver).value = -1;
    Mutable(C::lstDevice).value = -1;
    Mutable(C::ChkDisableDiskStream).value = 2;
    Mutable(C::optCodeX2).enabled = false;
}

PropertiesForm::~PropertiesForm() = default;

// An empty span marks a box that controls nothing else; SetCheckBox relies on this to decide
// whether an interlock has to run.
std::span<const PropControl> PropertiesForm::InterlockedControls(PropControl box) {
    switch (box) {
        case C::chkDisableDataAcquisition:
            return kAcquisitionControls;
        case C::ChkDisableBufferProcessing:
            return kProcessingControls;
        case C::chkDisableDataDisplay:
            return kDisplayControls;
        case C::ChkDisableDiskStream:
            return kStreamingControls;
        default:
            return {};
    }
}

// One handler per box: a checked box (state 1) disables its controls, any other state
// enables them. Samples per buffer stay editable without acquisition, and the write mode
// stays as the open sequence left it where no asynchronous writes exist.
void PropertiesForm::ApplyInterlock(PropControl box) {
    const bool enable = !IsChecked(box);
    for (PropControl control : InterlockedControls(box)) {
        if (control == C::txtSampleNumber) {
            SetEnabled(control, true);
        } else if ((control == C::optSync || control == C::optAsync) && !m_asyncWritesOffered) {
            continue;
        } else {
            SetEnabled(control, enable);
        }
    }
}

// Setting the state a box already has does nothing, and its interlock does not run again. Code
// that needs the interlock applied to an unchanged box has to call ApplyInterlock itself, as Open
// does.
void PropertiesForm::SetCheckBox(PropControl box, int state) {
    PropControlState& control = Mutable(box);
    if (control.value == state) {
        return;
    }
    control.value = state;
    if (!InterlockedControls(box).empty()) {
        ApplyInterlock(box);
    }
}

void PropertiesForm::SetBoxFromSetting(PropControl box, std::int32_t setting) {
    // Flags hold 0 or 1; a grayed 2 is shown as such, any other nonzero value as checked.
    SetCheckBox(box, setting == 0 || setting == 2 ? setting : 1);
}

// Selects one option and clears the others of its frame. It does not look at whether the option is
// enabled.
void PropertiesForm::ClickOption(PropControl option) {
    const std::span<const PropControl> frame = FrameOf(option);
    for (PropControl other : frame) {
        Mutable(other).value = other == option ? 1 : 0;
    }
    // The display type goes into the settings at the click; the other frames are read back in
    // Close. Comparing addresses is enough because FrameOf returns views of these same arrays.
    if (frame.data() == kDisplayOptions.data()) {
        m_settings.DisplayType = IndexIn(frame, option);
    }
}

void PropertiesForm::SetOptionPair(PropControl selectedWhenTrue, PropControl partner, bool truth) {
    Mutable(selectedWhenTrue).value = truth ? 1 : 0;
    Mutable(partner).value = truth ? 0 : 1;
}

void PropertiesForm::SetText(PropControl textBox, const QString& text) {
    Mutable(textBox).text = text;
}

// An index out of range is ignored. Choosing the current driver again also returns early, which
// saves probing its devices a second time. An index of -1 clears the selection but leaves the
// device list as it is.
void PropertiesForm::SelectDriver(int index) {
    PropControlState& list = Mutable(C::lstDriver);
    if (index < -1 || index >= list.entries.size() || list.value == index) {
        return;
    }
    list.value = index;
    if (index >= 0) {
        RunStep([this] { FillDeviceList(); });  // its own errors end it quietly
    }
}

void PropertiesForm::SelectDevice(int index) {
    PropControlState& list = Mutable(C::lstDevice);
    if (index >= -1 && index < list.entries.size()) {
        list.value = index;
    }
}

// Gives an empty string when no row is selected, which the read-back then stores as the driver
// name.
QString PropertiesForm::SelectedText(PropControl list) const {
    const PropControlState& state = State(list);
    return state.value >= 0 && state.value < state.entries.size() ? state.entries[state.value]
                                                                  : QString();
}

// The order matters. The driver list is filled before the stored driver is looked up in it, and
// the write mode is set before the streaming interlock runs, because that interlock leaves the
// mode alone where asynchronous writes are not offered.
void PropertiesForm::Open() {
    m_codePageVisible = m_host.codeXAvailable;
    m_currentPage = 0;

    FillDriverList();

    // Write mode.
    if (!m_asyncWritesOffered) {
        // Both options are disabled and the synchronous one is selected directly. ApplyInterlock
        // skips the pair in this case, so clearing the streaming box later does not enable them.
        SetEnabled(C::optAsync, false);
        SetEnabled(C::optSync, false);
        Mutable(C::optSync).value = 1;
        Mutable(C::optAsync).value = 0;
    } else {
        if (FlagClear(m_settings.DisableDiskStream)) {
            SetEnabled(C::optAsync, true);
            SetEnabled(C::optSync, true);
        }
        ClickOption(m_settings.OverlappedWrite ? C::optAsync : C::optSync);
    }

    // The streaming box is still grayed, which counts as not checked.
    ApplyInterlock(C::ChkDisableDiskStream);

    // A stored 2 equals the grayed state the box starts with, so SetCheckBox would return early;
    // the explicit interlock call above covers that case.
    SetBoxFromSetting(C::ChkDisableDiskStream, m_settings.DisableDiskStream);
    SetBoxFromSetting(C::chkDisableDataAcquisition, m_settings.DisableDataAcquisition);
    SetBoxFromSetting(C::chkDisableDataDisplay, m_settings.DisableDataDisplay);
    SetBoxFromSetting(C::ChkDisableBufferProcessing, m_settings.DisableBufferProcessing);

    SetBoxFromSetting(C::chkBufferIntervalHisto, m_settings.LastBufferIntervalHisto);
    SetBoxFromSetting(C::ChkDiskWriteHisto, m_settings.DiskWriteHisto);
    SetBoxFromSetting(C::chkTotalTimeHisto, m_settings.TotalTimeHisto);
    SetBoxFromSetting(C::ChkShowRealTime, m_settings.ShowRealTimeResult);
    SetBoxFromSetting(C::chkAddCPUOverhead, m_settings.AddCPUOverhead);

    // The real fields are written in the dialog's locale, and Close reads them with the same one,
    // so a decimal comma survives the round trip.
    SetText(C::txtBufferOverhead, RealFieldText(m_settings.BufferOverhead, m_locale));
    SetText(C::txtSampleOverhead, RealFieldText(m_settings.SampleOverhead, m_locale));

    // A stored type with no option selects none and is kept.
    if (m_settings.DisplayType >= 0 && m_settings.DisplayType < 3) {
        ClickOption(kDisplayOptions[static_cast<std::size_t>(m_settings.DisplayType)]);
    }

    SetBoxFromSetting(C::chkEnableDataConversion, m_settings.EnableDataConversion);
    SetText(C::txtFileName, m_settings.FileName);

    // A stored number outside 0 to 3 selects no option, and SelectCodeLanguage then finds nothing
    // to change, so it is kept.
    if (m_settings.codex >= 0 && m_settings.codex < 4) {
        ClickOption(kCodeOptions[static_cast<std::size_t>(m_settings.codex)]);
    }

    // This may refill the device list, so the stored device is looked up only after the driver is
    // settled.
    PreselectDriverAndDevice();

    SetText(C::txtSamplingRate, IntegerFieldText(m_settings.SamplingRate));
    SetText(C::txtSampleNumber, IntegerFieldText(m_settings.SampleNumber));
    SetText(C::txtBufferNumber, IntegerFieldText(m_settings.BufferNumber));

    SetOptionPair(C::OptWriteThrough, C::OptNoWriteThrough, m_settings.WriteThrough);
    SetOptionPair(C::OptSequential, C::OptRandom, m_settings.SequentialWrite);
    SetOptionPair(C::OptNoBuffer, C::OptHasBuffer, m_settings.NoCache);
}

// Writes the controls back to the settings. A text that does not read as a number leaves its
// setting at the former value, so one bad field does not spoil the rest. DisplayType is missing
// here because ClickOption has already stored it.
void PropertiesForm::Close() {
    AppSettings& s = m_settings;
    const auto readReal = [this](float& field, PropControl box) {
        if (const std::optional<float> value = RealFromFieldText(State(box).text, m_locale)) {
            field = *value;
        }
    };
    const auto readInteger = [this](std::int32_t& field, PropControl box) {
        if (const std::optional<std::int32_t> value =
                IntegerFromFieldText(State(box).text, m_locale)) {
            field = *value;
        }
    };

    readReal(s.BufferOverhead, C::txtBufferOverhead);
    readReal(s.SampleOverhead, C::txtSampleOverhead);

    // Boxes are stored by state, so a grayed 2 stays 2. Open shows other nonzero values as 1, so a
    // setting of 5 comes back as 1.
    s.DisableDataAcquisition = State(C::chkDisableDataAcquisition).value;
    s.DisableDataDisplay = State(C::chkDisableDataDisplay).value;
    s.DisableDiskStream = State(C::ChkDisableDiskStream).value;
    s.DisableBufferProcessing = State(C::ChkDisableBufferProcessing).value;
    s.EnableDataConversion = State(C::chkEnableDataConversion).value;

    s.FileName = State(C::txtFileName).text;
    ReadBackDriverAndDevice();

    readInteger(s.SampleNumber, C::txtSampleNumber);
    readInteger(s.SamplingRate, C::txtSamplingRate);
    readInteger(s.BufferNumber, C::txtBufferNumber);

    s.AddCPUOverhead = State(C::chkAddCPUOverhead).value;
    s.WriteThrough = IsSelected(C::OptWriteThrough);
    s.SequentialWrite = IsSelected(C::OptSequential);
    s.OverlappedWrite = IsSelected(C::optAsync);
    s.NoCache = IsSelected(C::OptNoBuffer);

    s.ShowRealTimeResult = State(C::ChkShowRealTime).value;
    s.LastBufferIntervalHisto = State(C::chkBufferIntervalHisto).value;
    s.DiskWriteHisto = State(C::ChkDiskWriteHisto).value;
    s.TotalTimeHisto = State(C::chkTotalTimeHisto).value;

    // The hooks run after the settings above are stored, and each has a RunStep of its own so that
    // an error in one does not keep the next from running.
    RunStep([this] { m_host.enableHistos(); });
    RunStep([this] { m_host.changeChartDataFormat(); });

    RunStep([this] { SelectCodeLanguage(); });
}

// Acts on the first selected option and only when it differs from the stored one, so closing the
// dialog without a change does not call the generator.
void PropertiesForm::SelectCodeLanguage() {
    for (int index = 0; index < static_cast<int>(kCodeOptions.size()); ++index) {
        if (!IsSelected(kCodeOptions[static_cast<std::size_t>(index)])) {
            continue;
        }
        if (index == m_settings.codex) {
            return;
        }
        // Stored before the call, so the choice is kept even when there is no generator or the
        // call raises.
        m_settings.codex = index;
        // The hook itself may be unset, and it may also return null; both mean that there is no
        // generator to tell.
        Control* generator = m_host.codeGenerator ? m_host.codeGenerator() : nullptr;
        if (generator != nullptr) {
            std::array<Variant, 3> args{Variant(m_host.chartWindowHandle()), m_host.srHandle(),
                                        Variant(std::int32_t{index})};
            generator->invokeByName(QStringLiteral("EnableDragDropCodeX"), args);
        }
        return;
    }
}

// Skips six characters and reads the number that follows. "abcdef12" gives 12 and "abcdef3x" gives
// 3; "abcdefx" and a bare "abcdef" give 0. A key shorter than six characters raises an error.
double PropertiesForm::DeviceNumberFromKey(const QString& key) {
    constexpr qsizetype kPrefixLength = 6;
    if (key.size() < kPrefixLength) {
        throw AppError(QStringLiteral("Device key \"%1\" is shorter than %2 characters")
                           .arg(key)
                           .arg(kPrefixLength));
    }
    static const QRegularExpression kLeadingNumber(
        QStringLiteral("^[ \\t]*([+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?)"));
    const QRegularExpressionMatch match = kLeadingNumber.match(key.mid(kPrefixLength));
    if (!match.hasMatch()) {
        return 0.0;
    }
    const double value = match.captured(1).toDouble();
    // An exponent beyond the double range gives an infinity, which is turned into 0 like a key
    // without a number.
    return std::isfinite(value) ? value : 0.0;
}

// Puts the driver, device and request into the shared service request, runs it with a refresh and
// reads the result, where 0 means that the device works. The values must be in place before the
// refresh. They stay there afterwards, so m_sr is left pointing at the device probed last.
bool PropertiesForm::ProbeDevice(const QString& driverName, const QString& deviceKey) {
    namespace sr = dispid::sr;
    if (!m_sr) {
        throw AppError(QStringLiteral("The dialog has no service request to probe with"));
    }
    m_sr->put(sr::kDriverName, Variant(driverName));
    m_sr->put(sr::kDeviceNumber, Variant(DeviceNumberFromKey(deviceKey)));
    m_sr->put(sr::kNotifyMode, Variant(std::int32_t{0}));
    m_sr->put(sr::kRequestMode, Variant(std::int32_t{0}));
    m_sr->put(sr::kRequest, Variant(std::int32_t{sr::kRequestInitialize}));
    std::array<Variant, 0> none{};
    m_sr->invoke(dispid::kRefresh, none);
    return m_sr->get(sr::kResult).ToInt32() == 0;
}

// The caller's holder owns the locator, so the returned reference is good only while the holder
// lives and is not reset.
DriverLocator& PropertiesForm::CreateLocator(std::unique_ptr<Control>& holder) const {
    holder = m_factory.Create(QLatin1String(kLocatorIdentifier));
    auto* locator = dynamic_cast<DriverLocator*>(holder.get());
    // The cast of a null pointer is null too, so a factory that returned nothing ends in the same
    // error as a control of another type.
    if (locator == nullptr) {
        throw AppError(QStringLiteral("The configuration locator does not enumerate drivers"));
    }
    return *locator;
}

// Lists the drivers that have at least one working device. When the locator cannot be created or
// raises, the driver vector stays empty and the list ends up with its blank row.
void PropertiesForm::FillDriverList() {
    std::unique_ptr<Control> holder;
    std::vector<DriverLocator::DriverElement> drivers;
    RunStep([&] {
        drivers = CreateLocator(holder).DriverGroupInfo(QLatin1String(kConfigurationPath));
    });

    PropControlState& driverList = Mutable(C::lstDriver);
    driverList.entries.clear();
    // Clearing the selection also makes the later SelectDriver(0) count as a change; otherwise it
    // could return early and leave the device list empty.
    driverList.value = -1;
    Mutable(C::lstDevice).entries.clear();
    Mutable(C::lstDevice).value = -1;

    for (const DriverLocator::DriverElement& driver : drivers) {
        for (const QString& deviceKey : driver.DeviceKeys) {
            // Starts as false for each device, so a probe that raises counts as a device that does
            // not work and the search goes on with the next key.
            bool works = false;
            RunStep([&] { works = ProbeDevice(driver.Key, deviceKey); });
            if (works) {
                driverList.entries.append(driver.Key);
                // One working device is enough to list the driver, and going on would add it
                // twice.
                break;
            }
        }
    }
    // Releases this locator before SelectDriver has FillDeviceList create another.
    holder.reset();

    if (!driverList.entries.isEmpty()) {
        SelectDriver(0);
    } else {
        // The blank row is only shown; the selection stays at -1 here.
        driverList.entries.append(QString());
    }
}

// Lists the selected driver's working devices by number. A probe that raises ends the whole fill
// here, unlike in FillDriverList; the rows found so far stay, with none selected.
void PropertiesForm::FillDeviceList() {
    std::unique_ptr<Control> holder;
    const QString driverName = SelectedText(C::lstDriver);
    const QStringList keys =
        CreateLocator(holder).DriverInfo(QLatin1String(kConfigurationPath), driverName);

    PropControlState& deviceList = Mutable(C::lstDevice);
    deviceList.entries.clear();
    deviceList.value = -1;
    for (const QString& key : keys) {
        if (key.isEmpty()) {
            continue;
        }
        if (ProbeDevice(driverName, key)) {
            // Fifteen significant digits show whole device numbers without an exponent, so 12
            // appears as "12" and EntryNumber can read it back.
            deviceList.entries.append(QString::number(DeviceNumberFromKey(key), 'g', 15));
        }
    }
    if (!deviceList.entries.isEmpty()) {
        deviceList.value = 0;
    } else {
        // The placeholder row is not selected, so ReadBackDriverAndDevice leaves the stored device
        // number alone.
        deviceList.entries.append(QLatin1String(kNoDevice));
    }
}

// Looks for the stored driver by name and the stored device by number. When the driver is there
// but the device is not, the first working device stays selected.
void PropertiesForm::PreselectDriverAndDevice() {
    const QStringList drivers = State(C::lstDriver).entries;
    const int driverIndex = static_cast<int>(drivers.indexOf(m_settings.Driver));
    if (driverIndex < 0) {
        return;  // the first driver and its first device stay selected
    }
    SelectDriver(driverIndex);
    // Must be read after SelectDriver, which may have replaced the entries.
    const QStringList devices = State(C::lstDevice).entries;
    for (int i = 0; i < devices.size(); ++i) {
        const std::optional<std::int32_t> number = EntryNumber(devices[i]);
        if (number && *number == m_settings.Device) {
            SelectDevice(i);
            return;
        }
    }
}

// The driver name is stored even when it is empty. The device number changes only when a selected
// row reads as a whole number.
void PropertiesForm::ReadBackDriverAndDevice() {
    m_settings.Driver = SelectedText(C::lstDriver);
    if (State(C::lstDevice).value < 0) {
        return;
    }
    if (const std::optional<std::int32_t> number = EntryNumber(SelectedText(C::lstDevice))) {
        m_settings.Device = *number;
    }
}

}  // namespace kestrova
