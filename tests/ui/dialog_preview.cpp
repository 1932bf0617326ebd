// Opens one of the windows around the properties dialog over a real main window, for a
// look by eye: `dialog_preview properties <page 0-4> [disabled]`, `about`, `help`.
// A stand-in code-generation component is registered, so that the "Code Generation"
// page shows; it only accepts the calls the main window makes.
#include "about_box.h"
#include "acq_data.h"
#include "chart_control.h"
#include "component_factory.h"
#include "driver_catalog.h"
#include "kestrova_ldd.h"
#include "kestrova_sr.h"
#include "main_window.h"
#include "perf_counter.h"
#include "properties_dialog.h"
#include "run.h"
#include "run_rig.h"
#include "settings_store.h"
#include "simulated_components.h"
#include "stream_writer.h"

#include <QApplication>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

using namespace kestrova;

namespace {

// Answers EnableDragDropCodeX with three arguments by an empty Variant; other named calls go to
// the base class, and access by member number raises member-not-found.
class StandInCodeX : public Control {
public:
    void put(int member, const Variant&) override { RaiseMemberNotFound(member); }
    Variant get(int member) override { RaiseMemberNotFound(member); }
    Variant invoke(int member, std::span<Variant>) override { RaiseMemberNotFound(member); }
    Variant invokeByName(const QString& name, std::span<Variant> args) override {
        if (name == QLatin1String("EnableDragDropCodeX") && args.size() == 3) {
            return Variant();
        }
        return Control::invokeByName(name, args);
    }
};

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments().mid(1);
    // Without arguments the properties dialog is previewed.
    const QString what = args.value(0, QStringLiteral("properties"));

    QTemporaryDir dir;
    // The settings live in a temporary folder, so the preview leaves the user's own file alone.
    // The folder is declared first and thus outlives the store.
    SettingsStore store(dir.filePath(QStringLiteral("settings.ini")));
    AppSettings s;
    LoadSettings(s, store);
    s.FileName = QStringLiteral("/home/user/measurements/vantor.dat");
    s.BufferOverhead = 2.5f;
    // The word is looked for at any position, not just after the page number.
    if (args.contains(QStringLiteral("disabled"))) {
        s.DisableDataAcquisition = 1;
        s.DisableBufferProcessing = 1;
        s.DisableDataDisplay = 1;
        s.DisableDiskStream = 1;
    }
    ComponentFactory factory;
    // Both registrations come before ShowAndLoad, so the components can already be created when
    // the window loads.
    kestrova::testing::RegisterSimulatedFactory(factory);
    factory.Register(QStringLiteral("KestrovaCodeX.CodeX"),
                     []() -> std::unique_ptr<Control> { return std::make_unique<StandInCodeX>(); });
    ChartControl chart;
    Run run(kestrova::testing::SimulatedRunParts(s, chart));
    MainWindow window(run, chart, store, factory);
    window.ShowAndLoad();

    // Fires once the event loop at the end of main runs. The captured locals stay valid, because
    // main does not return before that loop ends.
    QTimer::singleShot(200, &window, [&] {
        if (what == QLatin1String("about")) {
            AboutBox box(&window);
            box.exec();
        } else if (what == QLatin1String("help")) {
            window.ShowHelpContents();
        } else {
            // A missing or non-numeric page becomes 0, the first page.
            const int page = args.value(1).toInt();
            // Queued before ShowProperties, because that call blocks while the modal dialog is
            // open; the dialog's own event loop then fires this timer and switches the page. The
            // page is captured by value, so the callback does not depend on this block's local
            // variable.
            QTimer::singleShot(100, [page] {
                // The cast gives null when no properties dialog is active, and the page switch is
                // skipped.
                if (auto* dialog =
                        qobject_cast<PropertiesDialog*>(QApplication::activeModalWidget())) {
                    dialog->Pages()->setCurrentIndex(page);
                }
            });
            window.ShowProperties();
        }
    });
    return QApplication::exec();
}
