#pragma once

#include "flowchart/flow_layout.h"
#include "theme/color_scheme.h"

class QPainter;

namespace Folivra::Core {

// Draws a laid-out flowchart at its own coordinates (the caller translates for the margin):
// all edges first, then the boxes over their ends.
class FlowPainter
{
public:
    FlowPainter(const FlowLayout &layout, const ColorScheme &scheme)
        : m_layout(layout)
        , m_scheme(scheme)
    { }

    void paint(QPainter &painter) const;

    // The label as drawn inside its box: on one line, cut with "…" where it does not fit.
    static QString shownLabel(const FlowBox &box);

private:
    void paintEdge(QPainter &painter, const FlowEdge &edge, const QList<QPointF> &route) const;
    void paintArrowHead(QPainter &painter, QPointF from, QPointF tip) const;
    void paintEdgeLabel(QPainter &painter, const QString &text, QPointF centre) const;
    void paintBox(QPainter &painter, const FlowBox &box) const;

    const FlowLayout &m_layout;
    const ColorScheme &m_scheme;
};

} // namespace Folivra::Core
