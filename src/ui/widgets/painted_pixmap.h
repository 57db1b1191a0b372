#pragma once

#include <QPainter>
#include <QPixmap>

namespace Folivra::Ui {

// A transparent square pixmap of `size` logical pixels at the given device pixel ratio, with
// `paint` drawing into it in logical pixels.
template<typename Paint>
QPixmap paintedPixmap(int size, qreal devicePixelRatio, Paint &&paint)
{
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(painter);
    return pixmap;
}

} // namespace Folivra::Ui
