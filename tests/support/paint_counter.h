#pragma once

#include <QObject>

class QEvent;
class QWidget;

namespace kestrova::testing {

/// Counts the paint events a widget receives from the moment it is made.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget);

    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

/// Shows `widget` and waits until it is on screen and `counter` has seen its first paint;
/// false when either does not happen within the usual wait of a test.
[[nodiscard]] bool ShowAndWaitForPaint(QWidget& widget, const PaintCounter& counter);

}  // namespace kestrova::testing
