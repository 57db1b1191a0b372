/*
 * Draws a fixed set of line pictograms with QPainter on a 24-unit grid and turns them into pixmaps
 * and icons. drawProfileIcon maps the grid onto the target rectangle, sets a round-capped pen in
 * the caller's colour with no brush, then hands the painter to one helper per icon, and every
 * helper draws in grid units under that state. The helpers that fill dots switch to no pen and a
 * solid brush and leave it that way. That works because they draw last and drawProfileIcon
 * restores the painter afterwards. profileIconPixmap and profileIcon build on drawProfileIcon to
 * paint at a given size and device pixel ratio.
 */
#include "ui/widgets/profile_icons.h"

#include "ui/widgets/painted_pixmap.h"

#include <QPainter>
#include <QPainterPath>

namespace Folivra::Ui {

namespace {

// Side of the square coordinate space every helper draws in; drawProfileIcon scales it to the
// target, so a 48-pixel target doubles every coordinate.
constexpr qreal kGrid = 24.0;
constexpr qreal kStroke = 1.8;

// A cloud sitting on the line y = 18.
QPainterPath cloudPath()
{
    // The closed outline is drawn alone for Cloud and reused under the arrows and the strike of
    // the other cloud icons.
    QPainterPath path;
    path.moveTo(7, 18);
    path.cubicTo(4.2, 18, 2.5, 16.2, 2.5, 14);
    path.cubicTo(2.5, 11.8, 4.3, 10.1, 6.4, 10.1);
    path.cubicTo(7.1, 7.2, 9.4, 5.2, 12.3, 5.2);
    path.cubicTo(15.4, 5.2, 17.8, 7.4, 18.1, 10.3);
    path.cubicTo(20.1, 10.5, 21.5, 12.1, 21.5, 14.1);
    path.cubicTo(21.5, 16.3, 19.8, 18, 17.6, 18);
    path.closeSubpath();
    return path;
}

// Draws a shaft, then a three-point head at to. dir is +1 when the arrow points up, because screen
// y grows downwards, so the wings sit 3 units below the tip; for a downward arrow they sit 3 units
// above. Only the vertical direction is judged, so the head fits a vertical shaft.
void drawArrow(QPainter &p, QPointF from, QPointF to)
{
    p.drawLine(from, to);
    const qreal dir = to.y() < from.y() ? 1 : -1;
    p.drawPolyline(QPolygonF({QPointF(to.x() - 3, to.y() + 3 * dir), to,
        QPointF(to.x() + 3, to.y() + 3 * dir)}));
}

void drawBin(QPainter &p)
{
    // Lid line first, then the handle on it; the body path below is left open at the top so the
    // lid line closes it.
    p.drawLine(QPointF(4.5, 6.5), QPointF(19.5, 6.5));
    p.drawPolyline(QPolygonF({QPointF(9.5, 6.5), QPointF(9.5, 4), QPointF(14.5, 4),
        QPointF(14.5, 6.5)}));
    QPainterPath body;
    body.moveTo(6.5, 6.5);
    body.lineTo(7.5, 20);
    body.lineTo(16.5, 20);
    body.lineTo(17.5, 6.5);
    p.drawPath(body);
    p.drawLine(QPointF(10.5, 10), QPointF(10.5, 16.5));
    p.drawLine(QPointF(13.5, 10), QPointF(13.5, 16.5));
}

void drawNewFolder(QPainter &p)
{
    // Closed folder outline with its tab; the two lines after it form a plus centred at (12, 13.5)
    // inside the body.
    QPainterPath folder;
    folder.moveTo(3, 6);
    folder.lineTo(9, 6);
    folder.lineTo(11, 8);
    folder.lineTo(21, 8);
    folder.lineTo(21, 19);
    folder.lineTo(3, 19);
    folder.closeSubpath();
    p.drawPath(folder);
    p.drawLine(QPointF(12, 10.5), QPointF(12, 16.5));
    p.drawLine(QPointF(9, 13.5), QPointF(15, 13.5));
}

void drawMerge(QPainter &p)
{
    // Two branches from the bottom corners meet and go up as one arrow.
    QPainterPath left;
    left.moveTo(6, 21);
    left.cubicTo(6, 15, 12, 14, 12, 9);
    QPainterPath right;
    right.moveTo(18, 21);
    right.cubicTo(18, 15, 12, 14, 12, 9);
    p.drawPath(left);
    p.drawPath(right);
    // The shaft starts at y 10, just below where both curves end at y 9, so it overlaps their
    // join.
    drawArrow(p, QPointF(12, 10), QPointF(12, 3.5));
}

// Shared by CheckCircleOutline, ErrorOutline and Info: radius 9 about the grid centre, leaving a
// 3-unit margin on every side.
void drawRing(QPainter &p) { p.drawEllipse(QPointF(12, 12), 9, 9); }

void drawSync(QPainter &p)
{
    const QRectF dial(5, 5, 14, 14);
    // Qt arc angles are in sixteenths of a degree, counter-clockwise from three o'clock: this arc
    // runs from 30 to 180 degrees over the top and the next from 210 to 360 under the bottom,
    // leaving two 30-degree gaps where the heads sit.
    p.drawArc(dial, 30 * 16, 150 * 16);
    p.drawArc(dial, 210 * 16, 150 * 16);
    // Heads at the end of each arc, pointing along it.
    p.drawPolyline(QPolygonF({QPointF(2.5, 10), QPointF(5, 12.8), QPointF(7.8, 10.4)}));
    p.drawPolyline(QPolygonF({QPointF(21.5, 14), QPointF(19, 11.2), QPointF(16.2, 13.6)}));
}

void drawOpenInNew(QPainter &p)
{
    // The frame is open at the upper right so the diagonal can leave through the gap; its head is
    // the separate polyline at that corner.
    p.drawPolyline(QPolygonF({QPointF(11, 4.5), QPointF(4.5, 4.5), QPointF(4.5, 19.5),
        QPointF(19.5, 19.5), QPointF(19.5, 13)}));
    p.drawLine(QPointF(11, 13), QPointF(19.5, 4.5));
    p.drawPolyline(QPolygonF({QPointF(14, 4.5), QPointF(19.5, 4.5), QPointF(19.5, 10)}));
}

void drawRefresh(QPainter &p)
{
    // Covers 290 of 360 degrees starting at 60, leaving a 70-degree gap at the upper right where
    // the head goes.
    p.drawArc(QRectF(4.5, 4.5, 15, 15), 60 * 16, 290 * 16);
    p.drawPolyline(QPolygonF({QPointF(13.5, 2.8), QPointF(16.3, 5.7), QPointF(13, 8.2)}));
}

// colour fills the dabs and has to be passed in, since the dots are filled with a brush and not
// drawn with the pen.
void drawPalette(QPainter &p, const QColor &colour)
{
    QPainterPath path;
    path.moveTo(12, 3);
    path.cubicTo(17.5, 3, 21, 6.8, 21, 11);
    path.cubicTo(21, 14.5, 18.5, 15.5, 16.5, 15.5);
    path.cubicTo(14.5, 15.5, 14, 17, 14.7, 18.3);
    path.cubicTo(15.4, 19.8, 14.2, 21, 12, 21);
    path.cubicTo(7, 21, 3, 17, 3, 12);
    path.cubicTo(3, 7, 7, 3, 12, 3);
    p.drawPath(path);
    // Pen and brush stay changed on return; drawProfileIcon's restore undoes that.
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QPointF(7.5, 11.5), 1.4, 1.4);
    p.drawEllipse(QPointF(10.5, 7.3), 1.4, 1.4);
    p.drawEllipse(QPointF(15.5, 8.3), 1.4, 1.4);
}

void drawEditNote(QPainter &p)
{
    // The page outline is open at the lower right, where the pencil overlaps it.
    p.drawPolyline(QPolygonF({QPointF(13, 20), QPointF(4.5, 20), QPointF(4.5, 4), QPointF(16.5, 4),
        QPointF(16.5, 8)}));
    p.drawLine(QPointF(8, 8.5), QPointF(13, 8.5));
    p.drawLine(QPointF(8, 12), QPointF(11.5, 12));
    // The pencil, tip at the lower left.
    p.drawPolygon(QPolygonF({QPointF(19.5, 10.5), QPointF(21.5, 12.5), QPointF(15, 19),
        QPointF(12.5, 19.5), QPointF(13, 17)}));
}

void drawStorage(QPainter &p, const QColor &colour)
{
    p.drawRoundedRect(QRectF(3.5, 4.5, 17, 6.5), 1.5, 1.5);
    p.drawRoundedRect(QRectF(3.5, 13, 17, 6.5), 1.5, 1.5);
    // Dots are filled without a pen, as in drawPalette, so the round stroke does not enlarge them.
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QPointF(7, 7.75), 1.1, 1.1);
    p.drawEllipse(QPointF(7, 16.25), 1.1, 1.1);
}

