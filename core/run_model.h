#pragma once

#include <QObject>
#include <QString>

#include <array>

namespace kestrova {

/// Commands of the main window whose enabled and checked states the run reads or
/// writes. Menu items and toolbar buttons are separate entries: they are switched one
/// by one, in a fixed order, and a failure between two switches leaves them apart.
enum class UiCommand {
    MenuStart,
    MenuStop,
    MenuProperties,
    MenuHistoBufInterval,
    MenuHistoDiskWrite,
    MenuTotalTime,
    ToolStart,
    ToolStop,
    ToolProperties,
    ToolBufInterval,
    ToolDiskWrite,
    ToolTotalTime,
};
inline constexpr int kUiCommandCount = 12;

/// The three timing histograms and their windows.
enum class HistogramKind { BufInterval, DiskWrite, TotalTime };
inline constexpr int kHistogramKindCount = 3;

/// The twelve rows of the statistics panel, top to bottom, named after their value label.
enum class StatRow {
    Conversion,
    Overhead,
    Display,
    DiskWrite,
    Total,
    Acquisition,
    AvgBufferInterval,
    BFTheory,
    DiskWritePerSec,
    DiskWriteSampleRate,
    TotalData,
    TotalSample,
};
inline constexpr int kStatRowCount = 12;

/// The state the main window shows and the run reads: which commands are enabled or
/// checked, the three status-bar panels and the twelve statistics value texts. The run
/// writes it on the user-interface thread; the window mirrors it through the signals
/// (direct connections, so a label changes inside the call that sets it). A whole run
/// can be driven against this model without any window.
class RunModel : public QObject {
    Q_OBJECT

public:
    explicit RunModel(QObject* parent = nullptr);

    bool IsEnabled(UiCommand command) const { return m_enabled[Index(command)]; }
    void SetEnabled(UiCommand command, bool enabled);
    bool IsChecked(UiCommand command) const { return m_checked[Index(command)]; }
    void SetChecked(UiCommand command, bool checked);

    /// Status-bar panels are numbered 1 to 3.
    const QString& PanelText(int panel) const;
    void SetPanelText(int panel, const QString& text);

    const QString& ValueText(StatRow row) const { return m_values[RowIndex(row)]; }
    void SetValueText(StatRow row, const QString& text);

    /// The run state: running exactly while the toolbar button "Stop" is enabled.
    bool IsRunning() const { return IsEnabled(UiCommand::ToolStop); }

    /// The View menu item and toolbar button of a histogram window.
    static UiCommand MenuOf(HistogramKind kind);
    static UiCommand ToolOf(HistogramKind kind);

signals:
    void enabledChanged(kestrova::UiCommand command, bool enabled);
    void checkedChanged(kestrova::UiCommand command, bool checked);
    void panelTextChanged(int panel, const QString& text);
    void valueTextChanged(kestrova::StatRow row, const QString& text);

private:
    static int Index(UiCommand command) { return static_cast<int>(command); }
    static int RowIndex(StatRow row) { return static_cast<int>(row); }

    std::array<bool, kUiCommandCount> m_enabled{};
    std::array<bool, kUiCommandCount> m_checked{};
    std::array<QString, 3> m_panels;
    std::array<QString, kStatRowCount> m_values;
};

}  // namespace kestrova
