/*
 * Checks MermaidFlowchart. tryParse accepts only text that gives at least one node.
 * rasterizeToPng, awaited here through QCoro::waitFor, draws the chart as a PNG on white at three
 * times its logical size, where the logical size is the layout plus an 8-unit margin on each side.
 */
#include "flowchart/mermaid_flowchart.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include <QImage>

#include <cmath>

using namespace Folivra::Core;

TEST(MermaidFlowchart, TryParseRefusesTextsWithoutNodes)
{
    EXPECT_FALSE(MermaidFlowchart::tryParse(QStringLiteral("A --> B")));
    EXPECT_FALSE(MermaidFlowchart::tryParse(QStringLiteral("graph TD\n%% nothing")));
    const auto chart = MermaidFlowchart::tryParse(QStringLiteral("graph TD\nA"));
    // A bare id does not count as a node line, so this text still has no nodes.
    EXPECT_FALSE(chart) << "a bare id without brackets is not a node line";
    EXPECT_TRUE(MermaidFlowchart::tryParse(QStringLiteral("graph TD\nA[]")));
}

TEST(MermaidFlowchart, RasterIsThreeTimesTheLogicalSizeOnWhite)
{
    const QString source = QStringLiteral("flowchart LR\nA[Start] --> B(A longer label)\n"
                                          "B -->|yes| C{End}\nB --> A");
    const auto chart = MermaidFlowchart::tryParse(source);
    ASSERT_TRUE(chart);
    // The logical size adds 16 to each dimension of the layout, 8 for each side.
    const QSizeF logical = chart->layout().size + QSizeF(16, 16);

    const auto raster = QCoro::waitFor(MermaidFlowchart::rasterizeToPng(source));
    ASSERT_TRUE(raster);
    EXPECT_DOUBLE_EQ(raster->w, logical.width());
    EXPECT_DOUBLE_EQ(raster->h, logical.height());
    // The width must be fractional, so the pixel-size check below shows that rounding goes up.
    EXPECT_NE(raster->w, std::floor(raster->w)) << "the case should exercise rounding up";

    const QImage image = QImage::fromData(raster->png, "PNG");
    ASSERT_FALSE(image.isNull());
    // The image is ceil(3 × logical) pixels in each direction; for example a width of 200.5 gives
    // 601.5, which becomes 602.
    EXPECT_EQ(image.size(), QSize(int(std::ceil(3 * raster->w)), int(std::ceil(3 * raster->h))));
    for (QPoint corner : {QPoint(0, 0), QPoint(image.width() - 1, 0), QPoint(0, image.height() - 1),
             QPoint(image.width() - 1, image.height() - 1)})
        EXPECT_EQ(image.pixel(corner), qRgb(255, 255, 255));

    // Inside a box, clear of its label, lies the light blue container colour.
    const QRectF first = chart->layout().boxes.first().rect;
    // The point is 5 units inside the first box's left side at its middle height, moved by the
    // 8-unit margin, then scaled by 3 into image pixels.
    const QPointF inside = (QPointF(first.left() + 5, first.center().y()) + QPointF(8, 8)) * 3;
    const QRgb box = image.pixel(inside.toPoint());
    EXPECT_NE(box, qRgb(255, 255, 255));
    EXPECT_GT(qBlue(box), qRed(box));
}

TEST(MermaidFlowchart, RasterOfANonDiagramIsNothing)
{
    EXPECT_FALSE(QCoro::waitFor(MermaidFlowchart::rasterizeToPng(QStringLiteral("A --> B"))));
    // Text with no header, and a header with no nodes, both give no raster.
    EXPECT_FALSE(QCoro::waitFor(MermaidFlowchart::rasterizeToPng(QStringLiteral("graph LR"))));
}
