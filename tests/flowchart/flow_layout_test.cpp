#include "flowchart/flow_font.h"
#include "flowchart/flow_layout.h"
#include "flowchart/flow_painter.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QFontMetricsF>

using namespace Folivra::Core;

namespace {
FlowLayout layoutOf(const QString &source)
{
    const auto graph = FlowGraph::parse(source);
    EXPECT_TRUE(graph.has_value());
    return FlowLayout::compute(graph.value_or(FlowGraph()));
}

QRectF rectOf(const FlowLayout &laid, const char *id)
{
    const FlowBox *box = laid.box(QString::fromLatin1(id));
    EXPECT_NE(box, nullptr) << id;
    return box ? box->rect : QRectF();
}
} // namespace

// Every one-letter label is narrower than 32 px at 13 px, so each box is the 60 × 40 minimum.
// Layers: [A] at level 0, extent 60; [B, C] at level 1, extent 60 + 28 + 60 = 148 = C.
// A: left (148 − 60) / 2 + 8 = 52, top 8. B: left (148 − 148) / 2 + 8 = 8, top 8 + 40 + 56 = 104;
// C: left 8 + 60 + 28 = 96. Size: 148 + 16 wide, 8 + 2 × 96 = 200 high. The edge A→B runs from
// the middle of A's bottom (52 + 30, 8 + 40) to the middle of B's top (8 + 30, 104).
TEST(FlowLayout, WorkedTopDownExample)
{
    const FlowLayout laid = layoutOf(QStringLiteral("graph TD\nA --> B\nA --> C"));
    EXPECT_EQ(rectOf(laid, "A"), QRectF(52, 8, 60, 40));
    EXPECT_EQ(rectOf(laid, "B"), QRectF(8, 104, 60, 40));
    EXPECT_EQ(rectOf(laid, "C"), QRectF(96, 104, 60, 40));
    EXPECT_EQ(laid.size, QSizeF(164, 200));

    const QRectF a = rectOf(laid, "A");
    const QRectF b = rectOf(laid, "B");
    EXPECT_EQ(QPointF(a.center().x(), a.bottom()), QPointF(82, 48));
    EXPECT_EQ(QPointF(b.center().x(), b.top()), QPointF(38, 104));
}

TEST(FlowLayout, LeftToRightPlacesLayersAcrossAndKeepsTheBandAfterTheLast)
{
    const FlowLayout laid = layoutOf(QStringLiteral("graph LR\nA --> B\nA --> C"));
    // Across the flow every box counts 40: layers [A] (40) and [B, C] (40 + 28 + 40 = 108).
    EXPECT_EQ(rectOf(laid, "A"), QRectF(8, 8 + 34, 60, 40));
    EXPECT_EQ(rectOf(laid, "B"), QRectF(8 + 60 + 56, 8, 60, 40));
    EXPECT_EQ(rectOf(laid, "C"), QRectF(8 + 60 + 56, 8 + 68, 60, 40));
    EXPECT_EQ(laid.size, QSizeF(8 + 2 * (60 + 56), 108 + 16));
}

TEST(FlowLayout, LongestPathDecidesTheLayerAndFirstMentionTheOrder)
{
    // D is reached directly from A and through B; the longer path puts it below B. Level 2 is
    // the third row although no node has level 1 besides B and C.
    const FlowLayout laid
        = layoutOf(QStringLiteral("graph TD\nA --> D\nC --> X\nA --> B\nB --> D"));
    EXPECT_EQ(rectOf(laid, "A").top(), 8);
    EXPECT_EQ(rectOf(laid, "C").top(), 8);
    EXPECT_LT(rectOf(laid, "A").left(), rectOf(laid, "C").left());
    EXPECT_EQ(rectOf(laid, "B").top(), 104);
    EXPECT_EQ(rectOf(laid, "X").top(), 104);
    EXPECT_LT(rectOf(laid, "X").left(), rectOf(laid, "B").left());
    EXPECT_EQ(rectOf(laid, "D").top(), 200);
}

