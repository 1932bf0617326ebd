// Precompiled for the widget libraries and programs: the QtCore set and the widgets their
// sources include most.
#pragma once

#include "qt_core.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
