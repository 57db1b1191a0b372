#pragma once

#include "flowchart/flow_graph.h"

#include <QHash>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace Folivra::Core {

struct FlowBox
{
    QString label;
    QRectF rect;
};

// Where every node of a graph goes, in logical pixels. Layers follow the flow (top to bottom
// or left to right); the size includes the 8-pixel margin and the empty band after the last
// layer.
struct FlowLayout
{
    static constexpr qreal kBoxHeight = 40;
    static constexpr qreal kMinBoxWidth = 60;
    static constexpr qreal kMaxBoxWidth = 260;
    static constexpr qreal kBoxPadding = 28; // added to the label's width
    static constexpr qreal kBoxGap = 28; // between the boxes of one layer
    static constexpr qreal kLayerGap = 56;
    static constexpr qreal kMargin = 8;
    static constexpr int kLabelPixelSize = 13;
    static constexpr qreal kBackLane = 16; // between the boxes and each edge that runs back

    FlowDirection direction = FlowDirection::TopDown;
    QList<FlowBox> boxes; // in node order
    QHash<QString, qsizetype> boxIndex; // node id → index into boxes
    QList<FlowEdge> edges;
    // Per edge, the points it runs through, the arrow at the last. An edge that goes with the
    // flow is a straight line between the boxes; one that goes back (a cycle, a loop onto its
    // own box) leaves the boxes' side and runs in a lane of its own beyond them, so no box
    // covers it. Empty when an end has no box.
    QList<QList<QPointF>> routes;
    QSizeF size;

    static FlowLayout compute(const FlowGraph &graph);

    // Nothing when the id has no box.
    const FlowBox *box(const QString &id) const;
};

} // namespace Folivra::Core
