/*
 * Paints the update screen's pictograms into pixmaps. updateIconPixmap hands paintedPixmap a
 * lambda that scales the painter from the 24-unit grid to the requested size and sets a round
 * 1.8-unit stroke, then one helper draws the chosen shape in grid units. updateIcon wraps that
 * pixmap in a QIcon.
 */
#include "ui/widgets/update_icons.h"

#include "ui/widgets/painted_pixmap.h"

#include <QPainter>
#include <QPainterPath>

namespace Folivra::Ui {

namespace {

// The disc is filled in the colour, then the Clear composition mode makes the stroke erase pixels
// rather than paint them, so the check is cut out of the disc; the pen's black only gives it a
// shape.
void drawCheck(QPainter &p, const QColor &colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QPointF(12, 12), 10, 10);
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.setPen(QPen(Qt::black, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(7.5, 12.3), QPointF(10.6, 15.4), QPointF(16.6, 9.2)}));
}

// A shaft down to bottom with a head 4 units wide on each side, its tip at bottom.
void drawArrowDown(QPainter &p, qreal top, qreal bottom)
{
    p.drawLine(QPointF(12, top), QPointF(12, bottom));
    p.drawPolyline(QPolygonF({QPointF(8, bottom - 4), QPointF(12, bottom), QPointF(16, bottom - 4)}));
}

// A 12 × 19 rounded device with a short mark near its lower edge and the arrow running from 6.5 to
// 15 inside it.
void drawSystemUpdate(QPainter &p)
{
    p.drawRoundedRect(QRectF(6, 2.5, 12, 19), 2, 2);
    p.drawLine(QPointF(10.5, 19), QPointF(13.5, 19));
    drawArrowDown(p, 6.5, 15);
}

// The tray is open at the top: its sides rise from 20 to 15.5, just under the arrow's tip at 15.
void drawDownload(QPainter &p)
{
    drawArrowDown(p, 3.5, 15);
    p.drawPolyline(QPolygonF({QPointF(4, 15.5), QPointF(4, 20), QPointF(20, 20), QPointF(20, 15.5)}));
}

void drawGlobe(QPainter &p)
{
    p.drawEllipse(QPointF(12, 12), 9, 9);
    p.drawEllipse(QPointF(12, 12), 4, 9);
    p.drawLine(QPointF(3, 12), QPointF(21, 12));
    p.drawLine(QPointF(4.5, 7.5), QPointF(19.5, 7.5));
    p.drawLine(QPointF(4.5, 16.5), QPointF(19.5, 16.5));
}

} // namespace

QPixmap updateIconPixmap(UpdateIcon icon, const QColor &colour, int size, qreal devicePixelRatio)
{
    return paintedPixmap(size, devicePixelRatio, [&](QPainter &p) {
        p.setRenderHint(QPainter::Antialiasing);
        // At size 48 the scale is 2, so the 1.8 stroke is drawn 3.6 pixels wide.
        p.scale(size / 24.0, size / 24.0);
        p.setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        switch (icon) {
        case UpdateIcon::CheckCircle:
            drawCheck(p, colour);
            break;
        case UpdateIcon::SystemUpdate:
            drawSystemUpdate(p);
            break;
        case UpdateIcon::Download:
            drawDownload(p);
            break;
        case UpdateIcon::Globe:
            drawGlobe(p);
            break;
        }
    });
}

QIcon updateIcon(UpdateIcon icon, const QColor &colour, int size, qreal devicePixelRatio)
{
    return QIcon(updateIconPixmap(icon, colour, size, devicePixelRatio));
}

} // namespace Folivra::Ui
