#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>

class QPainter;

namespace Folivra::Ui {

// The pictograms of the profile and the screens it opens (sync, cloud sign-in), painted on a
// 24-unit grid like the frame's line icons so they take any theme colour and stay sharp at any
// size.
enum class ProfileIcon {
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
    Refresh,            // one arrow turning round
    Cloud,              // a cloud
    Palette,            // a painter's palette with three dabs
    EditNote,           // a page with a pencil
    Storage,            // two stacked drives
    Cleaning,           // a broom
    Info,               // a ring with an "i"
    SystemUpdate,       // a device with an arrow down into it
    Book,               // a closed book
};

void drawProfileIcon(QPainter &painter, ProfileIcon icon, const QRectF &target, const QColor &colour);
QPixmap profileIconPixmap(ProfileIcon icon, const QColor &colour, int size, qreal devicePixelRatio);
// Normal and disabled pictures, the disabled one in the second colour.
QIcon profileIcon(ProfileIcon icon, const QColor &colour, const QColor &disabled, int size,
    qreal devicePixelRatio);

} // namespace Folivra::Ui
