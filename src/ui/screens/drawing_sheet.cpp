/*
 * Shows the drawing's sheet scaled to fit the widget and centred in it, and turns left-button
 * drags into strokes: a press on the sheet starts a stroke, moves while the button is held extend
 * it, and the release ends the drag. sheetRect alone decides where the sheet sits on screen, and
 * paintEvent and toCanvas both take their scale from it, so what is painted and what is recorded
 * always line up.
 */
#include "ui/screens/drawing_sheet.h"

#include "drawing/drawing.h"

#include <QMouseEvent>
#include <QPainter>

namespace Folivra::Ui {

using Core::Drawing;

DrawingSheet::DrawingSheet(Drawing &drawing, QWidget *parent)
    : QWidget(parent)
    , m_drawing(drawing)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setCursor(Qt::CrossCursor);
}

QRectF DrawingSheet::sheetRect() const
{
    // The smaller of the two axis ratios, so the whole sheet fits; e.g. a 2000 × 1400 widget with
    // a 1000 × 1400 sheet gives scale 1, and the sheet is placed 500 px from the left edge.
    const qreal scale = std::min(width() / Drawing::kSheetWidth, height() / Drawing::kSheetHeight);
    const QSizeF shown(Drawing::kSheetWidth * scale, Drawing::kSheetHeight * scale);
    return {QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown};
}

std::optional<QPointF> DrawingSheet::toCanvas(QPointF position) const
{
    const QRectF sheet = sheetRect();
    // Guards the division below, which would otherwise divide by a zero scale before layout.
    if (sheet.width() <= 0 || sheet.height() <= 0)
        return std::nullopt;
    return (position - sheet.topLeft()) / (sheet.width() / Drawing::kSheetWidth);
}

void DrawingSheet::paintEvent(QPaintEvent *)
{
    const QRectF sheet = sheetRect();
    if (sheet.isEmpty())
        return;
    QPainter painter(this);
    painter.fillRect(sheet, Qt::white);
    painter.save();
    painter.setClipRect(sheet);
    // The drawing paints in sheet units, multiplied by the factor passed, starting from the
    // sheet's top-left corner and clipped to the sheet.
    painter.translate(sheet.topLeft());
    m_drawing.paint(painter, sheet.width() / Drawing::kSheetWidth);
    painter.restore();
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    // Inset by half a pixel so the 1 px border falls on whole pixels inside the sheet.
    painter.drawRect(sheet.adjusted(0.5, 0.5, -0.5, -0.5));
}

void DrawingSheet::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !sheetRect().contains(event->position()))
        return QWidget::mousePressEvent(event);
    const auto point = toCanvas(event->position());
    if (!point)
        return;
    m_dragging = true;
    m_drawing.start(*point);
    update();
    // Only the press emits this; the moves that follow repaint without signalling.
    Q_EMIT strokesChanged();
}

void DrawingSheet::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return QWidget::mouseMoveEvent(event);
    // The widget keeps the mouse while the button is down, so a drag that leaves the sheet,
    // or the window, goes on recording.
    if (const auto point = toCanvas(event->position())) {
        m_drawing.extend(*point);
        update();
    }
}

void DrawingSheet::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

} // namespace Folivra::Ui
