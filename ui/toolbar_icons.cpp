/*
 * Paints each toolbar picture in code on a transparent 32 by 32 pixmap, so no image files are
 * loaded. The key selects the shape, and the same drawing runs twice, in colour for the normal
 * state and in grey for the disabled one. A key that matches no branch leaves the pixmap fully
 * transparent, so its button shows a blank icon.
 */
#include "toolbar_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace kestrova {

namespace {

constexpr int kSize = 32;

// Bars stand on y = 28, since y grows downwards: height 22 gives a top at 28 - 22 = 6. The painter
// keeps the grey baseline pen and the solid brush afterwards, so callers that draw more must set
// both again.
void DrawBars(QPainter& p, const QColor& color) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    const int heights[] = {6, 14, 22, 12, 5};
    for (int i = 0; i < 5; ++i) {
        p.drawRect(4 + i * 5, 28 - heights[i], 4, heights[i]);
    }
    p.setPen(QPen(QColor(200, 200, 200), 1.5));
    p.drawLine(3, 28, 29, 28);
}

QPixmap Draw(const QString& key, bool disabled) {
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const auto tone = [disabled](const QColor& color) {
        return disabled ? QColor(110, 110, 110) : color;
    };

    if (key == QLatin1String("Start")) {
        QPainterPath triangle;
        triangle.moveTo(9, 5);
        triangle.lineTo(27, 16);
        triangle.lineTo(9, 27);
        triangle.closeSubpath();
        p.fillPath(triangle, tone(QColor(40, 200, 60)));
    } else if (key == QLatin1String("Stop")) {
        p.setPen(Qt::NoPen);
        p.setBrush(tone(QColor(220, 50, 40)));
        p.drawRoundedRect(7, 7, 18, 18, 2, 2);
    } else if (key == QLatin1String("Properties")) {
        // Three sliders: the settings of a run.
        p.setPen(QPen(tone(QColor(190, 190, 190)), 2));
        // Rows lie at y = 8, 16 and 24; the knobs below use the same formula to sit on their
        // lines.
        for (int i = 0; i < 3; ++i) {
            p.drawLine(5, 8 + i * 8, 27, 8 + i * 8);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(tone(QColor(70, 150, 230)));
        const int knobs[] = {10, 21, 15};
        for (int i = 0; i < 3; ++i) {
            p.drawEllipse(QPointF(knobs[i], 8 + i * 8), 3.5, 3.5);
        }
    } else if (key == QLatin1String("BufInterval")) {
        DrawBars(p, tone(QColor(40, 200, 60)));
    } else if (key == QLatin1String("DiskWrite")) {
        DrawBars(p, tone(QColor(230, 170, 40)));
        p.setPen(QPen(tone(QColor(230, 170, 40)), 1.5));
        // Without this, the brush left by DrawBars would fill the ellipse.
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(24, 8), 5, 3);  // a small disk platter
    } else if (key == QLatin1String("TotalTime")) {
        DrawBars(p, tone(QColor(80, 170, 240)));
        p.setPen(QPen(tone(QColor(230, 230, 230)), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(24, 8), 5, 5);  // a clock face
        // The hands share the centre (24, 8): one points up, one right, as at three o'clock.
        p.drawLine(QPointF(24, 8), QPointF(24, 5));
        p.drawLine(QPointF(24, 8), QPointF(26.5, 8));
    }
    return pixmap;
}

}  // namespace

QIcon ToolbarIcon(const QString& key) {
    QIcon icon;
    icon.addPixmap(Draw(key, false), QIcon::Normal);
    icon.addPixmap(Draw(key, true), QIcon::Disabled);
    return icon;
}

}  // namespace kestrova
