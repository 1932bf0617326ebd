// The entry procedure: load the settings, then show the main window, whose load
// sequence runs as it appears. The program ends through the main window's close.
#include "acq_data.h"
#include "buffer_pipeline.h"
#include "chart_control.h"
#include "component_factory.h"
#include "driver_catalog.h"
#include "kestrova_ldd.h"
#include "kestrova_sr.h"
#include "main_window.h"
#include "perf_counter.h"
#include "pipeline_components.h"
#include "settings_store.h"
#include "simulated_components.h"
#include "stream_writer.h"

#include <QApplication>

#include <memory>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Kestrova"));
    QApplication::setApplicationName(QStringLiteral("Kestrova Application Simulator"));
    QApplication::setApplicationVersion(QStringLiteral(KESTROVA_VERSION));
    // The close sequence ends the program itself, after its own steps.
    QApplication::setQuitOnLastWindowClosed(false);

    using namespace kestrova;
    SettingsStore store;
    AcqData data;
    LoadSettings(data.Settings, store);

    auto catalog = std::make_shared<const DriverCatalog>();
    ComponentFactory factory;
    RegisterSimulatedComponents(factory, *catalog);

    MainWindow window(MainWindowParts{data, store, factory, std::make_unique<KestrovaSR>(catalog),
                                      std::make_unique<KestrovaLDD>(catalog),
                                      std::make_unique<StreamWriter>(),
                                      std::make_unique<PerfCounter>()});
    BufferPipeline pipeline(PipelineComponents{data, window.Statistics(), window.Model(),
                                               window.Sr(), window.Chart(), window.Writer(),
                                               window.Counter(), window.Run()});
    window.SetPipeline(&pipeline);
    window.ShowAndLoad();
    const int status = QApplication::exec();
    window.SetPipeline(nullptr);
    return status;
}
