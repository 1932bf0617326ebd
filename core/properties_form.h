#pragma once

#include "app_settings.h"
#include "control.h"
#include "prop_control.h"
#include "variant.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace kestrova {

class ComponentFactory;
class DriverLocator;

/// What one control shows. Check boxes: `value` 0 clear, 1 checked, 2 grayed. Options:
/// `value` 1 when selected. Lists: `entries` and the selected index in `value` (-1: none).
/// Text boxes: `text`.
struct PropControlState {
    bool enabled = true;
    int value = 0;
    QString text;
    QStringList entries;
};

/// What the dialog uses of the main window. A missing function is a failing step.
struct PropertiesHost {
    /// Whether the code-generation component was created when the main window loaded.
    bool codeXAvailable = false;
    std::function<void()> enableHistos;
    std::function<void()> changeChartDataFormat;
    /// The code-generation component, or null.
    std::function<Control*()> codeGenerator;
    /// The main chart's window handle and the main service request's "hSR" value.
    std::function<std::int32_t()> chartWindowHandle;
    std::function<Variant()> srHandle;
};

/// What the dialog is built from.
struct PropertiesParts {
    AppSettings& settings;
    PropertiesHost host;
    /// Creates the configuration locator at every fill.
    const ComponentFactory& factory;
    /// The dialog's own service-request control, used only to probe devices.
    std::unique_ptr<Control> sr;
    /// The platform query: whether the data file can be written asynchronously here.
    bool asyncWritesOffered = true;
    /// Decimal separator of the real fields, shown and read alike.
    QLocale locale = QLocale();
};

/// The properties dialog without its widgets: the control states, the open and close
/// sequences that copy the settings in and out, the interlocks of the four "Disable ..."
/// boxes and the driver and device lists filled from the configuration locator and a
/// probe of each device. The dialog's widgets show these states and hand the user's
/// actions in; the main window's hidden pass at load runs it without any widget.
/// Built fresh for each opening; user-interface thread only.
class PropertiesForm {
public:
    explicit PropertiesForm(PropertiesParts parts);
    ~PropertiesForm();
    PropertiesForm(const PropertiesForm&) = delete;
    PropertiesForm& operator=(const PropertiesForm&) = delete;

    static constexpr char kLocatorIdentifier[] = "Kestrova.ConfigLocator";
    static constexpr char kConfigurationPath[] = "Tessmoor\\Kestrova";
    static constexpr char kNoDevice[] = "No Device Available!";

    /// Fills the controls from the settings.
    void Open();
    /// Copies the controls back into the settings and tells the main window; every step
    /// stands alone (a failing one keeps its field and the next runs).
    void Close();

    const PropControlState& State(PropControl control) const {
        return m_controls[static_cast<std::size_t>(control)];
    }
    /// Whether the "Code Generation" page is shown; the current page (0 = first).
    bool CodeGenerationPageVisible() const { return m_codePageVisible; }
    int CurrentPage() const { return m_currentPage; }
    void SetCurrentPage(int page) { m_currentPage = page; }

    // The user's actions.
    /// A check box takes a state; a "Disable ..." box that changes applies its interlock.
    void SetCheckBox(PropControl box, int state);
    /// Selects an option and clears the others of its frame; a display type is stored at
    /// once.
    void ClickOption(PropControl option);
    void SetText(PropControl textBox, const QString& text);
    /// Picks a driver entry; a change refills the device list.
    void SelectDriver(int index);
    void SelectDevice(int index);

    // Driver and device selection.
    /// The number at the start of the key's text after its six-character prefix (0 when
    /// none); a key shorter than six characters raises.
    static double DeviceNumberFromKey(const QString& key);
    /// Submits an initialise request for the driver and device on the dialog's own
    /// service request; true when it succeeds. Errors reach the caller.
    bool ProbeDevice(const QString& driverName, const QString& deviceKey);
    void FillDriverList();
    void FillDeviceList();

    /// The controls a box switches, in the order it switches them.
    static std::span<const PropControl> InterlockedControls(PropControl box);

private:
    PropControlState& Mutable(PropControl control) {
        return m_controls[static_cast<std::size_t>(control)];
    }
    bool IsChecked(PropControl box) const { return State(box).value == 1; }
    bool IsSelected(PropControl option) const { return State(option).value == 1; }
    void SetBoxFromSetting(PropControl box, std::int32_t setting);
    void SetOptionPair(PropControl selectedWhenTrue, PropControl partner, bool truth);
    void ApplyInterlock(PropControl box);
    void SetEnabled(PropControl control, bool enabled) { Mutable(control).enabled = enabled; }
    QString SelectedText(PropControl list) const;
    void PreselectDriverAndDevice();
    void ReadBackDriverAndDevice();
    void SelectCodeLanguage();
    DriverLocator& CreateLocator(std::unique_ptr<Control>& holder) const;

    AppSettings& m_settings;
    PropertiesHost m_host;
    const ComponentFactory& m_factory;
    std::unique_ptr<Control> m_sr;
    const bool m_asyncWritesOffered;
    const QLocale m_locale;

    std::array<PropControlState, kPropControlCount> m_controls{};
    bool m_codePageVisible = true;
    int m_currentPage = 0;
};

}  // namespace kestrova
