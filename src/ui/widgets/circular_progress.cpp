/*
 * Draws a 270-degree arc that a timer turns 6 degrees every 16 ms while the widget is shown: 60
 * frames of 16 ms, about one turn per second. Hiding the widget stops the timer. The colour falls
 * back to the palette's highlight while none has been set.
 */
#include "ui/widgets/circular_progress.h"

#include <QPainter>

namespace Folivra::Ui {

namespace {
constexpr int kFrameMs = 16;
constexpr int kDegreesPerFrame = 6;
constexpr int kArcDegrees = 270;
} // namespace

CircularProgress::CircularProgress(int diameter, qreal strokeWidth, QWidget *parent)
    : QWidget(parent)
    , m_strokeWidth(strokeWidth)
{
    setFixedSize(diameter, diameter);
    m_timer.setInterval(kFrameMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // The modulo keeps the angle within 0 to 359.
        m_angle = (m_angle + kDegreesPerFrame) % 360;
        update();
    });
}

void CircularProgress::setColour(const QColor &colour)
{
    m_colour = colour;
    update();
}

void CircularProgress::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // An invalid, default-constructed colour means none was set, so a palette change recolours the
    // arc.
    const QColor colour = m_colour.isValid() ? m_colour : palette().color(QPalette::Highlight);
    painter.setPen(QPen(colour, m_strokeWidth, Qt::SolidLine, Qt::RoundCap));
    // Half the stroke is taken in from each edge, so the wide pen and its round caps stay inside
    // the widget.
    const qreal inset = m_strokeWidth / 2;
    const QRectF arc = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // QPainter angles are in sixteenths of a degree, counter-clockwise.
    painter.drawArc(arc, -m_angle * 16, kArcDegrees * 16);
}

void CircularProgress::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer.start();
}

void CircularProgress::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

} // namespace Folivra::Ui
