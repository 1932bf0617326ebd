#pragma once

#include "control.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>

namespace kestrova {

/// Creates outside components by their identifier ("Kestrova.ConfigLocator",
/// "KestrovaCodeX.CodeX"). Its owner registers what is installed; creation of an unknown
/// identifier, a creator that fails or one that yields nothing raises an AppError that
/// says why. Not a singleton: the owner hands it to whoever creates components.
class ComponentFactory {
public:
    using Creator = std::function<std::unique_ptr<Control>()>;

    /// Registers (or replaces) the creator of an identifier.
    void Register(const QString& identifier, Creator creator);

    /// A new component; raises an AppError when it cannot be created.
    std::unique_ptr<Control> Create(const QString& identifier) const;

private:
    QHash<QString, Creator> m_creators;
};

}  // namespace kestrova
