#pragma once

#include <QIcon>

namespace kestrova {

/// The program's own icon (a green trace over a chart grid and a level bar), kept in the
/// program's resources; the same picture is installed for the desktop.
QIcon ProgramIcon();

}  // namespace kestrova