TEST(FlowLayout, TwoNodeCycleTerminatesWithBothBoxes)
{
    // Two passes: A→B, B→A raise the levels to B 1, A 2, then B 3, A 4; the limit stops there.
    const FlowLayout laid = layoutOf(QStringLiteral("graph TD\nA --> B\nB --> A"));
    ASSERT_EQ(laid.boxes.size(), 2);
    EXPECT_EQ(laid.edges.size(), 2);
    EXPECT_EQ(rectOf(laid, "B").top(), 8);
    EXPECT_EQ(rectOf(laid, "A").top(), 104);
    // The edge back up to B runs in a lane right of the boxes (68 + 16), and the chart keeps a
    // lane's width beyond it: 68 + 2 × 16.
    EXPECT_EQ(laid.size, QSizeF(100, 200));
}

TEST(FlowLayout, BoxWidthFollowsTheMeasuredLabelWithinBounds)
{
    const QFontMetricsF metrics(FlowFont::font(13));
    const QString medium = QStringLiteral("Check the input");
    const QString longLabel(300, u'x');
    const FlowLayout laid
        = layoutOf(QStringLiteral("graph TD\nA[%1]\nB[%2]\nC[x]").arg(medium, longLabel));

    EXPECT_DOUBLE_EQ(laid.boxes[0].rect.width(), metrics.horizontalAdvance(medium) + 28);
    EXPECT_EQ(laid.boxes[1].rect.width(), 260);
    EXPECT_EQ(laid.boxes[2].rect.width(), 60);
    const QString shown = FlowPainter::shownLabel(laid.boxes[1]);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(metrics.horizontalAdvance(shown), 260 - 12);
    EXPECT_EQ(FlowPainter::shownLabel(laid.boxes[0]), medium);
}

TEST(FlowLayout, MeasuringFontIsTheBuiltInUnhintedFace)
{
    // DejaVu Sans: "A" advances 1401 of 2048 font units; unhinted, 13 px gives 8.89 px
    // on any machine.
    const QFont font = FlowFont::font(13);
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("DejaVu Sans"));
    EXPECT_NEAR(
        QFontMetricsF(font).horizontalAdvance(QStringLiteral("A")), 1401.0 / 2048 * 13, 0.01);
}

// The edge that closes a cycle runs in a lane beside the boxes, never across one, and the
// chart is wide enough for the lane.
TEST(FlowLayout, TheEdgeBackOfACycleRunsBesideTheBoxes)
{
    for (const char *source : {"graph TD\nA --> B\nB --> C\nC --> A", "graph LR\nA --> B\nB --> A",
             "graph TD\nA --> A"}) {
        const FlowLayout laid = layoutOf(QString::fromLatin1(source));
        ASSERT_EQ(laid.routes.size(), laid.edges.size()) << source;
        QList<QPointF> back;
        for (const QList<QPointF> &route : laid.routes) {
            if (route.size() == 4)
                back = route;
        }
        ASSERT_EQ(back.size(), 4) << source;
        for (qsizetype i = 0; i + 1 < back.size(); ++i) {
            const QRectF segment = QRectF(back[i], back[i + 1]).normalized().adjusted(-0.5, -0.5,
                0.5, 0.5);
            for (const FlowBox &box : laid.boxes) {
                // Touching a box's edge (where the edge leaves and arrives) is fine; crossing
                // its inside is not.
                EXPECT_FALSE(segment.intersects(box.rect.adjusted(1, 1, -1, -1)))
                    << source << " segment " << i << " crosses " << box.label.toStdString();
            }
            EXPECT_LE(segment.right(), laid.size.width()) << source;
            EXPECT_LE(segment.bottom(), laid.size.height()) << source;
        }
    }
}

// A label keeps its own reading order whatever the direction of the window around it: in an
// Arabic interface "Ready?" is not drawn "?Ready".
TEST(FlowPainter, LabelsKeepTheirOwnDirectionInARightToLeftInterface)
{
    const FlowLayout laid = layoutOf(QStringLiteral("graph TD\nA[Ready?] --> B[جاهز؟]"));
    const ColorScheme scheme = ColorScheme::light(0xff6750a4);
    auto draw = [&](Qt::LayoutDirection direction) {
        QImage image(laid.size.toSize(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setLayoutDirection(direction);
        FlowPainter(laid, scheme).paint(painter);
        return image;
    };
    EXPECT_TRUE(draw(Qt::RightToLeft) == draw(Qt::LeftToRight));
}
