#pragma once

#include "flowchart/flow_graph.h"
#include "flowchart/flow_layout.h"
#include "theme/color_scheme.h"

#include <QCoro/QCoroTask>

#include <QByteArray>

#include <optional>

namespace Folivra::Core {

// A flowchart made ready for print: the logical size (margin included) at which it is meant to
// be placed, and its PNG bytes at three image pixels per logical pixel, or no bytes when it was
// only measured: whoever places it then draws it from its source.
struct FlowRaster
{
    double w = 0;
    double h = 0;
    QByteArray png;
};

// A diagram source that parsed: the entry point for showing (the Ui view of the same name
// wraps it) and for rasterising flowcharts.
class MermaidFlowchart
{
public:
    // Nothing when the text is not a diagram or declares no node.
    static std::optional<MermaidFlowchart> tryParse(const QString &source);

    // Always drawn on white in the light scheme of the seed #1565C0, whatever the screen shows.
    // Nothing when the text does not parse, or when PNG encoding gives no bytes.
    static QCoro::Task<std::optional<FlowRaster>> rasterizeToPng(QString source);

    // The size rasterizeToPng gives, without drawing anything: the png stays empty. Nothing
    // when the text does not parse. What the PDF needs, since it draws flowcharts as lines.
    static QCoro::Task<std::optional<FlowRaster>> measureForPrint(QString source);

    // The raster of an already parsed diagram; it is synchronous, rasterizeToPng wraps it.
    std::optional<FlowRaster> rasterize() const;
    // Its size alone, as rasterize gives it.
    FlowRaster measure() const;

    // The colours of every flowchart drawn outside the screen (rasters, PDF): the light scheme
    // of the seed #1565C0, on white.
    static const ColorScheme &printScheme();

    const FlowGraph &graph() const { return m_graph; }
    // Recomputed on every call: labels are measured afresh each time.
    FlowLayout layout() const { return FlowLayout::compute(m_graph); }

private:
    explicit MermaidFlowchart(FlowGraph graph)
        : m_graph(std::move(graph))
    { }

    FlowGraph m_graph;
};

} // namespace Folivra::Core
