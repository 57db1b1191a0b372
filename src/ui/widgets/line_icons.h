#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>

class QPainter;

namespace Folivra::Ui {

// The few pictograms the frame needs, drawn with the painter so they take any theme colour and
// stay sharp at any size. Drawn on a 24-unit grid scaled to the target rectangle.
enum class LineIcon {
    Notes,         // three lines of text
    History,       // a clock with a turning-back arrow
    Person,        // head and shoulders, filled
    PersonOutline, // head and shoulders, outlined
    Document,      // a page with a folded corner and lines
};

void drawLineIcon(QPainter &painter, LineIcon icon, const QRectF &target, const QColor &colour);

// The icon as a pixmap of size × size logical pixels at the given device pixel ratio.
QPixmap lineIconPixmap(LineIcon icon, const QColor &colour, int size, qreal devicePixelRatio);

} // namespace Folivra::Ui
