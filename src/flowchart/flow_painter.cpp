/*
 * Draws a FlowLayout with a QPainter in the colours of a ColorScheme. paint() saves the painter's
 * state and draws every edge as a polyline with a two-stroke arrow head and an optional pill
 * label. It then fills and outlines each box with its label before restoring the state. Box labels
 * use the layout's own font, so shownLabel's cut agrees with the widths computed there.
 */
#include "flowchart/flow_painter.h"

#include "flowchart/flow_font.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace Folivra::Core {

namespace {
constexpr qreal kStrokeWidth = 1.5;
constexpr qreal kArrowLength = 9;
constexpr qreal kArrowSpread = 0.5; // radians either side of the edge
constexpr qreal kBoxRadius = 8;
constexpr qreal kLabelRadius = 4;
constexpr int kEdgeLabelPixelSize = 11;
constexpr qreal kLabelInset = 12; // what the box keeps free around its label, both sides together

QPen strokePen(const QColor &colour)
{
    QPen pen(colour, kStrokeWidth);
    // Flat caps end the stroke exactly at each route end, so the line does not poke past the arrow
    // tip.
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

// Draws one line of text so that its advance box is centred on the point. The text takes its
// own direction, not the window's: "Ready?" stays "Ready?" in a right-to-left interface.
void drawCentredText(QPainter &painter, const QString &text, const QFont &font, QPointF centre)
{
    const QFontMetricsF metrics(font);
    // Centred on advance width and line height rather than ink; the baseline then sits at top plus
    // ascent.
    const QPointF topLeft(
        centre.x() - metrics.horizontalAdvance(text) / 2, centre.y() - metrics.height() / 2);
    painter.save();
    painter.setLayoutDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    painter.setFont(font);
    painter.drawText(QPointF(topLeft.x(), topLeft.y() + metrics.ascent()), text);
    painter.restore();
}
} // namespace

void FlowPainter::paint(QPainter &painter) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // routes.value(i) gives an empty list when edge i has no route, and paintEdge then draws
    // nothing.
    for (qsizetype i = 0; i < m_layout.edges.size(); ++i)
        paintEdge(painter, m_layout.edges[i], m_layout.routes.value(i));
    for (const FlowBox &box : m_layout.boxes)
        paintBox(painter, box);
    painter.restore();
}

QString FlowPainter::shownLabel(const FlowBox &box)
{
    const QFontMetricsF metrics(FlowFont::font(FlowLayout::kLabelPixelSize));
    // The text may use the box width minus 12. Since boxes cap at 260, a 300 px label gets a 260
    // box and is cut to fit 248.
    return metrics.elidedText(box.label, Qt::ElideRight, box.rect.width() - kLabelInset);
}

void FlowPainter::paintEdge(
    QPainter &painter, const FlowEdge &edge, const QList<QPointF> &route) const
{
    if (route.size() < 2)
        return;
    painter.setPen(strokePen(m_scheme.onSurfaceVariant));
    painter.drawPolyline(route.constData(), int(route.size()));
    // The head follows the last segment, which for a back edge is the stretch from its lane into
    // the box.
    paintArrowHead(painter, route[route.size() - 2], route.last());
    if (!edge.label.isEmpty()) {
        // On the middle segment: the lane of an edge that runs back.
        const qsizetype mid = (route.size() - 1) / 2;
        paintEdgeLabel(painter, edge.label, (route[mid] + route[mid + 1]) / 2);
    }
}

void FlowPainter::paintArrowHead(QPainter &painter, QPointF from, QPointF tip) const
{
    // Each of the two strokes runs 9 px back from the tip at ±0.5 rad from the segment's angle,
    // using the pen paintEdge set.
    const qreal angle = std::atan2(tip.y() - from.y(), tip.x() - from.x());
    for (qreal side : {-kArrowSpread, kArrowSpread}) {
        const QPointF back(std::cos(angle + side), std::sin(angle + side));
        painter.drawLine(tip, tip - kArrowLength * back);
    }
}

void FlowPainter::paintEdgeLabel(QPainter &painter, const QString &text, QPointF centre) const
{
    const QFont font = FlowFont::font(kEdgeLabelPixelSize);
    const QFontMetricsF metrics(font);
    // Pads the text by 8 px in width and 4 px in height, both sides together.
    const QSizeF pill(metrics.horizontalAdvance(text) + 8, metrics.height() + 4);
    // No pen, so the pill is filled with the surface colour but not outlined.
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_scheme.surface);
    painter.drawRoundedRect(QRectF(centre - QPointF(pill.width(), pill.height()) / 2, pill),
        kLabelRadius, kLabelRadius);
    // The pen's colour is the text colour drawCentredText uses.
    painter.setPen(m_scheme.onSurface);
    drawCentredText(painter, text, font, centre);
}

void FlowPainter::paintBox(QPainter &painter, const FlowBox &box) const
{
    QPainterPath outline;
    outline.addRoundedRect(box.rect, kBoxRadius, kBoxRadius);
    // Fill first, then stroke, so the outline lies on top; fillPath and strokePath take their own
    // brush and pen.
    painter.fillPath(outline, m_scheme.primaryContainer);
    painter.strokePath(outline, strokePen(m_scheme.primary));
    painter.setPen(m_scheme.onPrimaryContainer);
    drawCentredText(
        painter, shownLabel(box), FlowFont::font(FlowLayout::kLabelPixelSize), box.rect.center());
}

} // namespace Folivra::Core
