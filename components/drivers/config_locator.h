#pragma once

#include "control.h"
#include "driver_catalog.h"
#include "driver_locator.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace kestrova {

/// The driver configuration locator, created by the identifier "Kestrova.ConfigLocator":
/// it tells which simulated drivers are installed and which device keys each has, from
/// the driver catalog. Created per use by its user, used on one thread.
///
/// Late-bound members, by name (a Variant holds no objects, so a collection travels as
/// its elements' `Key` texts, one per line, in catalog order):
/// - invokeByName("DriverGroupInfo", {path}) -> text: driver keys ("ZB7710\nZB7702");
/// - invokeByName("DriverInfo", {path, driver name}) -> text: that driver's device keys
///   ("Device0\nDevice1"). An unknown driver raises an error.
/// The only configuration path is "Tessmoor\Kestrova" (letter case ignored); another
/// raises an error. The enumerations with their elements are reached through the
/// DriverLocator side of the component.
class ConfigLocator : public Control, public DriverLocator {
public:
    explicit ConfigLocator(std::shared_ptr<const DriverCatalog> catalog);

    static constexpr char kIdentifier[] = "Kestrova.ConfigLocator";
    static constexpr char kConfigurationPath[] = "Tessmoor\\Kestrova";

    /// The same answers as the late-bound members, as lists.
    QStringList DriverKeys(const QString& path) const;
    QStringList DeviceKeys(const QString& path, const QString& driverName) const;

    std::vector<DriverElement> DriverGroupInfo(const QString& path) override;
    QStringList DriverInfo(const QString& path, const QString& driverName) override;

    void put(int member, const Variant& value) override;
    Variant get(int member) override;
    Variant invoke(int member, std::span<Variant> args) override;
    Variant invokeByName(const QString& name, std::span<Variant> args) override;

private:
    void CheckPath(const QString& path) const;

    const std::shared_ptr<const DriverCatalog> m_catalog;
};

}  // namespace kestrova
