#pragma once

#include "control.h"
#include "driver_catalog.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace kestrova {

/// The simulated logical-device descriptor of the acquisition driver family: given a
/// driver name (member 2) and a device number (member 3) it answers descriptor values
/// that tell which request modes the device accepts. Owned by its user, used on one
/// thread (the user-interface thread).
///
/// Members 57, 37, 73, 65 answer for request mode 2, members 59, 39, 75, 67, 79 for mode 3:
/// the device's maximum rate in samples per second when it accepts the mode, else -1.
/// Built in, driver "ZB7710" accepts both modes and "ZB7702" only mode 3. An unknown or
/// released ("") driver, or an unknown device, reads -1 everywhere.
class KestrovaLDD : public Control {
public:
    explicit KestrovaLDD(std::shared_ptr<const DriverCatalog> catalog);

    void put(int member, const Variant& value) override;
    Variant get(int member) override;
    Variant invoke(int member, std::span<Variant> args) override;

private:
    const std::shared_ptr<const DriverCatalog> m_catalog;
    QString m_driverName;
    std::int16_t m_deviceNumber = 0;
};

}  // namespace kestrova
