/*
 * Draws the start-up splash: a vertical gradient painted in paintEvent behind a vertically centred
 * column holding the app icon, the name and a progress ring. The icon is rendered from a bundled
 * SVG at the widget's device pixel ratio and kept in m_icon for the label that shows it.
 */
#include "ui/screens/splash_screen.h"

#include "ui/widgets/circular_progress.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QVBoxLayout>

namespace Folivra::Ui {

namespace {

constexpr int kIconSize = 128;
constexpr qreal kIconRadius = 28;

} // namespace

QPixmap SplashScreen::appIcon(int size, qreal devicePixelRatio, qreal cornerRadius)
{
    // NOTE: drawn from the vector source of icon_1024.png: decoding the 1024-pixel PNG costs
    // about 90 ms, a quarter of the time the window may take to appear; the vector takes 7.
    QSvgRenderer source(QStringLiteral(":/assets/icon.svg"));
    // The pixmap holds size × ratio device pixels; setting the ratio makes the painter work in
    // logical coordinates, so the render rectangle stays 0..size. Size 128 at ratio 2 gives 256 by
    // 256 pixels.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // Filling with transparent first keeps the clipped corners see-through.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // A zero or negative radius skips the clip and leaves square corners.
    if (cornerRadius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(0, 0, size, size), cornerRadius, cornerRadius);
        p.setClipPath(clip);
    }
    source.render(&p, QRectF(0, 0, size, size));
    return pixmap;
}

SplashScreen::SplashScreen(QWidget *parent)
    : QWidget(parent)
    , m_icon(appIcon(kIconSize, devicePixelRatioF(), kIconRadius))
{
    setObjectName(QStringLiteral("splashScreen"));
    auto *column = new QVBoxLayout(this);
    // The stretches before and after the column centre it vertically.
    column->addStretch();

    auto *icon = new QLabel(this);
    icon->setPixmap(m_icon);
    icon->setFixedSize(kIconSize, kIconSize);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(24);

    auto *name = new QLabel(QStringLiteral("Folivra"), this);
    QFont font = name->font();
    font.setPixelSize(22);
    font.setWeight(QFont::DemiBold);
    name->setFont(font);
    QPalette white = name->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    name->setPalette(white);
    column->addWidget(name, 0, Qt::AlignHCenter);
    column->addSpacing(28);

    auto *ring = new CircularProgress(22, 2.5, this);
    QColor ringColour(Qt::white);
    ringColour.setAlphaF(0.7);
    ring->setColour(ringColour);
    column->addWidget(ring, 0, Qt::AlignHCenter);
    column->addStretch();
}

void SplashScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The gradient spans the current height and is rebuilt on each paint, so it follows resizes.
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, QColor::fromRgb(kTopColour));
    gradient.setColorAt(1, QColor::fromRgb(kBottomColour));
    p.fillRect(rect(), gradient);
}

} // namespace Folivra::Ui
