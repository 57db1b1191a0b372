/*
 * Checks the fixed SVG form DrawingSvg writes and reads: a white 1000 by 1400 canvas, one path per
 * stroke, coordinates to one decimal and widths in full, and a reader that takes only paths in
 * that form.
 */
#include "drawing/drawing_svg.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Folivra::Core;

namespace {
// Every document toSvg writes starts with this prefix.
const QString kOpen
    = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 1000 1400\">"
                     "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>");

Stroke stroke(QColor colour, double width, QList<QPointF> points)
{
    return {colour, width, points};
}
} // namespace

TEST(DrawingSvg, WritesTheFixedOneLineForm)
{
    // The third stroke, with no points, gets no path; the single point still gets a lone M.
    const QList<Stroke> strokes = {
        stroke(QColor(0x4C, 0x7D, 0xF0), 4.5, {{12, 503.5}, {-3.2, 0.25}, {1000.04, 1400}}),
        stroke(Qt::white, 12, {{7, 7}}),
        stroke(Qt::black, 3, {}),
    };
    // Coordinates round to tenths, 0.25 to 0.3 and 1000.04 to 1000.0; widths print whole, 12 as
    // 12.0.
    EXPECT_EQ(DrawingSvg::toSvg(strokes),
        kOpen
            + QStringLiteral("<path d=\"M 12.0 503.5 L -3.2 0.3 L 1000.0 1400.0\" fill=\"none\" "
                             "stroke=\"#4c7df0\" stroke-width=\"4.5\" stroke-linecap=\"round\" "
                             "stroke-linejoin=\"round\"/>"
                             "<path d=\"M 7.0 7.0\" fill=\"none\" stroke=\"#ffffff\" "
                             "stroke-width=\"12.0\" stroke-linecap=\"round\" "
                             "stroke-linejoin=\"round\"/></svg>"));
    EXPECT_EQ(DrawingSvg::toSvg({}), kOpen + QStringLiteral("</svg>"));
}

TEST(DrawingSvg, CoordinateNumbers)
{
    // Halves round away from zero, judged on the stored double, so 0.35 and 0.45 go opposite ways;
    // from 1e21 up the form is exponential.
    const std::pair<double, const char *> cases[] = {
        {12, "12.0"},
        {503.5, "503.5"},
        {-3.2, "-3.2"},
        {0.25, "0.3"},
        {-0.25, "-0.3"},
        {0.75, "0.8"},
        {2.125, "2.1"},
        {0.35, "0.3"}, // the double lies just below .35
        {0.45, "0.5"}, // and this one just above .45
        {999.96, "1000.0"},
        {-1500.75, "-1500.8"},
        {0, "0.0"},
        {1e21, "1e+21"},
        {-2.5e22, "-2.5e+22"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
    };
    for (const auto &[value, text] : cases)
        EXPECT_EQ(DrawingSvg::coordinate(value), QString::fromLatin1(text)) << value;
}

TEST(DrawingSvg, WidthNumbers)
{
    // Widths keep every digit the double needs, so 7.123456789012345 survives and 7.318 below
    // reads back equal.
    const std::pair<double, const char *> cases[] = {
        {3, "3.0"},
        {12, "12.0"},
        {4.5, "4.5"},
        {0.1, "0.1"},
        {7.123456789012345, "7.123456789012345"},
        {1e21, "1e+21"},
        {1e-7, "1e-7"},
    };
    for (const auto &[value, text] : cases)
        EXPECT_EQ(DrawingSvg::width(value), QString::fromLatin1(text)) << value;
}

TEST(DrawingSvg, RoundTripKeepsColoursWidthsAndTenthsOfCoordinates)
{
    const QList<Stroke> drawn = {
        stroke(QColor(0xF4, 0x43, 0x36), 7.318, {{10.04, 20.06}, {-35.56, 1450.25}, {0.75, 3}}),
        stroke(QColor(0x4C, 0xAF, 0x50), 1, {{500, 700}}),
        stroke(Qt::white, 48, {{1, 2}, {3, 4}}),
    };
    const QList<Stroke> read = DrawingSvg::parseSvg(DrawingSvg::toSvg(drawn));
    ASSERT_EQ(read.size(), drawn.size());
    for (qsizetype i = 0; i < drawn.size(); ++i) {
        EXPECT_EQ(read[i].colour, drawn[i].colour);
        EXPECT_EQ(read[i].width, drawn[i].width);
        ASSERT_EQ(read[i].points.size(), drawn[i].points.size());
        for (qsizetype p = 0; p < drawn[i].points.size(); ++p) {
            // Expected points are the one-decimal text parsed back, not hand-typed decimals.
            const QPointF expected(DrawingSvg::coordinate(drawn[i].points[p].x()).toDouble(),
                DrawingSvg::coordinate(drawn[i].points[p].y()).toDouble());
            EXPECT_EQ(read[i].points[p], expected);
        }
    }
    // -35.56 gives -35.6 and 1450.25, a half, gives 1450.3.
    EXPECT_EQ(read[0].points[1], QPointF(-35.6, 1450.3));
}

TEST(DrawingSvg, ReadsOnlyWhatTheFormDefines)
{
    // Only the last two paths are expected back: the circle, #fff, red, stroke-width before
    // stroke, an empty d and a lone number are skipped; upper- and mixed-case hex digits are
    // accepted.
    const QString foreign = QStringLiteral(
        "<svg><circle r=\"4\" stroke=\"#000000\" stroke-width=\"2\"/>"
        "<path d=\"M1 1 L2 2\" stroke=\"#fff\" stroke-width=\"2\"/>"
        "<path d=\"M1 1 L2 2\" stroke=\"red\" stroke-width=\"2\"/>"
        "<path d=\"M1 1 L2 2\" stroke-width=\"2\" stroke=\"#00FF00\"/>"
        "<path d=\"\" stroke=\"#123456\" stroke-width=\"2\"/>"
        "<path d=\"M 5\" stroke=\"#123456\" stroke-width=\"2\"/>"
        "<path d=\"M10,20 C 1.2.3 -4 L 7\" class=\"x\" stroke=\"#ABCDEF\" stroke-width=\"1.2.3\"/>"
        "<path d=\"M 1 2\" fill=\"none\" stroke=\"#0000Ff\" stroke-width=\"6.25\"/></svg>");
    const QList<Stroke> read = DrawingSvg::parseSvg(foreign);
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[0].colour, QColor(0xAB, 0xCD, 0xEF));
    EXPECT_EQ(read[0].width, 3) << "a width that does not read";
    // The numbers 10, 20, 1.2.3, -4, 7 are expected to pair as (10, 20) and (0, -4), the
    // unreadable 1.2.3 counting as 0.
    EXPECT_EQ(read[0].points, (QList<QPointF> {{10, 20}, {0, -4}})) << "odd last number dropped";
    EXPECT_EQ(read[1].colour, QColor(Qt::blue));
    EXPECT_EQ(read[1].width, 6.25);
    EXPECT_EQ(read[1].points, QList<QPointF> {QPointF(1, 2)});
}
