/*
 * Keeps a drawing as a list of strokes: start appends one in the current pen or eraser, extend
 * grows the newest, undo drops it, and SVG text goes out and comes back through DrawingSvg.
 */
#include "drawing/drawing.h"

#include "drawing/drawing_svg.h"

#include <QPainter>
#include <QPainterPath>

namespace Folivra::Core {

const std::array<QColor, 5> &Drawing::palette()
{
    static const std::array<QColor, 5> colours
        = {QColor(0x00, 0x00, 0x00), QColor(0x4C, 0x7D, 0xF0), QColor(0xF4, 0x43, 0x36),
            QColor(0x4C, 0xAF, 0x50), QColor(0xFF, 0x98, 0x00)};
    return colours;
}

void Drawing::start(QPointF point)
{
    Stroke stroke;
    // An eraser stroke is a white stroke kEraserFactor times the pen width, so a pen width of 3
    // gives a stroke 12 wide.
    stroke.colour = m_erasing ? QColor(Qt::white) : m_penColour;
    stroke.width = m_erasing ? m_penWidth * kEraserFactor : m_penWidth;
    stroke.points.append(point);
    m_strokes.append(stroke);
}

void Drawing::extend(QPointF point)
{
    if (!m_strokes.isEmpty())
        m_strokes.last().points.append(point);
}

void Drawing::undo()
{
    if (!m_strokes.isEmpty())
        m_strokes.removeLast();
}

void Drawing::clear()
{
    m_strokes.clear();
}

QString Drawing::toSvg() const
{
    return DrawingSvg::toSvg(m_strokes);
}

void Drawing::parseSvg(const QString &text)
{
    // This appends rather than replaces, so parsing onto a non-empty drawing keeps the strokes
    // already there.
    m_strokes.append(DrawingSvg::parseSvg(text));
}

void Drawing::paint(QPainter &painter, qreal scale) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    for (const Stroke &stroke : m_strokes) {
        // One point makes no segment, so such strokes are skipped here, though toSvg still writes
        // them.
        if (stroke.points.size() < 2)
            continue;
        QPainterPath path(stroke.points.first() * scale);
        for (qsizetype i = 1; i < stroke.points.size(); ++i)
            path.lineTo(stroke.points[i] * scale);
        painter.setPen(
            QPen(stroke.colour, stroke.width * scale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(path);
    }
    painter.restore();
}

} // namespace Folivra::Core
