/*
 * Makes a QIcon on each call from an embedded Qt resource.
 */
#include "program_icon.h"

namespace kestrova {

QIcon ProgramIcon() {
    return QIcon(QStringLiteral(":/kestrova/kestrova-simulator.svg"));
}

}  // namespace kestrova
