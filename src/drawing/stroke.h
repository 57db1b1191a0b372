#pragma once

#include <QColor>
#include <QList>
#include <QPointF>

namespace Folivra::Core {

// One continuous line of a drawing, in sheet units (the sheet is 1000 × 1400). It has at least
// one point from the moment it is started.
struct Stroke
{
    QColor colour; // opaque
    double width = 3;
    QList<QPointF> points;

    bool operator==(const Stroke &) const = default;
};

} // namespace Folivra::Core