void drawCleaning(QPainter &p)
{
    // Handle first, then the closed head, then two bristle strokes inside the head.
    p.drawLine(QPointF(16.5, 3), QPointF(12.5, 12));
    QPainterPath head;
    head.moveTo(9, 11);
    head.lineTo(16.5, 14.3);
    head.lineTo(14.5, 21);
    head.lineTo(4.5, 16.8);
    head.closeSubpath();
    p.drawPath(head);
    p.drawLine(QPointF(8.6, 18.3), QPointF(10.2, 15.2));
    p.drawLine(QPointF(11.6, 19.6), QPointF(13, 16.4));
}

void drawInfo(QPainter &p, const QColor &colour)
{
    drawRing(p);
    p.drawLine(QPointF(12, 11), QPointF(12, 16.8));
    // The dot is filled with no pen so its size is the 1.2 radius alone.
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QPointF(12, 7.6), 1.2, 1.2);
}

void drawSystemUpdate(QPainter &p)
{
    // Device body with a short line near its bottom; the arrow points down into the body.
    p.drawRoundedRect(QRectF(6, 2.5, 12, 19), 2, 2);
    p.drawLine(QPointF(10.5, 19), QPointF(13.5, 19));
    drawArrow(p, QPointF(12, 6.5), QPointF(12, 15));
}

