#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace Folivra::Ui {

// The pictograms of the update screen, painted on a 24-unit grid like the frame's line icons.
enum class UpdateIcon {
    CheckCircle, // a filled disc with the check mark cut out
    SystemUpdate, // a device with an arrow pointing down into it
    Download, // an arrow down onto a tray
    Globe, // a globe with meridian and parallels
};

QPixmap updateIconPixmap(UpdateIcon icon, const QColor &colour, int size, qreal devicePixelRatio);
QIcon updateIcon(UpdateIcon icon, const QColor &colour, int size, qreal devicePixelRatio);

} // namespace Folivra::Ui
