#pragma once

#include "drawing/stroke.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>

#include <array>

class QPainter;

namespace Folivra::Core {

// The drawing pad's model: strokes on a fixed portrait sheet, and the pen that starts new ones.
// Pen changes affect only strokes started afterwards.
class Drawing
{
public:
    static constexpr double kSheetWidth = 1000;
    static constexpr double kSheetHeight = 1400;
    static constexpr double kMinPenWidth = 1;
    static constexpr double kMaxPenWidth = 12;
    // The eraser paints white over what lies below; it removes nothing.
    static constexpr double kEraserFactor = 4;

    // Black, blue, red, green, orange.
    static const std::array<QColor, 5> &palette();

    const QList<Stroke> &strokes() const { return m_strokes; }
    bool isEmpty() const { return m_strokes.isEmpty(); }

    QColor penColour() const { return m_penColour; }
    void setPenColour(const QColor &colour) { m_penColour = colour; }
    double penWidth() const { return m_penWidth; }
    void setPenWidth(double width) { m_penWidth = width; }
    bool isErasing() const { return m_erasing; }
    void setErasing(bool erasing) { m_erasing = erasing; }

    // Points are in sheet units and may lie outside the sheet: nothing is clamped.
    void start(QPointF point);
    // Extends the last stroke; without any stroke it does nothing.
    void extend(QPointF point);
    void undo();
    void clear();

    QString toSvg() const;
    // Appends what the text holds in the drawing's SVG form; see DrawingSvg::parseSvg.
    void parseSvg(const QString &text);

    // Paints the strokes with every coordinate and width multiplied by scale. The sheet's
    // background is the caller's; a stroke of a single point draws nothing.
    void paint(QPainter &painter, qreal scale) const;

private:
    QList<Stroke> m_strokes;
    QColor m_penColour = Qt::black;
    double m_penWidth = 3;
    bool m_erasing = false;
};

} // namespace Folivra::Core
