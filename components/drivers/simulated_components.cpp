/*
 * Registers creators for two simulated controls, which share one read-only driver catalog.
 */
#include "simulated_components.h"

#include "component_factory.h"
#include "config_locator.h"
#include "driver_catalog.h"
#include "kestrova_sr.h"

namespace kestrova {

void RegisterSimulatedComponents(ComponentFactory& factory, const DriverCatalog& catalog) {
    // The lambdas co-own this copy, so the caller's catalog may change or be destroyed after
    // registration.
    auto shared = std::make_shared<const DriverCatalog>(catalog);
    factory.Register(
        QLatin1String(ConfigLocator::kIdentifier),
        [shared]() -> std::unique_ptr<Control> { return std::make_unique<ConfigLocator>(shared); });
    // Passes no time source, so these controls run on the monotonic clock.
    factory.Register(
        QLatin1String(KestrovaSR::kIdentifier),
        [shared]() -> std::unique_ptr<Control> { return std::make_unique<KestrovaSR>(shared); });
}

}  // namespace kestrova
