/*
 * Maps identifiers to creator functions and reports a missing creator, a std::exception from one,
 * or a null result as an AppError naming the identifier.
 */
#include "component_factory.h"

#include "app_error.h"

namespace kestrova {

void ComponentFactory::Register(const QString& identifier, Creator creator) {
    m_creators.insert(identifier, std::move(creator));
}

std::unique_ptr<Control> ComponentFactory::Create(const QString& identifier) const {
    const auto found = m_creators.constFind(identifier);
    // An empty std::function counts as not installed; calling it would throw
    // std::bad_function_call instead.
    if (found == m_creators.constEnd() || !*found) {
        throw AppError(
            QStringLiteral("Cannot create component \"%1\": it is not installed").arg(identifier));
    }
    std::unique_ptr<Control> component;
    try {
        // Only a std::exception is translated below; anything else thrown passes through
        // unchanged.
        component = (*found)();
    } catch (const std::exception& error) {
        throw AppError(QStringLiteral("Cannot create component \"%1\": %2")
                           .arg(identifier, DescriptionOf(error)));
    }
    if (!component) {
        throw AppError(
            QStringLiteral("Cannot create component \"%1\": it yielded nothing").arg(identifier));
    }
    return component;
}

}  // namespace kestrova
