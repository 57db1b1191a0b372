#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace Folivra::Ui {

// The pictograms of the library browser, drawn with the painter on a 24-unit grid so they take
// any theme colour and stay sharp at any size.
enum class ListIcon {
    Add,
    ChevronRight,
    ChevronLeft,
    CloudUpload,
    CreateFolder,
    Delete,
    Document,
    Folder,
    Home,
    Import,
    Lock,
    More,
    Move,
    PaperClip,
    Refresh,
    Rename,
    Search,
};

void paintListIcon(QPainter &painter, ListIcon icon, const QRectF &target, const QColor &colour);

// An icon for buttons, menus and fields. Without a colour it takes the palette's text colour
// when painted; disabled, the palette's disabled text colour.
QIcon listIcon(ListIcon icon, const QColor &colour = QColor());

// The chevron that points the way the reading goes: right, or left in a right-to-left layout.
ListIcon chevronForward(Qt::LayoutDirection direction);

} // namespace Folivra::Ui
