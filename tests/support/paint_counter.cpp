/*
 * Counts paint events through an event filter on the widget, which lets a test show a window and
 * wait for its first paint.
 */
#include "paint_counter.h"

#include <QEvent>
#include <QTest>
#include <QWidget>

namespace kestrova::testing {

PaintCounter::PaintCounter(QWidget* widget) {
    widget->installEventFilter(this);
}

bool PaintCounter::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::Paint) {
        ++paints;
    }
    // False passes the event on, so the widget still paints.
    return false;
}

bool ShowAndWaitForPaint(QWidget& widget, const PaintCounter& counter) {
    widget.show();
    return QTest::qWaitForWindowExposed(&widget) &&
           QTest::qWaitFor([&counter] { return counter.paints > 0; });
}

}  // namespace kestrova::testing
