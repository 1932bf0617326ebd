#pragma once

// The one way tests and benchmarks build and show the main window: a WindowRig on a run
// of the real writer, counter and chart, as the program builds it, with what a test
// varies in WindowOptions.
#include "acq_data.h"
#include "buffer_pipeline.h"
#include "chart_control.h"
#include "component_factory.h"
#include "main_window.h"
#include "run.h"
#include "run_controller.h"
#include "run_model.h"
#include "run_statistics.h"
#include "settings_store.h"
#include "stat_rows.h"
#include "test_settings.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace kestrova::testing {

/// What a WindowRig varies; each field defaults to the common case.
struct WindowOptions {
    /// The run's settings; a relative data file name is taken in `folder`.
    TestSettings settings{.writeThrough = false};
    /// The folder of the data file (and of a relative settings file); empty: a temporary
    /// folder of the rig's own.
    QString folder{};
    /// The settings file, relative to `folder`; empty: the one in the configuration
    /// folder of the user (a test's own, under CTest).
    QString settingsFile{};
    /// The driver is a pair of silent controls instead of the simulated driver family.
    bool silentDriver = false;
    /// The simulated components created by identifier are installed, as the program does.
    bool simulatedComponents = true;
    /// The code-generation component is installed too.
    bool codeGenerator = false;
    /// Messages are shown in a box, as the program shows them, instead of kept in
    /// `messages`.
    bool messageBoxes = false;
};

/// A shown, loaded main window on a run of the real writer, counter and chart, and the
/// simulated or a silent driver. The run is stopped before the window goes.
class WindowRig {
    std::unique_ptr<QTemporaryDir> m_ownFolder;

public:
    explicit WindowRig(WindowOptions options = {});
    ~WindowRig();
    WindowRig(const WindowRig&) = delete;
    WindowRig& operator=(const WindowRig&) = delete;

    /// A run on the simulated loop of about `ms` milliseconds; returns once stopped.
    void SimulatedRun(int ms);
    /// The text of status panel `panel`.
    QString Panel(StatusPanel panel) const;
    /// The text of the value label of `row`.
    QString Value(StatRow row) const;

    QString folder;  ///< where the data file is
    std::unique_ptr<SettingsStore> store;
    ComponentFactory factory;
    ChartControl chart;
    Run run;
    AcqData& data = run.Data();
    RunStatistics& stats = run.Statistics();
    RunModel& model = run.Model();
    RunController& controller = run.Controller();
    BufferPipeline& pipeline = run.Pipeline();
    std::unique_ptr<MainWindow> window;
    QStringList messages;
};

}  // namespace kestrova::testing
