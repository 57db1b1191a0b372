/*
 * Draws each pictogram as strokes on a fixed 24×24 grid. drawLineIcon maps that grid onto the
 * target rectangle by translating and scaling, sets a round-capped pen 2 units wide, and
 * dispatches on the icon. save and restore hand the caller's painter back as it was.
 * lineIconPixmap renders the same drawing through paintedPixmap.
 */
#include "ui/widgets/line_icons.h"

#include "ui/widgets/painted_pixmap.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace Folivra::Ui {

namespace {

constexpr qreal kGrid = 24.0;
// The stroke is in grid units, so it scales with the target: at 48 px it is 4 px wide.
constexpr qreal kStroke = 2.0;

void drawNotes(QPainter &p)
{
    p.drawLine(QPointF(4, 7), QPointF(20, 7));
    p.drawLine(QPointF(4, 12), QPointF(20, 12));
    p.drawLine(QPointF(4, 17), QPointF(14, 17));
}

void drawHistory(QPainter &p)
{
    // An open circle whose gap carries the arrow head, then the clock hands.
    const QRectF dial(4, 4, 16, 16);
    // Qt angles are in sixteenths of a degree. Starting at 200° and sweeping 310° clockwise ends
    // at 250°, which leaves a 50° gap for the arrow.
    p.drawArc(dial, 200 * 16, -310 * 16);
    const qreal a = qDegreesToRadians(200.0);
    // The tip is the arc's start on the 8-unit radius around (12, 12), with y subtracted because
    // screen y grows downward: roughly (4.5, 14.7).
    const QPointF tip(12 + 8 * std::cos(a), 12 - 8 * std::sin(a));
    p.drawLine(tip, tip + QPointF(-2.6, -2.2));
    p.drawLine(tip, tip + QPointF(2.8, -1.2));
    p.drawLine(QPointF(12, 8), QPointF(12, 12.5));
    p.drawLine(QPointF(12, 12.5), QPointF(15, 14.5));
}

QPainterPath personPath()
{
    QPainterPath path;
    path.addEllipse(QPointF(12, 8), 4, 4);
    QPainterPath body;
    body.moveTo(4, 20);
    body.cubicTo(4, 15.5, 8, 14, 12, 14);
    body.cubicTo(16, 14, 20, 15.5, 20, 20);
    body.closeSubpath();
    // One path serves both variants, so the filled Person and the stroked PersonOutline have the
    // same shape.
    return path.united(body);
}

void drawDocument(QPainter &p)
{
    QPainterPath page;
    page.moveTo(6, 3);
    page.lineTo(14, 3);
    page.lineTo(19, 8);
    page.lineTo(19, 21);
    page.lineTo(6, 21);
    page.closeSubpath();
    p.drawPath(page);
    // The polyline from the cut corner down and across draws the folded corner.
    p.drawPolyline(QPolygonF({QPointF(14, 3), QPointF(14, 8), QPointF(19, 8)}));
    p.drawLine(QPointF(9, 13), QPointF(16, 13));
    p.drawLine(QPointF(9, 17), QPointF(16, 17));
}

} // namespace

void drawLineIcon(QPainter &painter, LineIcon icon, const QRectF &target, const QColor &colour)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(target.topLeft());
    // x and y scale separately: a 48×24 target doubles only the width, and the pen stretches with
    // it.
    painter.scale(target.width() / kGrid, target.height() / kGrid);
    painter.setPen(QPen(colour, kStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    switch (icon) {
    case LineIcon::Notes:
        drawNotes(painter);
        break;
    case LineIcon::History:
        drawHistory(painter);
        break;
    case LineIcon::Person:
        // Person is filled without a stroke, so it keeps to the path's edge instead of growing by
        // half the pen width.
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawPath(personPath());
        break;
    case LineIcon::PersonOutline:
        painter.drawPath(personPath());
        break;
    case LineIcon::Document:
        drawDocument(painter);
        break;
    }
    painter.restore();
}

QPixmap lineIconPixmap(LineIcon icon, const QColor &colour, int size, qreal devicePixelRatio)
{
    return paintedPixmap(size, devicePixelRatio, [&](QPainter &painter) {
        drawLineIcon(painter, icon, QRectF(0, 0, size, size), colour);
    });
}

} // namespace Folivra::Ui
