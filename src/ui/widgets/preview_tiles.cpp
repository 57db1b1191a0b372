/*
 * Paints the static parts of the preview: file tiles, the broken-picture tile, task boxes and
 * their icons. Each entry point saves and restores the painter, so the caller's state is left
 * untouched. Tiles share one rounded card and an ellipsis-cut line of text, and paintIcon() draws
 * each icon on a 24-unit grid scaled to whatever box it is given.
 */
#include "ui/widgets/preview_tiles.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace Folivra::Ui::PreviewTiles {
namespace {

// The icon grid and its size on a tile, in logical pixels.
constexpr qreal kIconSize = 24;

void paintCard(QPainter &p, const QRectF &card, const PreviewColors &colors)
{
    p.setPen(QPen(colors.outlineVariant, 0.7));
    p.setBrush(colors.surfaceContainerHighest);
    // Half a pixel inset keeps the 0.7 outline inside the card and sharp on the pixel grid.
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

// One line of text in the box, cut with an ellipsis when it does not fit.
void paintLine(
    QPainter &p, const QRectF &box, const QString &text, const QFont &font, const QColor &color)
{
    p.setFont(font);
    p.setPen(color);
    // The text is cut to the box's width, so a long name never runs past the card's edge.
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width());
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

} // namespace

void paintIcon(QPainter &p, const QRectF &box, Icon icon, const QColor &color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(box.topLeft());
    // Scaling the grid to the box keeps the coordinates below, and the 2-unit pen, proportional at
    // any box size.
    p.scale(box.width() / kIconSize, box.height() / kIconSize);
    QPen pen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (icon) {
    case Icon::BrokenPicture: {
        // A picture frame torn across the middle.
        QPainterPath top;
        top.moveTo(3, 11);
        top.lineTo(3, 5);
        top.quadTo(3, 3, 5, 3);
        top.lineTo(19, 3);
        top.quadTo(21, 3, 21, 5);
        top.lineTo(21, 10);
        top.lineTo(17, 13);
        top.lineTo(13, 10);
        top.lineTo(9, 13);
        top.lineTo(6, 10);
        top.closeSubpath();
        p.drawPath(top);
        QPainterPath bottom;
        bottom.moveTo(3, 16);
        bottom.lineTo(6, 14);
        bottom.lineTo(9, 17);
        bottom.lineTo(13, 14);
        bottom.lineTo(17, 17);
        bottom.lineTo(21, 14);
        bottom.lineTo(21, 19);
        bottom.quadTo(21, 21, 19, 21);
        bottom.lineTo(5, 21);
        bottom.quadTo(3, 21, 3, 19);
        bottom.closeSubpath();
        p.drawPath(bottom);
        break;
    }
    case Icon::Play: {
        p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        QPainterPath triangle;
        triangle.moveTo(10, 8);
        triangle.lineTo(16, 12);
        triangle.lineTo(10, 16);
        triangle.closeSubpath();
        p.setBrush(color);
        p.drawPath(triangle);
        break;
    }
    case Icon::Document: {
        QPainterPath page;
        page.moveTo(14, 2.5);
        page.lineTo(6, 2.5);
        page.quadTo(4.5, 2.5, 4.5, 4);
        page.lineTo(4.5, 20);
        page.quadTo(4.5, 21.5, 6, 21.5);
        page.lineTo(18, 21.5);
        page.quadTo(19.5, 21.5, 19.5, 20);
        page.lineTo(19.5, 8);
        page.closeSubpath();
        p.drawPath(page);
        p.drawPolyline(QPolygonF({QPointF(14, 2.5), QPointF(14, 8), QPointF(19.5, 8)}));
        p.drawLine(QPointF(8, 13), QPointF(16, 13));
        p.drawLine(QPointF(8, 17), QPointF(16, 17));
        break;
    }
    case Icon::TaskOpen:
    case Icon::TaskDone:
    // Task boxes are drawn by paintTaskBox, so these icons draw nothing here.
    case Icon::None:
        break;
    }
    p.restore();
}

void paintTaskBox(QPainter &p, const QRectF &box, bool checked, const PreviewColors &colors)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = box.adjusted(1, 1, -1, -1);
    if (checked) {
        p.setPen(Qt::NoPen);
        p.setBrush(colors.primary);
        // The filled box spreads back out to the full box, while the check mark is placed within
        // the inset square.
        p.drawRoundedRect(r.adjusted(-1, -1, 1, 1), 3, 3);
        const qreal w = r.width();
        p.setPen(QPen(
            colors.surface, qMax<qreal>(1.5, w / 7), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({r.topLeft() + QPointF(w * 0.2, w * 0.52),
            r.topLeft() + QPointF(w * 0.42, w * 0.74), r.topLeft() + QPointF(w * 0.82, w * 0.28)}));
    } else {
        p.setPen(QPen(colors.onSurfaceVariant, 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, 2.5, 2.5);
    }
    p.restore();
}

void paintBrokenTile(QPainter &p, const QRectF &rect, const QString &name, const QFont &font,
    const PreviewColors &colors)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The card leaves 6 pixels free above and below within its row.
    const QRectF card = rect.adjusted(0, 6, 0, -6);
    paintCard(p, card, colors);
    paintIcon(p, QRectF(card.left() + 16, card.center().y() - kIconSize / 2, kIconSize, kIconSize),
        Icon::BrokenPicture, colors.onSurfaceVariant);
    // Name and subtitle as one two-line block in the middle of the card.
    const qreal line = QFontMetricsF(font).height();
    // The text column begins 16 + 24 + 16 = 56 pixels in and stops 16 before the right edge; the
    // first line ends one pixel above the card's middle, and the second begins one pixel below it.
    const QRectF text(card.left() + 16 + kIconSize + 16, card.center().y() - line - 1,
        card.width() - (16 + kIconSize + 16) - 16, line);
    paintLine(p, text, name, font, colors.onSurface);
    paintLine(p, text.translated(0, line + 2), QString::fromUtf8(kBrokenTileSubtitle), font,
        colors.onSurfaceVariant);
    p.restore();
}

void paintOpenTile(QPainter &p, const QRectF &rect, const QString &name, Icon icon,
    const QFont &font, const PreviewColors &colors)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = rect.adjusted(0, 4, 0, -4);
    paintCard(p, card, colors);
    paintIcon(p, QRectF(card.left() + 12, card.center().y() - kIconSize / 2, kIconSize, kIconSize),
        icon, colors.primary);
    // One name line, centred over the whole card height, from 12 + 24 + 12 = 48 pixels in to 12
    // before the right edge.
    paintLine(p, card.adjusted(12 + kIconSize + 12, 0, -12, 0), name, font, colors.onSurface);
    p.restore();
}

} // namespace Folivra::Ui::PreviewTiles
