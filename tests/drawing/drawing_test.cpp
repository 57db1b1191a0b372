/*
 * Drives Drawing through its public calls: start opens a stroke with the current pen, extend adds
 * to the last stroke, undo and clear remove strokes, parseSvg appends, paint scales.
 */
#include "drawing/drawing.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

using namespace Folivra::Core;

TEST(Drawing, EraserPaintsWhiteAtFourTimesThePenWidth)
{
    Drawing drawing;
    drawing.setPenColour(Drawing::palette()[2]);
    drawing.setErasing(true);
    // Erasing is fixed when the stroke starts: white at 4 × 3 = 12 even after it is switched off.
    drawing.start({10, 10});
    drawing.extend({20, 20});
    drawing.setErasing(false);
    drawing.start({30, 30});

    ASSERT_EQ(drawing.strokes().size(), 2);
    EXPECT_EQ(drawing.strokes()[0].colour, QColor(Qt::white));
    EXPECT_EQ(drawing.strokes()[0].width, 12);
    EXPECT_EQ(drawing.strokes()[1].colour, QColor(0xF4, 0x43, 0x36));
    EXPECT_EQ(drawing.strokes()[1].width, 3);
    EXPECT_TRUE(drawing.toSvg().contains(
        QStringLiteral("<path d=\"M 10.0 10.0 L 20.0 20.0\" fill=\"none\" stroke=\"#ffffff\" "
                       "stroke-width=\"12.0\"")));
}

TEST(Drawing, UndoClearAndExtendWithoutStroke)
{
    Drawing drawing;
    // With no stroke begun, extend adds nothing.
    drawing.extend({1, 1});
    EXPECT_TRUE(drawing.isEmpty());
    drawing.start({1, 1});
    drawing.start({-5, 1500});
    drawing.extend({2000, -1});
    EXPECT_EQ(drawing.strokes()[1].points, (QList<QPointF> {{-5, 1500}, {2000, -1}}));
    drawing.undo();
    EXPECT_EQ(drawing.strokes().size(), 1);
    drawing.clear();
    EXPECT_TRUE(drawing.isEmpty());
    drawing.undo();
    EXPECT_TRUE(drawing.isEmpty());
}

TEST(Drawing, ParseAppendsAndPaintsScaled)
{
    Drawing drawing;
    drawing.start({0, 0}); // a single point: invisible
    // Parsing appends to the existing stroke, giving two.
    drawing.parseSvg(QStringLiteral("<path d=\"M 100 100 L 900 100\" stroke=\"#000000\" "
                                    "stroke-width=\"40\"/>"));
    ASSERT_EQ(drawing.strokes().size(), 2);

    QImage image(100, 140, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // At scale 0.1 the line runs along y = 10 from x 10 to 90 with width 4, reaching 2 either
    // side, so (50, 13) lies outside it.
    drawing.paint(painter, 0.1);
    painter.end();
    EXPECT_EQ(image.pixel(50, 10), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(50, 13), qRgb(255, 255, 255)) << "width 40 scales to 4";
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));
}
