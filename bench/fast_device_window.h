#pragma once

#include "app_settings.h"
#include "bench_environment.h"
#include "chart_control.h"
#include "component_factory.h"
#include "driver_catalog.h"
#include "main_window.h"
#include "run.h"
#include "run_controller.h"
#include "settings_store.h"
#include "simulated_components.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>

namespace kestrova::bench {

/// The program as a user runs it, on the fast device of UseFastDeviceConfig: the defaults
/// of a fresh settings store, driver "ZB9900" device 0, 1,000 samples per buffer at
/// `rate`, a ring of `ringBuffers` (0 keeps the default), the data file `<stem>.dat` in a
/// fresh folder under BenchDirectory(), the simulated drivers registered as the program
/// registers them (the window's load lists the drivers through the factory, and a driver
/// it cannot list is replaced by the first one it can), and the main window shown and
/// loaded. Check Ready() first: false when drivers.ini could not be written.
class FastDeviceWindow {
public:
    FastDeviceWindow(std::int32_t rate, std::int32_t ringBuffers, const QString& stem)
        : m_ready(UseFastDeviceConfig(m_config)),
          m_data(BenchDirectory() + QStringLiteral("/kestrova-") + stem +
                 QStringLiteral("-XXXXXX")),
          m_store(m_config.filePath(QStringLiteral("settings.ini"))),
          m_run(SimulatedDriverParts(Settings(rate, ringBuffers, stem), m_catalog, m_chart)),
          m_window(m_run, m_chart, m_store, RegisteredFactory()) {
        m_window.ShowAndLoad();
    }
    ~FastDeviceWindow() { m_window.hide(); }
    FastDeviceWindow(const FastDeviceWindow&) = delete;
    FastDeviceWindow& operator=(const FastDeviceWindow&) = delete;

    bool Ready() const { return m_ready; }
    Run& GetRun() { return m_run; }
    MainWindow& Window() { return m_window; }

    /// Starts the run from the event loop once the window is up, as the user would, and
    /// turns the loop until `done(milliseconds since the start)` says so (asked every 5 ms).
    void StartAndWait(const std::function<bool(qint64)>& done) {
        QElapsedTimer wall;
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (done(wall.elapsed())) {
                QCoreApplication::exit(0);
            }
        });
        QTimer::singleShot(0, [&] {
            wall.start();
            m_run.Controller().StartRun();
            watch.start();
        });
        QCoreApplication::exec();
    }

private:
    AppSettings Settings(std::int32_t rate, std::int32_t ringBuffers, const QString& stem) {
        AppSettings settings;
        LoadSettings(settings, m_store);
        settings.Driver = QStringLiteral("ZB9900");
        settings.Device = 0;
        settings.SampleNumber = 1000;
        if (ringBuffers > 0) {
            settings.BufferNumber = ringBuffers;
        }
        settings.SamplingRate = rate;
        settings.FileName = m_data.filePath(stem + QStringLiteral(".dat"));
        return settings;
    }
    ComponentFactory& RegisteredFactory() {
        RegisterSimulatedComponents(m_factory, *m_catalog);
        return m_factory;
    }

    QTemporaryDir m_config;
    bool m_ready = false;
    QTemporaryDir m_data;
    SettingsStore m_store;
    // Made after UseFastDeviceConfig, so that it lists the fast device.
    std::shared_ptr<const DriverCatalog> m_catalog = std::make_shared<const DriverCatalog>();
    ComponentFactory m_factory;
    ChartControl m_chart;
    Run m_run;
    MainWindow m_window;
};

}  // namespace kestrova::bench
