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

/// The three panels of the status bar, left to right: the run state ("Running",
/// "Stopped"), the last message ("No errors", or why the run ended or acquires nothing),
/// and a third panel that every stop clears.
enum class StatusPanel { RunState, Message, Extra };
inline constexpr int kStatusPanelCount = 3;

/// Why the last run ended, or, for a set-up that failed, why the running run acquires
/// nothing. Recorded by the run control (RunController::EndReason) where the run ends;
/// RunModel::EndText makes the status text of each.
enum class RunEnd {
    None,           ///< no run has ended since the last start (or the program's)
    StoppedByUser,  ///< the Stop command (a headless runner's bound is its user)
    Overrun,        ///< the pass took longer than a buffer takes to fill
    DataLost,       ///< the driver's ring overflowed
    StartRefused,   ///< a start step failed or refused a setting; the run stopped at once
    SetupFailed,    ///< the acquisition set-up was abandoned or refused; the run stays Running
    DiskError,      ///< a write or the close of the data file failed
    Interrupted,    ///< a termination signal
};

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

    const QString& PanelText(StatusPanel panel) const { return m_panels[PanelIndex(panel)]; }
    void SetPanelText(StatusPanel panel, const QString& text);
    /// The tool tip of a status-bar panel: why the run ended, where the text alone
    /// cannot say it; empty for none.
    const QString& PanelToolTip(StatusPanel panel) const {
        return m_panelToolTips[PanelIndex(panel)];
    }
    void SetPanelToolTip(StatusPanel panel, const QString& text);

    /// The message panel's text for a run that ended for `reason`: the fixed texts of an
    /// overrun and a data loss, `detail` (the error's or the driver's own text) for a
    /// refused start, a failed set-up and a disk error; null where the end shows no
    /// message (a stop by the user or a signal, none).
    static QString EndText(RunEnd reason, const QString& detail);
    /// Whether a run that ended for `reason` shows a message (all but a stop by the user
    /// or a signal, and none).
    static bool EndShowsMessage(RunEnd reason) {
        return reason != RunEnd::None && reason != RunEnd::StoppedByUser &&
               reason != RunEnd::Interrupted;
    }
    /// Shows EndText in the message panel, when there is one.
    void ShowEnd(RunEnd reason, const QString& detail);
    /// "No errors" in the message panel: the driver took the request.
    void ShowNoErrors();
    /// "Running" or "Stopped" in the run-state panel.
    void ShowRunState(bool running);

    const QString& ValueText(StatRow row) const { return m_values[RowIndex(row)]; }
    void SetValueText(StatRow row, const QString& text);
    /// The tool tip of a statistics value: what the figure alone cannot say (the disk's
    /// own write times after a run); empty for none. Set outside the timed pass.
    const QString& ValueToolTip(StatRow row) const { return m_valueToolTips[RowIndex(row)]; }
    void SetValueToolTip(StatRow row, const QString& text);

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
    /// A status-bar panel shows a new text; only on a change.
    void panelTextChanged(kestrova::StatusPanel panel, const QString& text);
    /// A status-bar panel has a new tool tip; only on a change.
    void panelToolTipChanged(kestrova::StatusPanel panel, const QString& text);
    /// The value text of a statistics row changed (only on a change). Emitted inside the
    /// timed pass, so a receiver must stay cheap (the window only starts its refresh timer).
    void valueTextChanged(kestrova::StatRow row, const QString& text);
    /// The tool tip of a statistics value changed; only on a change.
    void valueToolTipChanged(kestrova::StatRow row, const QString& text);

private:
    static int Index(UiCommand command) { return static_cast<int>(command); }
    static int RowIndex(StatRow row) { return static_cast<int>(row); }
    static std::size_t PanelIndex(StatusPanel panel) { return static_cast<std::size_t>(panel); }

    std::array<bool, kUiCommandCount> m_enabled{};
    std::array<bool, kUiCommandCount> m_checked{};
    std::array<QString, kStatusPanelCount> m_panels;
    std::array<QString, kStatusPanelCount> m_panelToolTips;
    std::array<QString, kStatRowCount> m_values;
    std::array<QString, kStatRowCount> m_valueToolTips;
};

}  // namespace kestrova
