#pragma once

#include "properties_form.h"
#include "run_hooks.h"
#include "run_model.h"

#include <QMainWindow>

#include <array>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QTimer;

namespace kestrova {

class ChartControl;
class ComponentFactory;
class Control;
class HelpViewer;
class HistogramWindowSet;
class ResultDrags;
class Run;
class SettingsStore;

/// The main window: the live chart of the current buffer, the twelve statistics rows,
/// toolbar, status bar and the menus through which every command is reached. It shows
/// the run's model, forwards the commands to the run's controller and is the run's host
/// for the histogram windows. It places the chart it is given but does not own it: the
/// run and the chart outlive the window. Lives from program start to program end;
/// user-interface thread only.
class MainWindow : public QMainWindow, public RunHost {
    Q_OBJECT

public:
    MainWindow(Run& run, ChartControl& chart, SettingsStore& store, ComponentFactory& factory,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    /// Shows the window and runs its load sequence (settings into the chart format and
    /// the histogram commands, then the code-generation component).
    void ShowAndLoad();

    HistogramWindowSet& HistogramWindows() { return *m_histogramWindows; }
    bool CodeXAvailable() const { return m_codeXAvailable; }
    /// The help viewer, once a help command has opened it.
    HelpViewer* Help() const { return m_helpViewer.get(); }

    /// Edit > Properties: the properties dialog, modal.
    void ShowProperties();
    /// Help > Contents and the dialog's Help button: the help viewer at its contents.
    void ShowHelpContents();

    /// The run's host: a histogram window's chart, loading the window hidden.
    Control& HistogramChart(HistogramKind kind) override;
    /// The run's host: closes every loaded histogram window.
    void UnloadHistogramWindows() override;
    void SettleDisplay() override;

    /// How messages are shown (a modal message box by default); tests replace it.
    void SetMessageHandler(std::function<void(const QString&)> handler) {
        m_showMessage = std::move(handler);
    }

    /// Toolbar click by button key.
    void OnToolbarKey(const QString& key);
    /// The View command of a histogram window.
    void ToggleHistogramView(HistogramKind kind);

    /// One display frame: the chart and the labels repaint what changed since the last,
    /// together. The frame timer calls it about 30 times a second while anything changes.
    void OnFrame();

    /// The statistics value label of a row, as the user sees it.
    QLabel* ValueLabel(StatRow row) const { return m_valueLabels[static_cast<int>(row)]; }
    QLabel* CaptionLabel(int row) const { return m_captionLabels[row]; }
    QLabel* UnitLabel(int row) const { return m_unitLabels[row]; }
    QLabel* StatusPanel(kestrova::StatusPanel panel) const {
        return m_panels[static_cast<std::size_t>(panel)];
    }
    QAction* Action(UiCommand command) const { return m_actions[static_cast<int>(command)]; }
    QLineEdit* ResultBox() const { return m_result; }
    /// The report and interval-listing drags.
    ResultDrags& Drags() { return *m_drags; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenus();
    void BuildToolbar();
    QWidget* BuildStatisticsPanel();
    void BuildStatusBar();
    void BindModel();
    void ShowAbout();
    /// What the properties dialog works on; `sr` is a probe control of its own.
    PropertiesParts PropertiesPartsForDialog();
    /// The load sequence's pass through the dialog without showing it: normalises the
    /// settings and gives the histogram commands and the chart format their first state.
    void RunHiddenPropertiesPass();
    /// Waits (briefly) for the window's first expose and paints it, so that the first paint
    /// is not paid by a run started right after the window appears.
    void PaintFirstFrame();
    void SyncLabelsToModel();
    /// The display frame: starts the frame timer unless it runs.
    void RequestFrame();
    void CreateCodeGenerator();

    Run& m_run;
    RunModel& m_model;
    ChartControl& m_chart;
    SettingsStore& m_store;
    ComponentFactory& m_factory;
    std::unique_ptr<HistogramWindowSet> m_histogramWindows;
    std::unique_ptr<ResultDrags> m_drags;

    std::unique_ptr<Control> m_codeGenerator;
    bool m_codeXAvailable = false;
    /// A top-level window of its own, not a child of this one: the properties dialog is
    /// modal to this window and everything below it, and the help it opens must stay usable.
    std::unique_ptr<HelpViewer> m_helpViewer;

    std::array<QAction*, kUiCommandCount> m_actions{};
    std::array<QLabel*, kStatRowCount> m_valueLabels{};
    std::array<QLabel*, kStatRowCount> m_captionLabels{};
    std::array<QLabel*, kStatRowCount> m_unitLabels{};
    std::array<QLabel*, kStatusPanelCount> m_panels{};
    QLineEdit* m_result = nullptr;
    QTimer* m_frameTimer = nullptr;
    bool m_labelsStale = false;
    int m_idleFrames = 0;
    std::function<void(const QString&)> m_showMessage;
};

}  // namespace kestrova
