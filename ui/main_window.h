#pragma once

#include "run_model.h"
#include "run_statistics.h"

#include <QMainWindow>

#include <array>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QTimer;

namespace kestrova {

struct AcqData;
class ChartControl;
class ComponentFactory;
class Control;
class HistogramWindowSet;
class PerfCounter;
class RunController;
class RunPipeline;
class SettingsStore;
class StreamWriter;

/// What the main window is built from; the controls and components become the window's.
struct MainWindowParts {
    AcqData& data;
    SettingsStore& store;
    ComponentFactory& factory;
    std::unique_ptr<Control> sr;   ///< the service-request control
    std::unique_ptr<Control> ldd;  ///< the logical-device control
    std::unique_ptr<StreamWriter> writer;
    std::unique_ptr<PerfCounter> counter;
};

/// The main window: the live chart of the current buffer, the twelve statistics rows,
/// toolbar, status bar and the menus through which every command is reached. It owns the
/// run's components and shows the run model; the run itself is driven by the run
/// controller. Lives from program start to program end; user-interface thread only.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(MainWindowParts parts, QWidget* parent = nullptr);
    ~MainWindow() override;

    /// Shows the window and runs its load sequence (settings into the chart format and
    /// the histogram commands, then the code-generation component).
    void ShowAndLoad();

    RunModel& Model() { return m_model; }
    RunController& Run() { return *m_run; }
    RunStatistics& Statistics() { return m_statistics; }
    ChartControl& Chart() { return *m_chart; }
    HistogramWindowSet& HistogramWindows() { return *m_histogramWindows; }
    Control& Sr() { return *m_sr; }
    StreamWriter& Writer() { return *m_writer; }
    PerfCounter& Counter() { return *m_counter; }
    bool CodeXAvailable() const { return m_codeXAvailable; }

    /// Attaches the per-buffer pass and the statistics display to the run.
    void SetPipeline(RunPipeline* pipeline);
    /// How messages are shown (a modal message box by default); tests replace it.
    void SetMessageHandler(std::function<void(const QString&)> handler) {
        m_showMessage = std::move(handler);
    }

    /// Toolbar click by button key.
    void OnToolbarKey(const QString& key);
    /// The View command of a histogram window.
    void ToggleHistogramView(HistogramKind kind);

    /// The statistics value label of a row, as the user sees it.
    QLabel* ValueLabel(StatRow row) const { return m_valueLabels[static_cast<int>(row)]; }
    QLabel* CaptionLabel(int row) const { return m_captionLabels[row]; }
    QLabel* UnitLabel(int row) const { return m_unitLabels[row]; }
    QLabel* StatusPanel(int panel) const { return m_panels[panel - 1]; }
    QAction* Action(UiCommand command) const { return m_actions[static_cast<int>(command)]; }
    QLineEdit* ResultBox() const { return m_result; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenus();
    void BuildToolbar();
    QWidget* BuildStatisticsPanel();
    void BuildStatusBar();
    void BindModel();
    void ShowProperties();
    void ShowAbout();
    void ShowHelpContents();
    void SyncLabelsToModel();
    void CreateCodeGenerator();

    AcqData& m_data;
    SettingsStore& m_store;
    ComponentFactory& m_factory;
    std::unique_ptr<Control> m_sr;
    std::unique_ptr<Control> m_ldd;
    std::unique_ptr<StreamWriter> m_writer;
    std::unique_ptr<PerfCounter> m_counter;

    RunModel m_model;
    RunStatistics m_statistics;
    ChartControl* m_chart = nullptr;
    std::unique_ptr<HistogramWindowSet> m_histogramWindows;
    std::unique_ptr<RunController> m_run;

    std::unique_ptr<Control> m_codeGenerator;
    bool m_codeXAvailable = false;

    std::array<QAction*, kUiCommandCount> m_actions{};
    std::array<QLabel*, kStatRowCount> m_valueLabels{};
    std::array<QLabel*, kStatRowCount> m_captionLabels{};
    std::array<QLabel*, kStatRowCount> m_unitLabels{};
    std::array<QLabel*, 3> m_panels{};
    QLineEdit* m_result = nullptr;
    QTimer* m_labelTimer = nullptr;
    std::function<void(const QString&)> m_showMessage;
};

}  // namespace kestrova
