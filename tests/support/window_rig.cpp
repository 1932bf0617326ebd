/*
 * Builds a main window with its run, settings store and component factory from one set of options,
 * and takes it down again. The constructor settles the folder first, since the data file and a
 * relative settings file are both placed in it. It then fills the factory, creates the window and
 * loads it. SimulatedRun drives a complete run from there.
 */
#include "window_rig.h"

#include "code_x.h"
#include "perf_counter.h"
#include "quiet_control.h"
#include "run_rig.h"
#include "stream_writer.h"

#include <QDir>
#include <QLabel>
#include <QTimer>

namespace kestrova::testing {
namespace {

// Null when the caller names a folder, which the rig then uses without deleting it.
std::unique_ptr<QTemporaryDir> OwnFolder(const WindowOptions& options) {
    return options.folder.isEmpty() ? std::make_unique<QTemporaryDir>() : nullptr;
}

std::unique_ptr<SettingsStore> Store(const QString& folder, const QString& settingsFile) {
    // QDir::filePath returns an absolute settings path unchanged, so such a file may lie outside
    // the folder.
    return settingsFile.isEmpty()
               ? std::make_unique<SettingsStore>()
               : std::make_unique<SettingsStore>(QDir(folder).filePath(settingsFile));
}

RunParts Parts(const WindowOptions& options, const QString& folder, Control& chart) {
    TestSettings settings = options.settings;
    settings.fileName = QDir(folder).filePath(settings.fileName);
    if (!options.silentDriver) {
        return SimulatedRunParts(settings.Build(), chart);
    }
    return RunParts{settings.Build(),
                    std::make_unique<QuietControl>(Variant(std::int32_t{0})),
                    std::make_unique<QuietControl>(Variant(std::int32_t{0})),
                    std::make_unique<StreamWriter>(),
                    std::make_unique<PerfCounter>(),
                    chart};
}

}  // namespace

// Members are initialised in declaration order, which the header must keep: the folder reads
// m_ownFolder, and the run takes the chart.
WindowRig::WindowRig(WindowOptions options)
    : m_ownFolder(OwnFolder(options)),
      folder(m_ownFolder ? m_ownFolder->path() : options.folder),
      store(Store(folder, options.settingsFile)),
      run(Parts(options, folder, chart)) {
    // The load and every start pass the settings through the properties dialog, which
    // lists the drivers through the configuration locator.
    if (options.simulatedComponents) {
        RegisterSimulatedFactory(factory);
    }
    if (options.codeGenerator) {
        RegisterCodeGenerator(factory);
    }
    window = std::make_unique<MainWindow>(run, chart, *store, factory);
    if (!options.messageBoxes) {
        // Set before ShowAndLoad, so that messages from the load are kept too.
        window->SetMessageHandler([this](const QString& text) { messages.append(text); });
    }
    window->ShowAndLoad();
}

WindowRig::~WindowRig() {
    controller.StopRun();
}

void WindowRig::SimulatedRun(int ms) {
    data.Settings.DisableDataAcquisition = 1;
    // Queued before StartRun, which with acquisition disabled returns only once the run has
    // stopped.
    QTimer::singleShot(ms, window.get(), [this] { controller.StopRun(); });
    controller.StartRun();
}

QString WindowRig::Panel(StatusPanel panel) const {
    return window->StatusPanel(panel)->text();
}

QString WindowRig::Value(StatRow row) const {
    return window->ValueLabel(row)->text();
}

}  // namespace kestrova::testing
