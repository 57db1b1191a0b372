#include "flowchart/mermaid_flowchart.h"

#include "flowchart/flow_painter.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <cmath>

namespace Folivra::Core {

namespace {
constexpr qreal kRasterScale = 3;
} // namespace

const ColorScheme &MermaidFlowchart::printScheme()
{
    static const ColorScheme scheme = ColorScheme::light(0xFF1565C0);
    return scheme;
}

std::optional<MermaidFlowchart> MermaidFlowchart::tryParse(const QString &source)
{
    auto graph = FlowGraph::parse(source);
    if (!graph || graph->nodes.isEmpty())
        return std::nullopt;
    return MermaidFlowchart(std::move(*graph));
}

QCoro::Task<std::optional<FlowRaster>> MermaidFlowchart::rasterizeToPng(QString source)
{
    const auto chart = tryParse(source);
    if (!chart)
        co_return std::nullopt;
    co_return chart->rasterize();
}

QCoro::Task<std::optional<FlowRaster>> MermaidFlowchart::measureForPrint(QString source)
{
    const auto chart = tryParse(source);
    if (!chart)
        co_return std::nullopt;
    co_return chart->measure();
}

namespace {
// The logical size of a laid out chart with its margin.
QSizeF printSize(const FlowLayout &laid)
{
    return laid.size + QSizeF(2, 2) * FlowLayout::kMargin;
}
} // namespace

FlowRaster MermaidFlowchart::measure() const
{
    const QSizeF size = printSize(layout());
    return FlowRaster {size.width(), size.height(), {}};
}

std::optional<FlowRaster> MermaidFlowchart::rasterize() const
{
    const FlowLayout laid = layout();
    const QSizeF size = printSize(laid);
    const qreal w = size.width();
    const qreal h = size.height();

    QImage image(
        int(std::ceil(w * kRasterScale)), int(std::ceil(h * kRasterScale)), QImage::Format_RGB32);
    // NOTE: the whole image is white, not only the logical rectangle: rounding the pixel size
    // up would otherwise leave a sliver of undefined pixels along the right and bottom.
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.scale(kRasterScale, kRasterScale);
        painter.translate(FlowLayout::kMargin, FlowLayout::kMargin);
        FlowPainter(laid, printScheme()).paint(painter);
    }

    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG") || png.isEmpty())
        return std::nullopt;
    return FlowRaster {w, h, png};
}

} // namespace Folivra::Core
