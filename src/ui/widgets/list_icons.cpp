/*
 * Draws each ListIcon as vector strokes and fills on a 24-by-24 unit grid, and wraps that drawing
 * in a QIcon. paintListIcon turns on antialiasing, maps the target rectangle onto the grid and
 * sets a round-capped pen. The internal draw switch then builds paths from the shape helpers and
 * strokes or fills them. ListIconEngine holds an icon and an optional colour; on each paint or
 * pixmap request it resolves the colour from the application palette at that moment and calls
 * paintListIcon. chevronForward picks the chevron from the layout direction.
 */
#include "ui/widgets/list_icons.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

namespace Folivra::Ui {

namespace {

constexpr qreal kStroke = 1.8;

// Closed folder shape whose top edge steps down from y 5.5 to 7.5 between x 9.5 and 11.5, forming
// the tab. Folder fills it, while CreateFolder and Move stroke it.
QPainterPath folderOutline()
{
    QPainterPath p;
    p.moveTo(3, 5.5);
    p.lineTo(9.5, 5.5);
    p.lineTo(11.5, 7.5);
    p.lineTo(21, 7.5);
    p.lineTo(21, 18.5);
    p.lineTo(3, 18.5);
    p.closeSubpath();
    return p;
}

// Open path through the points in order: the first point moves, and each later point adds a
// segment. An empty list yields an empty path. Callers that need a closed shape call closeSubpath
// themselves.
QPainterPath polyline(std::initializer_list<QPointF> points)
{
    QPainterPath p;
    bool first = true;
    for (const QPointF &pt : points) {
        if (first)
            p.moveTo(pt);
        else
            p.lineTo(pt);
        first = false;
    }
    return p;
}

// Uniting three circles and a rectangle makes a stroke trace only the outer edge, with no inner
// arcs where the shapes overlap. The rectangle runs from x 7 to 17 down to y 19, the same bottom
// as the side circles, so the base comes out flat.
QPainterPath cloud()
{
    QPainterPath a, b, c, base;
    a.addEllipse(QRectF(2.5, 10, 9, 9));
    b.addEllipse(QRectF(7, 4.5, 11, 11));
    c.addEllipse(QRectF(12.5, 10, 9, 9));
    base.addRect(QRectF(7, 13, 10, 6));
    return a.united(b).united(c).united(base);
}

// Clearing the brush outlines closed paths instead of filling them, using the pen paintListIcon
// set.
void stroke(QPainter &p, const QPainterPath &path)
{
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// Fills with no pen, so the shape keeps its exact outline instead of growing by half the stroke
// width. save/restore hands the pen and brush back for any strokes that follow in the same icon.
void fill(QPainter &p, const QPainterPath &path, const QColor &colour)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(path);
    p.restore();
}

// Expects the painter already scaled to the grid with the pen set. The colour is used only by the
// filled parts (Folder, the Lock body, the More dots); plain drawLine calls use the pen as it is.
void draw(QPainter &p, ListIcon icon, const QColor &colour)
{
    switch (icon) {
    case ListIcon::Add:
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case ListIcon::ChevronRight:
        stroke(p, polyline({{9.5, 6}, {15.5, 12}, {9.5, 18}}));
        break;
    case ListIcon::ChevronLeft:
        stroke(p, polyline({{14.5, 6}, {8.5, 12}, {14.5, 18}}));
        break;
    case ListIcon::CloudUpload:
        stroke(p, cloud());
        p.drawLine(QPointF(12, 17), QPointF(12, 10.5));
        stroke(p, polyline({{9.5, 13}, {12, 10.5}, {14.5, 13}}));
        break;
    case ListIcon::CreateFolder:
        stroke(p, folderOutline());
        p.drawLine(QPointF(12, 10.5), QPointF(12, 16));
        p.drawLine(QPointF(9.25, 13.25), QPointF(14.75, 13.25));
        break;
    case ListIcon::Delete:
        p.drawLine(QPointF(4.5, 6.5), QPointF(19.5, 6.5));
        stroke(p, polyline({{9.5, 6.5}, {9.5, 4}, {14.5, 4}, {14.5, 6.5}}));
        stroke(p, polyline({{6.5, 6.5}, {7.5, 20.5}, {16.5, 20.5}, {17.5, 6.5}}));
        p.drawLine(QPointF(10.5, 10), QPointF(10.5, 17));
        p.drawLine(QPointF(13.5, 10), QPointF(13.5, 17));
        break;
    case ListIcon::Document: {
        QPainterPath page = polyline({{6, 3}, {14, 3}, {19, 8}, {19, 21}, {6, 21}});
        page.closeSubpath();
        stroke(p, page);
        stroke(p, polyline({{14, 3}, {14, 8}, {19, 8}}));
        p.drawLine(QPointF(9, 12.5), QPointF(16, 12.5));
        p.drawLine(QPointF(9, 16), QPointF(16, 16));
        break;
    }
    case ListIcon::Folder:
        fill(p, folderOutline(), colour);
        break;
    case ListIcon::Home:
        stroke(p, polyline({{3, 11}, {12, 3.5}, {21, 11}}));
        stroke(p,
            polyline({{5.5, 9.5}, {5.5, 20.5}, {10, 20.5}, {10, 14.5}, {14, 14.5}, {14, 20.5},
                {18.5, 20.5}, {18.5, 9.5}}));
        break;
    case ListIcon::Import:
        stroke(p, polyline({{4, 15}, {4, 20}, {20, 20}, {20, 15}}));
        p.drawLine(QPointF(12, 3.5), QPointF(12, 15));
        stroke(p, polyline({{7.5, 10.5}, {12, 15}, {16.5, 10.5}}));
        break;
    case ListIcon::Lock: {
        QPainterPath body;
        body.addRoundedRect(QRectF(5, 10.5, 14, 10.5), 2, 2);
        fill(p, body, colour);
        QPainterPath shackle;
        shackle.moveTo(8, 10.5);
        shackle.lineTo(8, 8);
        // Starting at 180° with a negative sweep runs clockwise over the top half, from (8, 8) to
        // (16, 8), forming the shackle's arch.
        shackle.arcTo(QRectF(8, 4, 8, 8), 180, -180);
        shackle.lineTo(16, 10.5);
        stroke(p, shackle);
        break;
    }
    case ListIcon::More:
        for (qreal y : {5.5, 12.0, 18.5}) {
            QPainterPath dot;
            dot.addEllipse(QPointF(12, y), 1.9, 1.9);
            fill(p, dot, colour);
        }
        break;
    case ListIcon::Move:
        stroke(p, folderOutline());
        p.drawLine(QPointF(8, 13.25), QPointF(15.5, 13.25));
        stroke(p, polyline({{12.75, 10.5}, {15.5, 13.25}, {12.75, 16}}));
        break;
    case ListIcon::PaperClip: {
        // Upright clip, turned to the usual slant.
        p.save();
        // The last translate puts the clip's own middle, x 12.5 between its sides at 8.5 and 16.5,
        // onto the pivot (12, 12) before the 40° turn. save/restore keeps the turn to this icon
        // only.
        p.translate(12, 12);
        p.rotate(40);
        p.translate(-12.5, -12);
        QPainterPath clip;
        clip.moveTo(16.5, 8);
        clip.lineTo(16.5, 16.5);
        clip.arcTo(QRectF(8.5, 12.5, 8, 8), 0, -180);
        clip.lineTo(8.5, 6.5);
        clip.arcTo(QRectF(8.5, 3.5, 6, 6), 180, -180);
        clip.lineTo(14.5, 15.5);
        clip.arcTo(QRectF(11, 14, 3.5, 3.5), 0, -180);
        clip.lineTo(11, 8);
        stroke(p, clip);
        p.restore();
        break;
    }
    // The arc starts at 50° and sweeps 290°, leaving a 70° gap. pointAtPercent(0) is that 50°
    // start, so the arrowhead's corner offsets are placed relative to the open end.
    case ListIcon::Refresh: {
        QPainterPath arc;
        const QRectF circle(5, 5, 14, 14);
        arc.arcMoveTo(circle, 50);
        arc.arcTo(circle, 50, 290);
        stroke(p, arc);
        const QPointF start = arc.pointAtPercent(0);
        QPainterPath head;
        head.moveTo(start + QPointF(1.2, -5.2));
        head.lineTo(start + QPointF(1.6, 0.6));
        head.lineTo(start + QPointF(-4.2, 0.9));
        stroke(p, head);
        break;
    }
    case ListIcon::Rename: {
        QPainterPath pencil = polyline({{4, 20}, {4.5, 16}, {15.5, 5}, {19, 8.5}, {8, 19.5}});
        pencil.closeSubpath();
        stroke(p, pencil);
        p.drawLine(QPointF(13.25, 7.25), QPointF(16.75, 10.75));
        break;
    }
    case ListIcon::Search: {
        QPainterPath lens;
        lens.addEllipse(QRectF(4, 4, 11, 11));
        stroke(p, lens);
        p.drawLine(QPointF(13.5, 13.5), QPointF(20, 20));
        break;
    }
    }
}

class ListIconEngine final : public QIconEngine
{
public:
    ListIconEngine(ListIcon icon, const QColor &colour)
        : m_icon(icon)
        , m_colour(colour)
    { }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        // The colour is resolved on every paint, so a palette change reaches icons that were built
        // without a colour. The disabled mode overrides even an explicit colour.
        const QPalette palette = QGuiApplication::palette();
        QColor colour = m_colour.isValid() ? m_colour : palette.color(QPalette::WindowText);
        if (mode == QIcon::Disabled)
            colour = palette.color(QPalette::Disabled, QPalette::WindowText);
        paintListIcon(*painter, m_icon, rect, colour);
    }

