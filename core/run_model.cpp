#include "run_model.h"

#include "app_error.h"

namespace kestrova {

RunModel::RunModel(QObject* parent) : QObject(parent) {
    // The window opens Stopped: Start, Properties and the View commands enabled, Stop not.
    m_enabled.fill(true);
    m_enabled[Index(UiCommand::MenuStop)] = false;
    m_enabled[Index(UiCommand::ToolStop)] = false;
    m_panels[0] = QStringLiteral("Ready");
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

const QString& RunModel::PanelText(int panel) const {
    if (panel < 1 || panel > 3) {
        throw AppError(QStringLiteral("Invalid status bar panel %1").arg(panel));
    }
    return m_panels[static_cast<std::size_t>(panel - 1)];
}

void RunModel::SetPanelText(int panel, const QString& text) {
    if (panel < 1 || panel > 3) {
        throw AppError(QStringLiteral("Invalid status bar panel %1").arg(panel));
    }
    QString& slot = m_panels[static_cast<std::size_t>(panel - 1)];
    if (slot != text) {
        slot = text;
        emit panelTextChanged(panel, text);
    }
}

const QString& RunModel::PanelToolTip(int panel) const {
    if (panel < 1 || panel > 3) {
        throw AppError(QStringLiteral("Invalid status bar panel %1").arg(panel));
    }
    return m_panelToolTips[static_cast<std::size_t>(panel - 1)];
}

void RunModel::SetPanelToolTip(int panel, const QString& text) {
    if (panel < 1 || panel > 3) {
        throw AppError(QStringLiteral("Invalid status bar panel %1").arg(panel));
    }
    QString& slot = m_panelToolTips[static_cast<std::size_t>(panel - 1)];
    if (slot != text) {
        slot = text;
        emit panelToolTipChanged(panel, text);
    }
}

void RunModel::SetValueText(StatRow row, const QString& text) {
    QString& slot = m_values[RowIndex(row)];
    if (slot != text) {
        slot = text;
        emit valueTextChanged(row, text);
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
