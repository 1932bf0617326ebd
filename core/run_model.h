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

/// The twelve rows of the statistics panel, top to bottom, named after the figure they
/// show (the value labels keep their own object names, see kStatRows).
enum class StatRow {
    ConversionTime,          ///< ms per buffer
    ProcessingTime,          ///< ms per buffer
    DisplayTime,             ///< ms per buffer
    DiskWriteTime,           ///< ms per buffer
    TotalTime,               ///< ms per buffer
    LastBufferInterval,      ///< ms
    AverageBufferInterval,   ///< ms
    ExpectedBufferInterval,  ///< ms
    DiskWriteRate,           ///< kB/s
    DiskSampleRate,          ///< ks/s
    TotalData,               ///< kB
    TotalSamples,            ///< ks
};
inline constexpr int kStatRowCount = 12;

/// The state the main window shows and the run reads: which commands are enabled or
/// checked, the three status-bar panels and the twelve statistics value texts. Owned by
/// the Run; written on the user-interface thread. The window mirrors it through the
/// signals: commands and panels change inside the call that sets them, the value labels
/// repaint from the model on the window's own refresh timer. A whole run can be driven
/// against this model without any window.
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
    /// The tool tip of a status-bar panel: why the run ended, where the text alone
    /// cannot say it; empty for none.
    const QString& PanelToolTip(int panel) const;
    void SetPanelToolTip(int panel, const QString& text);

    const QString& ValueText(StatRow row) const { return m_values[RowIndex(row)]; }
    void SetValueText(StatRow row, const QString& text);

    /// The run state: running exactly while the toolbar button "Stop" is enabled.
    bool IsRunning() const { return IsEnabled(UiCommand::ToolStop); }

    /// The View menu item and toolbar button of a histogram window.
    static UiCommand MenuOf(HistogramKind kind);
    static UiCommand ToolOf(HistogramKind kind);

signals:
    /// A command was enabled or disabled; only on a change.
    void enabledChanged(kestrova::UiCommand command, bool enabled);
    /// A command's checked state changed; only on a change.
    void checkedChanged(kestrova::UiCommand command, bool checked);
    /// Status-bar panel `panel` (1 to 3) shows a new text; only on a change.
    void panelTextChanged(int panel, const QString& text);
    /// Status-bar panel `panel` (1 to 3) has a new tool tip; only on a change.
    void panelToolTipChanged(int panel, const QString& text);
    /// The value text of a statistics row changed (only on a change). Emitted inside the
    /// timed pass, so a receiver must stay cheap (the window only starts its refresh timer).
    void valueTextChanged(kestrova::StatRow row, const QString& text);

private:
    static int Index(UiCommand command) { return static_cast<int>(command); }
    static int RowIndex(StatRow row) { return static_cast<int>(row); }

    std::array<bool, kUiCommandCount> m_enabled{};
    std::array<bool, kUiCommandCount> m_checked{};
    std::array<QString, 3> m_panels;
    std::array<QString, 3> m_panelToolTips;
    std::array<QString, kStatRowCount> m_values;
};

}  // namespace kestrova