void drawBook(QPainter &p)
{
    QPainterPath cover;
    cover.moveTo(6.5, 3.5);
    cover.lineTo(19, 3.5);
    cover.lineTo(19, 17.5);
    cover.lineTo(6.5, 17.5);
    cover.cubicTo(5.4, 17.5, 5, 18.2, 5, 19);
    cover.cubicTo(5, 19.8, 5.4, 20.5, 6.5, 20.5);
    cover.lineTo(19, 20.5);
    // The cover ends with a curl round the bottom of the spine; the polyline after it draws the
    // spine and its bevelled top.
    p.drawPath(cover);
    p.drawPolyline(QPolygonF({QPointF(5, 19), QPointF(5, 5), QPointF(6.5, 3.5)}));
    p.drawLine(QPointF(9.5, 8), QPointF(15.5, 8));
}

} // namespace

void drawProfileIcon(QPainter &painter, ProfileIcon icon, const QRectF &target, const QColor &colour)
{
    // save and restore bracket the transform and every pen and brush change, so the caller's
    // painter comes back as it was, even after helpers that drop the pen.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(target.topLeft());
    // The x and y scales are independent: a non-square target stretches the icon and its strokes.
    painter.scale(target.width() / kGrid, target.height() / kGrid);
    painter.setPen(QPen(colour, kStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    // Each enumerator has a case here; a value outside them draws nothing.
    switch (icon) {
    case ProfileIcon::CloudUpload:
        painter.drawPath(cloudPath());
        // The upload arrow starts below the cloud's base at y 18 and ends inside it; the download
        // arrow below runs the other way.
        drawArrow(painter, QPointF(12, 21.5), QPointF(12, 10.5));
        break;
    case ProfileIcon::CloudDownload:
        painter.drawPath(cloudPath());
        drawArrow(painter, QPointF(12, 9.5), QPointF(12, 21));
        break;
    case ProfileIcon::CloudOff:
        painter.drawPath(cloudPath());
        // A corner-to-corner diagonal struck across the cloud.
        painter.drawLine(QPointF(3.5, 3.5), QPointF(20.5, 20.5));
        break;
    case ProfileIcon::Delete:
        drawBin(painter);
        break;
    case ProfileIcon::CreateNewFolder:
        drawNewFolder(painter);
        break;
    case ProfileIcon::Merge:
        drawMerge(painter);
        break;
    case ProfileIcon::CheckCircleOutline:
        drawRing(painter);
        painter.drawPolyline(QPolygonF({QPointF(7.8, 12.3), QPointF(10.7, 15.2),
            QPointF(16.3, 9.4)}));
        break;
    case ProfileIcon::ErrorOutline:
        drawRing(painter);
        painter.drawLine(QPointF(12, 7.2), QPointF(12, 13));
        // Same technique as drawInfo, mirrored: the stroke above and the filled dot below.
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(QPointF(12, 16.4), 1.2, 1.2);
        break;
    case ProfileIcon::Sync:
        drawSync(painter);
        break;
    case ProfileIcon::OpenInNew:
        drawOpenInNew(painter);
        break;
    case ProfileIcon::Refresh:
        drawRefresh(painter);
        break;
    case ProfileIcon::Cloud:
        painter.drawPath(cloudPath());
        break;
    case ProfileIcon::Palette:
        drawPalette(painter, colour);
        break;
    case ProfileIcon::EditNote:
        drawEditNote(painter);
        break;
    case ProfileIcon::Storage:
        drawStorage(painter, colour);
        break;
    case ProfileIcon::Cleaning:
        drawCleaning(painter);
        break;
    case ProfileIcon::Info:
        drawInfo(painter, colour);
        break;
    case ProfileIcon::SystemUpdate:
        drawSystemUpdate(painter);
        break;
    case ProfileIcon::Book:
        drawBook(painter);
        break;
    }
    painter.restore();
}

QPixmap profileIconPixmap(ProfileIcon icon, const QColor &colour, int size, qreal devicePixelRatio)
{
    // The lambda draws into a size-by-size square at the origin of the painter that paintedPixmap
    // passes in.
    return paintedPixmap(size, devicePixelRatio, [&](QPainter &painter) {
        drawProfileIcon(painter, icon, QRectF(0, 0, size, size), colour);
    });
}

QIcon profileIcon(ProfileIcon icon, const QColor &colour, const QColor &disabled, int size,
    qreal devicePixelRatio)
{
    // With an explicit Disabled pixmap, QIcon uses that picture instead of greying out the normal
    // one.
    QIcon result;
    result.addPixmap(profileIconPixmap(icon, colour, size, devicePixelRatio), QIcon::Normal);
    result.addPixmap(profileIconPixmap(icon, disabled, size, devicePixelRatio), QIcon::Disabled);
    return result;
}

} // namespace Folivra::Ui
