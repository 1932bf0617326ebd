#pragma once

#include "acq_data.h"
#include "chart_control.h"
#include "component_factory.h"
#include "main_window.h"
#include "run.h"
#include "run_controller.h"
#include "run_rig.h"
#include "settings_store.h"

#include <QDir>
#include <QLabel>
#include <QStringList>

#include <memory>

namespace kestrova::testing {

/// A main window on a run of the real simulated driver family, writer, counter and
/// chart, built as the program builds it, with the fresh store's settings (write-through
/// off), the data file in `folder` and the settings in `settingsFile` (the test's own
/// configuration folder when empty). Messages are kept instead of shown.
struct RealWindow {
    explicit RealWindow(const QString& folder, const QString& settingsFile = QString())
        : store(settingsFile.isEmpty() ? std::make_unique<SettingsStore>()
                                       : std::make_unique<SettingsStore>(settingsFile)),
          run(SimulatedRunParts(
              TestSettings{.fileName = QDir(folder).filePath(QStringLiteral("vantor.dat")),
                           .writeThrough = false}
                  .Build(),
              chart)),
          window(std::make_unique<MainWindow>(run, chart, *store, factory)) {
        RegisterSimulatedFactory(factory);
        window->SetMessageHandler([this](const QString& text) { messages.append(text); });
        window->ShowAndLoad();
    }
    ~RealWindow() { run.Controller().StopRun(); }
    RealWindow(const RealWindow&) = delete;
    RealWindow& operator=(const RealWindow&) = delete;

    RunController& Run() { return run.Controller(); }
    RunStatistics& Stats() { return run.Statistics(); }
    QString Panel(int panel) const { return window->StatusPanel(panel)->text(); }

    std::unique_ptr<SettingsStore> store;
    ComponentFactory factory;
    ChartControl chart;
    kestrova::Run run;
    AcqData& data = run.Data();
    std::unique_ptr<MainWindow> window;
    QStringList messages;
};

}  // namespace kestrova::testing
