#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace kestrova {

/// The installed simulated acquisition drivers and their devices: what the service-request
/// and logical-device controls and the configuration locator answer from. A plain value,
/// made by the program at start-up and handed (shared, read-only) to the controls; it is
/// never changed afterwards, so any thread may read it. Rates in samples per second.
///
/// Built in: driver "ZB7710" with devices 0 and 1 (1,000,000 samples/s, request modes 2
/// and 3) and the slower driver "ZB7702" with devices 0 to 3 (100,000 samples/s, request
/// mode 3 only), so that both request modes get exercised. Every device has a 16-bit ADC
/// and a range of ±10 V.
///
/// More drivers and devices may be listed per user in `$XDG_CONFIG_HOME/Kestrova/drivers.ini`
/// (default `~/.config/Kestrova/drivers.ini`), an INI-style text file read line by line:
///
///     # Comments start with '#' or ';', also after an entry.
///     [ZB7720]                  ; a driver: letters, digits, '_', '-', '.', at most 32
///     Device0 = 500000          ; device 0, at most 500,000 samples/s, modes 2 and 3
///     Device3 = 250000 mode3    ; device 3, request mode 3 only
///
/// A device line is `Device<number> = <maximum rate> [mode2] [mode3]`: the number is
/// 0..32767, the rate a whole number 1..1,000,000,000 (the timebase counts nanoseconds),
/// the optional mode words restrict the request modes the device accepts. A section
/// naming a built-in or earlier driver adds devices to it. Lines that do not fit (a line
/// outside a section, a bad driver name and every line of its section, a bad key or value,
/// a device already listed) are skipped and noted in SkippedEntries(); the file can never
/// make the program fail. A driver is listed only with at least one device.
class DriverCatalog {
public:
    struct Device {
        std::int32_t number = 0;
        std::int32_t maxSamplingRate = 0;  ///< samples per second
        bool supportsMode2 = true;
        bool supportsMode3 = true;
        int adcBits = 16;
        double rangeVolts = 10.0;  ///< full scale is ±rangeVolts

        /// The locator's key: six characters of prefix, then the number ("Device12").
        QString Key() const;
    };

    struct Driver {
        QString name;
        std::vector<Device> devices;
    };

    /// Built-in drivers plus the per-user file, when there is one.
    DriverCatalog();

    /// Only the built-in drivers.
    static DriverCatalog BuiltIn();

    /// Where the per-user file is looked for.
    static QString UserFilePath();

    /// Adds the drivers and devices listed in the file; a missing or unreadable file adds
    /// nothing. Returns the number of devices added.
    int LoadFile(const QString& path);

    /// Drivers in order: built-in first, then in the order the file names them.
    const std::vector<Driver>& Drivers() const { return m_drivers; }
    const Driver* FindDriver(const QString& name) const;
    const Device* FindDevice(const QString& driverName, std::int32_t number) const;

    /// One line per entry of a file that was skipped: "<file>:<line>: <why>".
    const QStringList& SkippedEntries() const { return m_skipped; }

    static constexpr char kDevicePrefix[] = "Device";

private:
    struct EmptyTag {};
    explicit DriverCatalog(EmptyTag) {}

    void AddBuiltIns();
    Driver& DriverNamed(const QString& name);

    std::vector<Driver> m_drivers;
    QStringList m_skipped;
};

}  // namespace kestrova