    // The transparent fill leaves every pixel outside the strokes clear, whatever the pixmap held
    // before.
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        QPainter painter(&pm);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }

    // The copy keeps the colour unresolved, so it also follows the palette at paint time.
    QIconEngine *clone() const override { return new ListIconEngine(m_icon, m_colour); }

private:
    ListIcon m_icon;
    QColor m_colour;
};

} // namespace

// Translate and then scale, so grid point (0, 0) lands on the target's top-left and (24, 24) on
// its bottom-right. For a 16-pixel target the factor is 16 / 24 ≈ 0.667. A non-square target
// stretches the icon.
void paintListIcon(QPainter &painter, ListIcon icon, const QRectF &target, const QColor &colour)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(target.topLeft());
    painter.scale(target.width() / 24.0, target.height() / 24.0);
    QPen pen(colour, kStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    draw(painter, icon, colour);
    painter.restore();
}

QIcon listIcon(ListIcon icon, const QColor &colour)
{
    // QIcon takes ownership of the engine. An invalid default colour means "use the palette"
    // inside ListIconEngine::paint.
    return QIcon(new ListIconEngine(icon, colour));
}

ListIcon chevronForward(Qt::LayoutDirection direction)
{
    // Only RightToLeft flips the chevron; any other direction gets ChevronRight.
    return direction == Qt::RightToLeft ? ListIcon::ChevronLeft : ListIcon::ChevronRight;
}

} // namespace Folivra::Ui
