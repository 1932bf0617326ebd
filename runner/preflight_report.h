#pragma once

#include "preflight.h"

#include <QList>
#include <QString>

namespace kestrova::runner {

/// The runner's report of a preflight: one line per check ("ok" or "warning", its name,
/// the value read), a line with the fix under each warning, and the count of checks and
/// warnings.
QString PreflightText(const QList<PreflightCheck>& checks);

}  // namespace kestrova::runner
