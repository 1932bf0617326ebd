// The entry procedure: load the settings, build the run on the simulated driver family,
// then show the main window on the run, whose load sequence runs as it appears. The
// program ends through the main window's close.
#include "chart_control.h"
#include "code_x.h"
#include "component_factory.h"
#include "driver_catalog.h"
#include "main_window.h"
#include "program_options.h"
#include "run.h"
#include "run_controller.h"
#include "settings_store.h"
#include "simulated_components.h"
#include "termination_signals.h"

#include <QApplication>

#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char* argv[]) {
    // The two options of the window program are answered before any window exists (and
    // without a display); every other argument is left to the toolkit, as before.
    for (int i = 1; i < argc; ++i) {
        const bool help = std::strcmp(argv[i], "--help") == 0;
        if (help || std::strcmp(argv[i], "--version") == 0) {
            const QString text =
                help ? kestrova::SimulatorHelpText() : kestrova::VersionText("kestrova-simulator");
            std::fputs(text.toLocal8Bit().constData(), stdout);
            return 0;
        }
    }
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Kestrova"));
    QApplication::setApplicationName(QStringLiteral("Kestrova Application Simulator"));
    QApplication::setApplicationVersion(QStringLiteral(KESTROVA_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("kestrova-simulator"));
    // The close sequence ends the program itself, after its own steps.
    QApplication::setQuitOnLastWindowClosed(false);

    using namespace kestrova;
    // Caught before the settings are read: a signal that arrives during the load is acted
    // on once the load sequence is done, so that a half-loaded record is never saved.
    TerminationSignals termination;
    SettingsStore store;
    AppSettings settings;
    LoadSettings(settings, store);

    auto catalog = std::make_shared<const DriverCatalog>();
    ComponentFactory factory;
    RegisterSimulatedComponents(factory, *catalog);
    RegisterCodeGenerator(factory);

    // The chart comes first: the run draws on it, the window only places it.
    ChartControl chart;
    Run run(SimulatedDriverParts(std::move(settings), catalog, chart));
    MainWindow window(run, chart, store, factory);
    window.ShowAndLoad();
    CloseOnTerminationSignals(window, run.Controller(), termination);
    return QApplication::exec();
}
