/*
 * Turns a caught exception into text to show, trying the more specific types first and falling
 * back to what().
 */
#include "app_error.h"

namespace kestrova {

QString DescriptionOf(const std::exception& error) {
    if (const auto* appError = dynamic_cast<const AppError*>(&error)) {
        return appError->Description();
    }
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
        return QStringLiteral("Out of memory");
    }
    return QString::fromLocal8Bit(error.what());
}

}  // namespace kestrova
