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

}  // namespace kestrova::testing
