#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace kestrova {

/// What the configuration locator enumerates: the installed drivers, each with the keys
/// of its devices (six characters of prefix, then the device number: "Device12").
/// A late-bound Variant holds no objects, so the caller reaches these collections through
/// this interface on the component the factory created. Every failure raises an AppError.
class DriverLocator {
public:
    /// One driver element: its name and, in order, its device elements' keys.
    struct DriverElement {
        QString Key;
        QStringList DeviceKeys;
    };

    virtual ~DriverLocator() = default;

    /// The installed drivers under the configuration path, in the locator's order.
    virtual std::vector<DriverElement> DriverGroupInfo(const QString& path) = 0;
    /// The device keys of the named driver; an unknown driver raises.
    virtual QStringList DriverInfo(const QString& path, const QString& driverName) = 0;
};

}  // namespace kestrova
