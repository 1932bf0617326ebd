/*
 * Keeps what a run displays in arrays indexed by enum value and announces changes through Qt
 * signals. Each setter compares, stores and only then emits, so repeating a value stays silent and
 * a directly connected receiver that reads the model back finds the new value. The Show functions
 * go through SetPanelText and follow the same rule.
 */
#include "run_model.h"

namespace kestrova {

RunModel::RunModel(QObject* parent) : QObject(parent) {
    // The window opens Stopped: Start, Properties and the View commands enabled, Stop not.
    m_enabled.fill(true);
    // The constructor writes the arrays directly, so no signal announces these opening values; a
    // window has to read them once itself.
    m_enabled[Index(UiCommand::MenuStop)] = false;
    // IsRunning reads this entry, not MenuStop, so clearing it is what makes a new model report
    // that nothing runs.
    m_enabled[Index(UiCommand::ToolStop)] = false;
    m_panels[PanelIndex(StatusPanel::RunState)] = QStringLiteral("Ready");
    m_values.fill(QStringLiteral("0"));
}

void RunModel::SetEnabled(UiCommand command, bool enabled) {
    bool& slot = m_enabled[Index(command)];
    if (slot != enabled) {
        slot = enabled;
        emit enabledChanged(command, enabled);
    }
}

void RunModel::SetChecked(UiCommand command, bool checked) {
    bool& slot = m_checked[Index(command)];
    if (slot != checked) {
        slot = checked;
        emit checkedChanged(command, checked);
    }
}

void RunModel::SetPanelText(StatusPanel panel, const QString& text) {
    QString& slot = m_panels[PanelIndex(panel)];
    // QString compares null and empty text as equal, so clearing an already empty panel emits
    // nothing.
    if (slot != text) {
        slot = text;
        emit panelTextChanged(panel, text);
    }
}

void RunModel::SetPanelToolTip(StatusPanel panel, const QString& text) {
    QString& slot = m_panelToolTips[PanelIndex(panel)];
    if (slot != text) {
        slot = text;
        emit panelToolTipChanged(panel, text);
    }
}

QString RunModel::EndText(RunEnd reason, const QString& detail) {
    switch (reason) {
        case RunEnd::Overrun:
            return QStringLiteral("Buffer Overrun!");
        case RunEnd::DataLost:
            return QStringLiteral("Data Lost Occurred!");
        case RunEnd::StartRefused:
        case RunEnd::SetupFailed:
        case RunEnd::DiskError:
            return detail;
        // These ends leave the switch for the null text below.
        case RunEnd::None:
        case RunEnd::StoppedByUser:
        case RunEnd::Interrupted:
            break;
    }
    return QString();
}

void RunModel::ShowEnd(RunEnd reason, const QString& detail) {
    // Without this test the null text of a stop by the user would wipe the message already in the
    // panel, such as "Buffer Overrun!".
    if (EndShowsMessage(reason)) {
        SetPanelText(StatusPanel::Message, EndText(reason, detail));
    }
}

void RunModel::ShowNoErrors() {
    SetPanelText(StatusPanel::Message, QStringLiteral("No errors"));
}

void RunModel::ShowRunState(bool running) {
    SetPanelText(StatusPanel::RunState,
                 running ? QStringLiteral("Running") : QStringLiteral("Stopped"));
}

void RunModel::SetValueText(StatRow row, const QString& text) {
    QString& slot = m_values[RowIndex(row)];
    if (slot != text) {
        slot = text;
        emit valueTextChanged(row, text);
    }
}

void RunModel::SetValueToolTip(StatRow row, const QString& text) {
    QString& slot = m_valueToolTips[RowIndex(row)];
    if (slot != text) {
        slot = text;
        emit valueToolTipChanged(row, text);
    }
}

UiCommand RunModel::MenuOf(HistogramKind kind) {
    switch (kind) {
        case HistogramKind::BufInterval:
            return UiCommand::MenuHistoBufInterval;
        case HistogramKind::DiskWrite:
            return UiCommand::MenuHistoDiskWrite;
        case HistogramKind::TotalTime:
            return UiCommand::MenuTotalTime;
    }
    // Reached only by a value outside the enumerators; the switch has no default, so compilers can
    // warn when a new kind is not handled.
    return UiCommand::MenuTotalTime;
}

UiCommand RunModel::ToolOf(HistogramKind kind) {
    switch (kind) {
        case HistogramKind::BufInterval:
            return UiCommand::ToolBufInterval;
        case HistogramKind::DiskWrite:
            return UiCommand::ToolDiskWrite;
        case HistogramKind::TotalTime:
            return UiCommand::ToolTotalTime;
    }
    return UiCommand::ToolTotalTime;
}

}  // namespace kestrova
