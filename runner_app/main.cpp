// The headless runner: the same run as the window program, on the same simulated driver
// family, chart control and settings store, driven from the command line. The chart
// draws into an offscreen surface, so no display server is needed and its cost is real.
#include "chart_control.h"
#include "driver_catalog.h"
#include "run.h"
#include "runner_command.h"
#include "settings_store.h"
#include "signal_stop.h"

#include <QApplication>
#include <QTextStream>

#include <unistd.h>

#include <cstdio>
#include <memory>

namespace {

// The runner's standard error carries one line of reason and the progress line: the
// toolkit's own notes (about the environment, fonts, the platform) stay out of it.
void QuietMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        std::fprintf(stderr, "kestrova-run: %s\n", qPrintable(message));
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    // Without a platform named by the caller, draw offscreen: no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    qInstallMessageHandler(QuietMessages);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Kestrova"));
    QApplication::setApplicationName(QStringLiteral("Kestrova Application Simulator"));
    QApplication::setApplicationVersion(QStringLiteral(KESTROVA_VERSION));

    using namespace kestrova;
    auto catalog = std::make_shared<const DriverCatalog>();
    // The display stage draws through the chart exactly as in the window; on the
    // offscreen platform the shown chart paints into an image.
    ChartControl chart;
    chart.resize(800, 400);
    chart.show();

    SettingsStore store;
    QTextStream out(stdout);
    QTextStream err(stderr);
    const runner::RunMaker makeRun = [&](const AppSettings& settings) {
        return std::make_unique<Run>(SimulatedDriverParts(settings, catalog, chart));
    };
    runner::RunnerCommand command(store, makeRun, out, err, ::isatty(STDERR_FILENO) == 1);
    runner::SignalStop signalStop([&command] { command.Interrupt(); });
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    return command.Execute(arguments);
}
