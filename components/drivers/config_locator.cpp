/*
 * Answers which drivers and devices exist by walking the shared catalog in its own order.
 * DriverKeys() and DeviceKeys() do the lookups; DriverInfo() forwards to DeviceKeys(), and the
 * late-bound invokeByName() joins their lists with newlines, while DriverGroupInfo() builds its
 * elements itself. The configuration path is checked before the catalog is read, and a wrong path
 * raises an AppError.
 */
#include "config_locator.h"

#include "app_error.h"

namespace kestrova {

namespace {

void CheckArgumentCount(const QString& name, std::span<Variant> args, std::size_t expected) {
    if (args.size() != expected) {
        throw AppError(QStringLiteral("Wrong number of arguments: %1 takes %2, got %3")
                           .arg(name)
                           .arg(expected)
                           .arg(args.size()));
    }
}

}  // namespace

ConfigLocator::ConfigLocator(std::shared_ptr<const DriverCatalog> catalog)
    : m_catalog(std::move(catalog)) {
    // Refusing a null catalog here lets the lookups dereference m_catalog without a check.
    if (!m_catalog) {
        throw AppError(QStringLiteral("The configuration locator needs a driver catalog"));
    }
}

void ConfigLocator::CheckPath(const QString& path) const {
    if (path.compare(QLatin1String(kConfigurationPath), Qt::CaseInsensitive) != 0) {
        throw AppError(QStringLiteral("Configuration path \"%1\" not found").arg(path));
    }
}

QStringList ConfigLocator::DriverKeys(const QString& path) const {
    CheckPath(path);
    QStringList keys;
    for (const DriverCatalog::Driver& driver : m_catalog->Drivers()) {
        keys.append(driver.name);
    }
    return keys;
}

QStringList ConfigLocator::DeviceKeys(const QString& path, const QString& driverName) const {
    CheckPath(path);
    // FindDriver() compares names exactly, so "zb7710" raises even though the path ignores letter
    // case.
    const DriverCatalog::Driver* driver = m_catalog->FindDriver(driverName);
    if (driver == nullptr) {
        throw AppError(QStringLiteral("Driver %1 is not installed").arg(driverName));
    }
    QStringList keys;
    for (const DriverCatalog::Device& device : driver->devices) {
        keys.append(device.Key());
    }
    return keys;
}

std::vector<DriverLocator::DriverElement> ConfigLocator::DriverGroupInfo(const QString& path) {
    CheckPath(path);
    std::vector<DriverElement> drivers;
    for (const DriverCatalog::Driver& driver : m_catalog->Drivers()) {
        DriverElement element{driver.name, {}};
        for (const DriverCatalog::Device& device : driver.devices) {
            element.DeviceKeys.append(device.Key());
        }
        drivers.push_back(std::move(element));
    }
    return drivers;
}

QStringList ConfigLocator::DriverInfo(const QString& path, const QString& driverName) {
    return DeviceKeys(path, driverName);
}

// No member has a number here: put(), get() and invoke() raise for any value, and late-bound
// answers come through invokeByName().
void ConfigLocator::put(int member, const Variant&) {
    RaiseMemberNotFound(member);
}

Variant ConfigLocator::get(int member) {
    RaiseMemberNotFound(member);
}

Variant ConfigLocator::invoke(int member, std::span<Variant>) {
    RaiseMemberNotFound(member);
}

Variant ConfigLocator::invokeByName(const QString& name, std::span<Variant> args) {
    if (name.compare(QStringLiteral("DriverGroupInfo"), Qt::CaseInsensitive) == 0) {
        // The count is checked first because args[0] on an empty span would be undefined
        // behaviour.
        CheckArgumentCount(name, args, 1);
        return Variant(DriverKeys(args[0].ToText()).join(QLatin1Char('\n')));
    }
    if (name.compare(QStringLiteral("DriverInfo"), Qt::CaseInsensitive) == 0) {
        CheckArgumentCount(name, args, 2);
        return Variant(DeviceKeys(args[0].ToText(), args[1].ToText()).join(QLatin1Char('\n')));
    }
    // Names not handled above are left to the base class.
    return Control::invokeByName(name, args);
}

}  // namespace kestrova
