// Precompiled for the Qt Test executables. Qt Test's main() depends on which Qt modules
// the test links (QT_GUI_LIB, QT_WIDGETS_LIB), so this header is compiled once per kind
// (QtCore, QtGui, QtWidgets); see kestrova_targets.cmake.
#pragma once

#include "qt_core.h"

#include <QTemporaryDir>
#include <QTest>

#ifdef QT_WIDGETS_LIB
#include "qt_widgets.h"
#endif
