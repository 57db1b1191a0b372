/*
 * Turns a parsed graph into box positions and edge routes. levelsOf gives each node its
 * longest-path depth, and nodes of equal depth form a layer. Layers are placed in increasing depth
 * along the flow, each centred across it, with box widths measured from the labels in the
 * flowchart font. Each edge then gets a route: a straight two-point line when it goes forward, or
 * a four-point detour through a lane of its own beyond all boxes when it does not. Finally the
 * size is widened so every lane fits.
 */
#include "flowchart/flow_layout.h"

#include "flowchart/flow_font.h"

#include <QFontMetricsF>

#include <algorithm>
#include <map>

namespace Folivra::Core {

namespace {
// Longest-path levels. A cycle would raise its levels for ever, so the passes are capped at the
// node count; the levels then stay as the last pass left them.
QList<int> levelsOf(const FlowGraph &graph)
{
    // All levels start at 0 and each edge lifts its target to one past its source: A→B, B→C, A→C
    // gives 0, 1, 2.
    QList<int> level(graph.nodes.size(), 0);
    // With a cycle A→B→A every pass changes something, so only the cap ends the loop.
    for (qsizetype pass = 0; pass < graph.nodes.size(); ++pass) {
        bool changed = false;
        for (const FlowEdge &edge : graph.edges) {
            const qsizetype from = graph.indexOf(edge.from);
            const qsizetype to = graph.indexOf(edge.to);
            if (from < 0 || to < 0)
                continue;
            if (level[to] < level[from] + 1) {
                level[to] = level[from] + 1;
                changed = true;
            }
        }
        if (!changed)
            break;
    }
    return level;
}

qreal boxWidth(const QFontMetricsF &metrics, const QString &label)
{
    // A label 100 px wide gives a 128 px box; an empty one 60, a 300 px one 260.
    return std::clamp(metrics.horizontalAdvance(label) + FlowLayout::kBoxPadding,
        FlowLayout::kMinBoxWidth, FlowLayout::kMaxBoxWidth);
}
} // namespace

FlowLayout FlowLayout::compute(const FlowGraph &graph)
{
    FlowLayout laid;
    laid.direction = graph.direction;
    laid.edges = graph.edges;
    const bool topDown = graph.direction == FlowDirection::TopDown;
    const QFontMetricsF metrics(FlowFont::font(kLabelPixelSize));

    // Boxes keep node order; layers hold indexes into them, in order of first mention.
    const QList<int> levels = levelsOf(graph);
    // std::map visits the layers in ascending level order.
    std::map<int, QList<qsizetype>> layers;
    for (qsizetype i = 0; i < graph.nodes.size(); ++i) {
        const FlowNode &node = graph.nodes[i];
        laid.boxes.append({node.label, QRectF(0, 0, boxWidth(metrics, node.label), kBoxHeight)});
        laid.boxIndex.insert(node.id, i);
        layers[levels[i]].append(i);
    }

    // The extent across the flow: box width in a top-down chart, box height in a left-to-right
    // one.
    auto crossExtent = [&](const FlowBox &box) { return topDown ? box.rect.width() : kBoxHeight; };
    auto layerExtent = [&](const QList<qsizetype> &layer) {
        qreal sum = 0;
        for (qsizetype i : layer)
            sum += crossExtent(laid.boxes[i]) + kBoxGap;
        // Drops the gap added after the last box; every layer holds at least one box.
        return sum - kBoxGap;
    };
    qreal cross = 0;
    for (const auto &[level, layer] : layers)
        cross = std::max(cross, layerExtent(layer));

    qreal along = kMargin;
    for (const auto &[level, layer] : layers) {
        // Centres the layer in the widest one: cross 300 and a 128-wide layer start at 86 + 8 =
        // 94.
        qreal across = (cross - layerExtent(layer)) / 2 + kMargin;
        qreal widest = 0;
        for (qsizetype i : layer) {
            QRectF &rect = laid.boxes[i].rect;
            rect.moveTo(topDown ? QPointF(across, along) : QPointF(along, across));
            across += crossExtent(laid.boxes[i]) + kBoxGap;
            widest = std::max(widest, rect.width());
        }
        // Top-down layers are all one box high; left-to-right ones are as thick as their widest
        // box. Two top-down layers end with along = 8 + 2 × (40 + 56) = 200.
        along += (topDown ? kBoxHeight : widest) + kLayerGap;
    }
    laid.size = topDown ? QSizeF(cross + 2 * kMargin, along) : QSizeF(along, cross + 2 * kMargin);

    // Edges that go back run beyond the boxes, each in its own lane: to the right of a
    // top-down chart, below a left-to-right one.
    qreal beyond = 0;
    // The far side of the farthest box: its right edge top-down, its bottom edge left-to-right.
    for (const FlowBox &box : std::as_const(laid.boxes))
        beyond = std::max(beyond, topDown ? box.rect.right() : box.rect.bottom());
    int lanes = 0;
    for (const FlowEdge &edge : std::as_const(laid.edges)) {
        const FlowBox *from = laid.box(edge.from);
        const FlowBox *to = laid.box(edge.to);
        if (!from || !to) {
            laid.routes.append(QList<QPointF>());
            continue;
        }
        const QRectF a = from->rect;
        const QRectF b = to->rect;
        // "<=" also sends edges within one layer and loops onto their own box through a lane.
        const bool back = topDown ? b.top() <= a.top() : b.left() <= a.left();
        if (!back) {
            laid.routes.append(topDown
                    ? QList<QPointF> {{a.center().x(), a.bottom()}, {b.center().x(), b.top()}}
                    : QList<QPointF> {{a.right(), a.center().y()}, {b.left(), b.center().y()}});
            continue;
        }
        // The first back edge runs at beyond + 16, the second at beyond + 32.
        const qreal lane = beyond + kBackLane * ++lanes;
        // A loop onto its own box leaves and comes back a little apart, so it shows as a loop.
        const qreal apart = from == to ? 8 : 0;
        // With apart 8, a top-down loop leaves 8 above the box's centre and returns 8 below it.
        const QPointF out = topDown ? QPointF(a.right(), a.center().y() - apart)
                                    : QPointF(a.center().x() - apart, a.bottom());
        const QPointF in = topDown ? QPointF(b.right(), b.center().y() + apart)
                                   : QPointF(b.center().x() + apart, b.bottom());
        laid.routes.append(topDown
                ? QList<QPointF> {out, {lane, out.y()}, {lane, in.y()}, in}
                : QList<QPointF> {out, {out.x(), lane}, {in.x(), lane}, in});
    }
    if (lanes > 0) {
        // Leaves one more lane's width free past the last lane.
        const qreal needed = beyond + kBackLane * (lanes + 1);
        if (topDown)
            laid.size.setWidth(std::max(laid.size.width(), needed));
        else
            laid.size.setHeight(std::max(laid.size.height(), needed));
    }
    return laid;
}

const FlowBox *FlowLayout::box(const QString &id) const
{
    const qsizetype i = boxIndex.value(id, -1);
    return i < 0 ? nullptr : &boxes[i];
}

} // namespace Folivra::Core
