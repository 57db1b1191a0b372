/*
 * Draws a fixed row of seed colours as circles and reports a released click on one through
 * chosen(). A click does not change m_current, so the ring and check only move when the owner
 * calls setCurrent back. Geometry comes from kSize, kGap and a 3-pixel margin, shared by
 * swatchRect, sizeHint, painting and hit testing.
 */
#include "ui/widgets/theme_swatches.h"

#include "ui/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace Folivra::Ui {

const QList<QRgb> &ThemeSwatches::seeds()
{
    static const QList<QRgb> list {0xFF4C7DF0, 0xFF4F46E5, 0xFF0D9488, 0xFF16A34A, 0xFFF59E0B,
        0xFFDC2626, 0xFF9333EA};
    return list;
}

ThemeSwatches::ThemeSwatches(QWidget *parent)
    : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void ThemeSwatches::setCurrent(QRgb seed)
{
    // Skips the repaint when the seed is unchanged.
    if (m_current == seed)
        return;
    m_current = seed;
    update();
}

// Index 2 starts at 3 + 2 × 38 = 79.
QRect ThemeSwatches::swatchRect(int index) const
{
    // Room around each swatch for the ring.
    return QRect(3 + index * (kSize + kGap), 3, kSize, kSize);
}

QSize ThemeSwatches::sizeHint() const
{
    const int n = int(seeds().size());
    // For the seven seeds: 6 + 7 × 28 + 6 × 10 = 262 wide, 34 high.
    return QSize(6 + n * kSize + (n - 1) * kGap, kSize + 6);
}

void ThemeSwatches::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ring = Theme::current().onSurface;
    for (int i = 0; i < seeds().size(); ++i) {
        const QRectF r = swatchRect(i);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(seeds()[i]));
        p.drawEllipse(r);
        if (seeds()[i] != m_current)
            continue;
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ring, 2.5));
        // Pushing the ring out by half its pen width makes its inner edge meet the swatch's edge.
        p.drawEllipse(r.adjusted(-1.25, -1.25, 1.25, 1.25));
        QPainterPath check;
        check.moveTo(r.left() + r.width() * 0.3, r.top() + r.height() * 0.52);
        check.lineTo(r.left() + r.width() * 0.45, r.top() + r.height() * 0.66);
        check.lineTo(r.left() + r.width() * 0.72, r.top() + r.height() * 0.36);
        p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(check);
    }
}

void ThemeSwatches::mouseReleaseEvent(QMouseEvent *event)
{
    for (int i = 0; i < seeds().size(); ++i) {
        // A release in a gap or the margin matches no swatch and emits nothing.
        if (swatchRect(i).contains(event->position().toPoint())) {
            emit chosen(seeds()[i]);
            return;
        }
    }
}

} // namespace Folivra::Ui
