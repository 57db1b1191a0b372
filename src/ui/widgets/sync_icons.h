#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>

class QPainter;

namespace Folivra::Ui {

// The pictograms of the sync screen and the cloud sign-in, painted on a 24-unit grid like the
// frame's line icons so they take any theme colour and stay sharp at any size.
enum class SyncIcon {
    CloudUpload,        // a cloud with an arrow going up out of it
    CloudDownload,      // a cloud with an arrow coming down into it
    CloudOff,           // a cloud struck through
    Delete,             // a waste bin
    CreateNewFolder,    // a folder with a plus
    Merge,              // two paths joining into one arrow
    CheckCircleOutline, // a ring with a check mark
    ErrorOutline,       // a ring with an exclamation mark
    Sync,               // two arrows chasing each other round
    OpenInNew,          // a box with an arrow leaving its corner
};

void drawSyncIcon(QPainter &painter, SyncIcon icon, const QRectF &target, const QColor &colour);
QPixmap syncIconPixmap(SyncIcon icon, const QColor &colour, int size, qreal devicePixelRatio);
// Normal and disabled pictures, the disabled one in the second colour.
QIcon syncIcon(SyncIcon icon, const QColor &colour, const QColor &disabled, int size,
    qreal devicePixelRatio);

} // namespace Folivra::Ui
