/*
 * Draws the editor's pictograms with QPainter vector calls. drawEditorIcon maps a square 24-unit
 * grid, centred in the target rectangle, sets a round-capped pen in the given colour with no
 * brush, and lets drawOnGrid draw the chosen shape in grid units. editorIcon wraps this in a
 * QIconEngine that takes the application palette's button text colour each time it paints.
 * editorIconPixmap renders one icon in a given colour into a transparent square image at a device
 * pixel ratio.
 */
#include "ui/widgets/editor_icons.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

namespace Folivra::Ui {

namespace {

// Side of the square design grid; every coordinate in drawOnGrid is in these units, and
// drawEditorIcon scales them to the target.
constexpr qreal kGrid = 24;

// Draws an open line through the points in order; the list's elements are contiguous, so they are
// passed as one array.
void polyline(QPainter &p, std::initializer_list<QPointF> points)
{
    p.drawPolyline(std::data(points), int(points.size()));
}

// A letter in the middle of the grid, for the text-style buttons.
void letter(QPainter &p, const QString &text, bool bold, bool italic, const QColor &colour)
{
    // The pixel size is in grid units because the painter is already scaled: on a 48-pixel target
    // the letter is 34 pixels high. save/restore keeps the stroke pen for whatever is drawn after
    // the letter, such as Strike's line.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(17);
    font.setBold(bold);
    font.setItalic(italic);
    p.save();
    p.setFont(font);
    p.setPen(colour);
    p.drawText(QRectF(0, 0, kGrid, kGrid), Qt::AlignCenter, text);
    p.restore();
}

// The body spans y 11 to 21. Closed, both shackle legs reach the body's top at y 11. Open, the arc
// rises by 2.5 and the left leg ends where the arc does, at y 5, leaving a gap above the body at x
// 8.
void lockShackle(QPainter &p, bool closed)
{
    // The open shackle is lifted out of the body on its left leg.
    const qreal lift = closed ? 0 : 2.5;
    QPainterPath shackle;
    shackle.moveTo(16, 11);
    shackle.lineTo(16, 7.5 - lift);
    shackle.arcTo(QRectF(8, 3.5 - lift, 8, 8), 0, 180);
    shackle.lineTo(8, closed ? 11 : 7.5 - lift);
    p.drawPath(shackle);
    p.drawRoundedRect(QRectF(5, 11, 14, 10), 2, 2);
}

// Rounded outline with 2-unit corners, shared by Duplicate and Pdf.
void page(QPainter &p, const QRectF &r)
{
    p.drawRoundedRect(r, 2, 2);
}

// Folder outline whose tab steps down from (9.5, 6) to (11.5, 8); shared by Folder and Move.
void folder(QPainter &p)
{
    QPainterPath path;
    path.moveTo(3, 6);
    path.lineTo(9.5, 6);
    path.lineTo(11.5, 8);
    path.lineTo(21, 8);
    path.lineTo(21, 19);
    path.lineTo(3, 19);
    path.closeSubpath();
    p.drawPath(path);
}

// Expects the painter already scaled to the grid, with the stroke pen and no brush. Shapes that
// need a fill, text or another pen save and restore the painter, so each case leaves it as it
// found it; colour is passed for those.
void drawOnGrid(QPainter &p, EditorIcon icon, const QColor &colour)
{
    switch (icon) {
    case EditorIcon::Back:
        p.drawLine(QPointF(20, 12), QPointF(4, 12));
        polyline(p, {{11, 5}, {4, 12}, {11, 19}});
        break;
    case EditorIcon::Code:
        polyline(p, {{8, 7}, {3, 12}, {8, 17}});
        polyline(p, {{16, 7}, {21, 12}, {16, 17}});
        p.drawLine(QPointF(14, 5), QPointF(10, 19));
        break;
    case EditorIcon::Eye: {
        QPainterPath eye;
        eye.moveTo(2, 12);
        eye.quadTo(12, 1, 22, 12);
        eye.quadTo(12, 23, 2, 12);
        p.drawPath(eye);
        p.drawEllipse(QPointF(12, 12), 3, 3);
        break;
    }
    // Both locks share the body and the keyhole dot; only the shackle differs.
    case EditorIcon::LockClosed:
    case EditorIcon::LockOpen:
        lockShackle(p, icon == EditorIcon::LockClosed);
        p.drawPoint(QPointF(12, 16));
        break;
    // The dots are filled with no pen, so each one is exactly 3.8 units across whatever the stroke
    // width.
    case EditorIcon::More:
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        for (qreal y : {5.0, 12.0, 19.0})
            p.drawEllipse(QPointF(12, y), 1.9, 1.9);
        p.restore();
        break;
    case EditorIcon::Bold:
        letter(p, QStringLiteral("B"), true, false, colour);
        break;
    case EditorIcon::Italic:
        letter(p, QStringLiteral("I"), false, true, colour);
        break;
    case EditorIcon::Strike:
        letter(p, QStringLiteral("S"), false, false, colour);
        // The strike line crosses the letter's middle, just below the grid centre.
        p.drawLine(QPointF(5, 12.5), QPointF(19, 12.5));
        break;
    case EditorIcon::InlineCode:
        polyline(p, {{9, 6}, {3, 12}, {9, 18}});
        polyline(p, {{15, 6}, {21, 12}, {15, 18}});
        break;
    case EditorIcon::Heading:
        letter(p, QStringLiteral("H"), true, false, colour);
        break;
    case EditorIcon::List:
        for (qreal y : {6.0, 12.0, 18.0}) {
            p.drawPoint(QPointF(5, y));
            p.drawLine(QPointF(9, y), QPointF(20, y));
        }
        break;
    case EditorIcon::Checklist:
        p.drawRect(QRectF(3, 4, 6, 6));
        p.drawRect(QRectF(3, 14, 6, 6));
        polyline(p, {{4.5, 7}, {6, 8.5}, {8.5, 5.5}});
        p.drawLine(QPointF(12, 7), QPointF(21, 7));
        p.drawLine(QPointF(12, 17), QPointF(21, 17));
        break;
    case EditorIcon::Quote:
        p.save();
        // A 3-unit pen with flat caps makes the bar heavier than the text lines and ends it
        // exactly at y 5 and 19.
        p.setPen(QPen(colour, 3, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(5, 5), QPointF(5, 19));
        p.restore();
        for (qreal y : {7.0, 12.0, 17.0})
            p.drawLine(QPointF(10, y), QPointF(20, y));
        break;
    case EditorIcon::Link:
        p.save();
        // Two 12 by 7 capsules overlapping by 4 units (x from -2 to 2), rotated about the grid
        // centre (12, 12).
        p.translate(12, 12);
        p.rotate(-45);
        p.drawRoundedRect(QRectF(-10, -3.5, 12, 7), 3.5, 3.5);
        p.drawRoundedRect(QRectF(-2, -3.5, 12, 7), 3.5, 3.5);
        p.restore();
        break;
    case EditorIcon::Duplicate:
        page(p, QRectF(8, 8, 13, 13));
        polyline(p, {{4, 16}, {4, 4}, {16, 4}});
        break;
    case EditorIcon::Move:
        folder(p);
        p.drawLine(QPointF(8, 13.5), QPointF(15.5, 13.5));
        polyline(p, {{12.5, 10.5}, {15.5, 13.5}, {12.5, 16.5}});
        break;
    case EditorIcon::Delete:
        p.drawLine(QPointF(4, 7), QPointF(20, 7));
        polyline(p, {{9, 7}, {9, 4}, {15, 4}, {15, 7}});
        polyline(p, {{6, 7}, {7, 20}, {17, 20}, {18, 7}});
        p.drawLine(QPointF(10, 11), QPointF(10, 16.5));
        p.drawLine(QPointF(14, 11), QPointF(14, 16.5));
        break;
    case EditorIcon::Home:
        polyline(p, {{3, 12}, {12, 4}, {21, 12}});
        polyline(p, {{6, 10}, {6, 20}, {18, 20}, {18, 10}});
        polyline(p, {{10, 20}, {10, 14}, {14, 14}, {14, 20}});
        break;
    case EditorIcon::Folder:
        folder(p);
        break;
    case EditorIcon::Pencil:
        polyline(p, {{4, 20}, {5, 15}, {16, 4}, {20, 8}, {9, 19}, {4, 20}});
        p.drawLine(QPointF(14, 6), QPointF(18, 10));
        break;
    case EditorIcon::Microphone: {
        p.drawRoundedRect(QRectF(9, 3, 6, 11), 3, 3);
        QPainterPath cup;
        cup.moveTo(6, 11);
        // The lower half-circle of radius 6 around the capsule, from (6, 11) down to y 17, where
        // the stem starts, and up to (18, 11).
        cup.arcTo(QRectF(6, 5, 12, 12), 180, 180);
        p.drawPath(cup);
        p.drawLine(QPointF(12, 17), QPointF(12, 21));
        p.drawLine(QPointF(9, 21), QPointF(15, 21));
        break;
    }
    case EditorIcon::Attach: {
        QPainterPath clip;
        clip.moveTo(16, 8);
        clip.lineTo(16, 17);
        // Negative sweeps turn clockwise on screen. This traces a bottom bend 8 units wide, a top
        // bend 6 wide and an inner bottom bend 4 wide, joined by straight legs into the nested
        // loops of a clip.
        clip.arcTo(QRectF(8, 13, 8, 8), 0, -180);
        clip.lineTo(8, 6);
        clip.arcTo(QRectF(8, 2, 6, 6), 180, -180);
        clip.lineTo(14, 16);
        clip.arcTo(QRectF(10, 14, 4, 4), 0, -180);
        clip.lineTo(10, 8);
        p.drawPath(clip);
        break;
    }
    case EditorIcon::Diagram:
        p.drawRect(QRectF(8, 3, 8, 5));
        p.drawRect(QRectF(2, 16, 8, 5));
        p.drawRect(QRectF(14, 16, 8, 5));
        polyline(p, {{12, 8}, {12, 12}, {6, 12}, {6, 16}});
        polyline(p, {{12, 12}, {18, 12}, {18, 16}});
        break;
    case EditorIcon::Brush: {
        p.drawLine(QPointF(20, 4), QPointF(11, 13));
        QPainterPath tip;
        tip.moveTo(11, 13);
        tip.cubicTo(7, 12, 5, 15, 5, 17);
        tip.cubicTo(5, 19, 4, 20, 3, 21);
        tip.cubicTo(8, 21, 12, 19, 11, 13);
        p.drawPath(tip);
        break;
    }
    case EditorIcon::Pdf: {
        page(p, QRectF(4, 2, 16, 20));
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(6);
        font.setBold(true);
        p.save();
        p.setFont(font);
        p.setPen(colour);
        // Bold 6-unit text centred in an 8-unit band across the middle of the page.
        p.drawText(QRectF(4, 9, 16, 8), Qt::AlignCenter, QStringLiteral("PDF"));
        p.restore();
        break;
    }
    case EditorIcon::Share:
        p.drawEllipse(QPointF(18, 5), 2.5, 2.5);
        p.drawEllipse(QPointF(6, 12), 2.5, 2.5);
        p.drawEllipse(QPointF(18, 19), 2.5, 2.5);
        p.drawLine(QPointF(8.2, 10.8), QPointF(15.8, 6.2));
        p.drawLine(QPointF(8.2, 13.2), QPointF(15.8, 17.8));
        break;
    case EditorIcon::Stop:
        p.save();
        // The brush fills the square while the stroke pen still outlines it.
        p.setBrush(colour);
        p.drawRoundedRect(QRectF(6, 6, 12, 12), 1.5, 1.5);
        p.restore();
        break;
    }
}

// Paints on each request instead of holding pixmaps, so every paint reads the current palette.
// clone gives each copy of a QIcon its own engine for the same icon.
class PaintedIconEngine final : public QIconEngine
{
public:
    explicit PaintedIconEngine(EditorIcon icon)
        : m_icon(icon)
    { }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        const QPalette palette = QGuiApplication::palette();
        // The Disabled mode takes the Disabled group's button text colour; every other mode takes
        // the Active one.
        const QColor colour = palette.color(
            mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active, QPalette::ButtonText);
        drawEditorIcon(*painter, m_icon, rect, colour);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(
        const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // The image is size times scale in physical pixels and carries that ratio. For example, a
        // 24 by 24 request at scale 2 paints 48 by 48 pixels but lays out as 24 logical pixels.
        QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the image is converted to a pixmap.
            QPainter painter(&image);
            paint(&painter, QRect(QPoint(), image.size()), mode, state);
        }
        image.setDevicePixelRatio(scale);
        return QPixmap::fromImage(std::move(image));
    }

    QIconEngine *clone() const override { return new PaintedIconEngine(m_icon); }

private:
    EditorIcon m_icon;
};

} // namespace

void drawEditorIcon(QPainter &painter, EditorIcon icon, const QRectF &target, const QColor &colour)
{
    // save/restore leaves the caller's painter state as it was.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Icons stay square: side is the shorter edge, and the grid is centred on the target. For
    // example, a 40 by 24 target gives side 24, an x offset of 8 and a scale of 1.
    const qreal side = qMin(target.width(), target.height());
    painter.translate(target.center() - QPointF(side / 2, side / 2));
    painter.scale(side / kGrid, side / kGrid);
    // The 1.8 width is in grid units, so strokes thicken with the target: 3.6 pixels on a 48-pixel
    // icon.
    painter.setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    drawOnGrid(painter, icon, colour);
    painter.restore();
}

QIcon editorIcon(EditorIcon icon)
{
    return QIcon(new PaintedIconEngine(icon));
}

QPixmap editorIconPixmap(EditorIcon icon, const QColor &colour, int size, qreal devicePixelRatio)
{
    // Same sizing as the engine's scaledPixmap: physical pixels are size times ratio, and the
    // ratio is set on the image afterwards.
    QImage image(QSize(size, size) * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        drawEditorIcon(painter, icon, QRectF(QPointF(), QSizeF(image.size())), colour);
    }
    image.setDevicePixelRatio(devicePixelRatio);
    return QPixmap::fromImage(std::move(image));
}

} // namespace Folivra::Ui
