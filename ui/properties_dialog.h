#pragma once

#include "properties_form.h"

#include <QDialog>

#include <array>
#include <functional>
#include <optional>

class QTabWidget;

namespace kestrova {

/// The properties dialog "Properties": five pages of the settings, "Close" and "Help".
/// The widgets only show the states of its PropertiesForm and hand the user's actions to
/// it; the form holds the sequences and the rules. Built for one opening: Load() runs the
/// open sequence, and closing it in any way (Close, the close box, Escape) runs the close
/// sequence once. Modal to its parent window (to the program without one); user-interface
/// thread only.
class PropertiesDialog : public QDialog {
    Q_OBJECT

public:
    struct Hooks {
        /// Opens the help (the main window's help command).
        std::function<void()> showHelp;
        /// The data file chooser: the chosen path, or nothing when cancelled.
        std::function<std::optional<QString>(const QString& current)> chooseFile;
    };

    PropertiesDialog(PropertiesParts parts, Hooks hooks, QWidget* parent = nullptr);
    ~PropertiesDialog() override;

    /// The open sequence: fills the controls from the settings.
    void Load();

    PropertiesForm& Form() { return m_form; }
    /// The widget that shows a control.
    QWidget* Widget(PropControl control) const {
        return m_widgets[static_cast<std::size_t>(control)];
    }
    QTabWidget* Pages() const { return m_pages; }

    void done(int result) override;

private:
    void Build();
    QWidget* BuildAcquisitionPage();
    QWidget* BuildProcessingPage();
    QWidget* BuildDisplayPage();
    QWidget* BuildStreamingPage();
    QWidget* BuildCodePage();
    template <class W>
    W* Add(PropControl control, W* widget, const char* name);
    void AddCheckBox(PropControl control, const char* name, const QString& caption,
                     QWidget* parent);
    void AddOption(PropControl control, const char* name, const QString& caption, QWidget* parent);
    void AddField(PropControl label, const char* labelName, const QString& caption,
                  PropControl field, const char* fieldName, QWidget* fieldWidget);
    void ChooseFile();
    /// A check box or option changed state (by a click, or without one through the
    /// accessibility "Toggle" action) and the change was taken at once: the click that
    /// may follow is not taken a second time.
    void NoteTakenBeforeClick(PropControl control);
    bool ClickAlreadyTaken(PropControl control);
    /// Shows the form's states in the widgets.
    void Sync();

    PropertiesForm m_form;
    Hooks m_hooks;
    QTabWidget* m_pages = nullptr;
    std::array<QWidget*, kPropControlCount> m_widgets{};
    bool m_closed = false;
    std::optional<PropControl> m_takenBeforeClick;
    bool m_clearTakenQueued = false;
};

}  // namespace kestrova
