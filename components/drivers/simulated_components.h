#pragma once

namespace kestrova {

class ComponentFactory;
class DriverCatalog;

/// Registers the simulated components that are created by identifier: the configuration
/// locator ("Kestrova.ConfigLocator") and a further service request ("KestrovaSR.SR"). Each
/// component gets a shared copy of `catalog` taken now, so the catalog passed in need not outlive
/// the factory.
void RegisterSimulatedComponents(ComponentFactory& factory, const DriverCatalog& catalog);

}  // namespace kestrova
