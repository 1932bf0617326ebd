/*
 * Stores a driver name and a device number, and answers each mode selector by looking that pair up
 * in the shared catalog at the time of the read. Nothing is cached or validated on writing, so the
 * two properties may be set in either order and an unknown pair shows up only as -1.
 */
#include "kestrova_ldd.h"

#include "app_error.h"
#include "dispids.h"

namespace kestrova {

namespace {

namespace ldd = dispid::ldd;

constexpr std::int32_t kNotSupported = -1;

}  // namespace

KestrovaLDD::KestrovaLDD(std::shared_ptr<const DriverCatalog> catalog)
    : m_catalog(std::move(catalog)) {
    if (!m_catalog) {
        throw AppError(QStringLiteral("The device descriptor needs a driver catalog"));
    }
}

void KestrovaLDD::put(int member, const Variant& value) {
    switch (member) {
        case ldd::kDriverName:
            m_driverName = value.ToText();
            return;
        case ldd::kDeviceNumber:
            // The conversion is checked: 40000 does not fit 16 bits, so it raises and the previous
            // number stays.
            m_deviceNumber = value.ToInt16();
            return;
        case ldd::kMode2Selector1:
        case ldd::kMode2Selector2:
        case ldd::kMode2Selector3:
        case ldd::kMode2Selector4:
        case ldd::kMode3Selector1:
        case ldd::kMode3Selector2:
        case ldd::kMode3Selector3:
        case ldd::kMode3Selector4:
        case ldd::kMode3Selector5:
            // Separates a known selector that cannot be written from a number that is no member at
            // all.
            throw AppError(QStringLiteral("Property %1 is read-only").arg(member));
        default:
            RaiseMemberNotFound(member);
    }
}

Variant KestrovaLDD::get(int member) {
    bool mode2 = false;
    switch (member) {
        case ldd::kDriverName:
            return Variant(m_driverName);
        case ldd::kDeviceNumber:
            return Variant(m_deviceNumber);
        case ldd::kMode2Selector1:
        case ldd::kMode2Selector2:
        case ldd::kMode2Selector3:
        case ldd::kMode2Selector4:
            mode2 = true;
            break;
        case ldd::kMode3Selector1:
        case ldd::kMode3Selector2:
        case ldd::kMode3Selector3:
        case ldd::kMode3Selector4:
        case ldd::kMode3Selector5:
            break;
        default:
            RaiseMemberNotFound(member);
    }
    // An empty name finds no driver, so a released descriptor reads -1 as well.
    const DriverCatalog::Device* device = m_catalog->FindDevice(m_driverName, m_deviceNumber);
    // The null test comes first, so an unknown device never reaches the mode flags. For "ZB7702"
    // device 0, a mode 2 selector reads -1 and a mode 3 selector 100000.
    const bool supported =
        device != nullptr && (mode2 ? device->supportsMode2 : device->supportsMode3);
    return Variant(supported ? device->maxSamplingRate : kNotSupported);
}

Variant KestrovaLDD::invoke(int member, std::span<Variant>) {
    RaiseMemberNotFound(member);
}

}  // namespace kestrova
