#include "paint_counter.h"

#include <QEvent>
#include <QWidget>

namespace kestrova::testing {

PaintCounter::PaintCounter(QWidget* widget) {
    widget->installEventFilter(this);
}

bool PaintCounter::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::Paint) {
        ++paints;
    }
    return false;
}

}  // namespace kestrova::testing
