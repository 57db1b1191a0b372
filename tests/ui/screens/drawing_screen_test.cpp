/*
 * Tests the drawing screen by driving its sheet with real mouse events and by finding its buttons
 * and slider through their object names. Each test builds a fresh shown screen whose sheet is
 * fixed at 500 × 700 pixels, so a widget position maps to sheet units by doubling. Strokes are
 * then checked through the screen's drawing and its SVG text. Save and back are checked through
 * the screen's finished signal. Reopening the screen with the saved SVG must give back the same
 * strokes.
 */
#include "drawing/drawing_svg.h"
#include "l10n/app_l10n.h"
#include "l10n/app_l10n_delegate.h"
#include "ui/screens/drawing_screen.h"
#include "ui/screens/drawing_sheet.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace Folivra;
using Core::Drawing;

class DrawingScreenTest : public QObject
{
    Q_OBJECT

private:
    // English catalogue; the texts test compares button labels and tooltips against it.
    std::unique_ptr<Core::AppL10n> m_l10n = Core::AppL10nDelegate::load(QStringLiteral("en"));

    // A shown screen whose sheet is laid out at 500 × 700: one sheet unit is half a pixel.
    std::unique_ptr<Ui::DrawingScreen> shownScreen(const std::optional<QString> &svg = {})
    {
        // The optional SVG is the drawing to reopen; without it the screen starts empty.
        auto screen = std::make_unique<Ui::DrawingScreen>(*m_l10n, svg);
        screen->resize(600, 900);
        screen->show();
        // Returns null when the window never becomes exposed, so each test starts with
        // QVERIFY(screen) instead of sending events to a hidden widget.
        if (!QTest::qWaitForWindowExposed(screen.get()))
            return nullptr;
        // Fixing the size and activating the layout at once makes the sheet's geometry final
        // before any mouse event is sent, so pixel-to-unit conversions are predictable.
        screen->sheet()->setFixedSize(500, 700);
        screen->layout()->activate();
        return screen;
    }

    // Looks a child up by object name; a missing name yields null, which the tests then
    // dereference.
    template <typename T>
    static T *child(QWidget *screen, const char *name)
    {
        return screen->findChild<T *>(QString::fromLatin1(name));
    }

    // Drags over the sheet through the given widget positions, with real mouse events.
    static void drag(Ui::DrawingSheet *sheet, const QList<QPoint> &path)
    {
        // Press at the first point, move through the rest, release at the last; a one-point path
        // still sends press and release.
        QTest::mousePress(sheet, Qt::LeftButton, {}, path.first());
        for (qsizetype i = 1; i < path.size(); ++i)
            QTest::mouseMove(sheet, path[i]);
        QTest::mouseRelease(sheet, Qt::LeftButton, {}, path.last());
    }

private slots:
    // Fresh screen: no strokes, undo, clear and save disabled, pen and the black swatch selected,
    // pen width 3.
    void startsEmptyWithNothingToSaveUndoOrClear();
    // Pixels double into sheet units, and points that leave the sheet are kept as they are.
    void dragDrawsInSheetUnitsWithoutClamping();
    // A click without movement still records a one-point stroke.
    void tapWithoutMovementStillCountsAndSavesAMoveOnly();
    // Tool, colour and width changes apply only to strokes drawn after them.
    void eraserAndPaletteAffectLaterStrokes();
    void undoThenClear();
    // Save emits the SVG as a QString; back emits an invalid QVariant.
    void saveYieldsTheSvgAndBackYieldsNothing();
    // An existing drawing loads its strokes; an SVG the loader does not accept opens empty.
    void opensWithAnExistingDrawing();
    void textsComeFromTheCatalogue();
};

void DrawingScreenTest::startsEmptyWithNothingToSaveUndoOrClear()
{
    const auto screen = shownScreen();
    QVERIFY(screen);
    QVERIFY(screen->drawing().isEmpty());
    for (const char *name : {"undo", "clear"})
        QVERIFY(!child<QToolButton>(screen.get(), name)->isEnabled());
    QVERIFY(!child<QPushButton>(screen.get(), "save")->isEnabled());
    QVERIFY(child<QToolButton>(screen.get(), "pen")->isChecked());
    QVERIFY(!child<QToolButton>(screen.get(), "eraser")->isChecked());
    QVERIFY(child<QAbstractButton>(screen.get(), "swatch-000000")->isChecked());
    QCOMPARE(screen->drawing().penWidth(), 3.0);
}

void DrawingScreenTest::dragDrawsInSheetUnitsWithoutClamping()
{
    const auto screen = shownScreen();
    QVERIFY(screen);
    Ui::DrawingSheet *sheet = screen->sheet();
    // The sheet's drawing area equals the fixed 500 × 700 widget, so a unit is half a pixel.
    QCOMPARE(sheet->sheetRect(), QRectF(0, 0, 500, 700));

    // The last point leaves the sheet to the left and below.
    drag(sheet, {{10, 20}, {100, 20}, {250, 350}, {-30, 760}});
    // All four points form one stroke. (250, 350) doubles to (500, 700), exactly the sheet's far
    // corner, and (-30, 760) doubles to (-60, 1520), outside it and not clamped.
    QCOMPARE(screen->drawing().strokes().size(), 1);
    QCOMPARE(screen->drawing().strokes()[0].points,
        (QList<QPointF> {{20, 40}, {200, 40}, {500, 700}, {-60, 1520}}));
    // One stroke is enough to enable save.
    QVERIFY(child<QPushButton>(screen.get(), "save")->isEnabled());
    QVERIFY(screen->drawing().toSvg().contains(
        QStringLiteral("M 20.0 40.0 L 200.0 40.0 L 500.0 700.0 L -60.0 1520.0")));

    // A drag that starts off the sheet draws nothing.
    sheet->setFixedSize(500, 800);
    // Height 800 with a 700-pixel drawing area leaves a 50-pixel band above it, so the rect
    // becomes (0, 50, 500, 700).
    screen->layout()->activate();
    QCOMPARE(sheet->sheetRect(), QRectF(0, 50, 500, 700));
    // y = 20 lies in the band above the area, so this press starts off the sheet and draws
    // nothing.
    drag(sheet, {{10, 20}, {40, 80}});
    QCOMPARE(screen->drawing().strokes().size(), 1);
    // (10, 60) is 10 pixels into the area and maps to ((10 − 0) × 2, (60 − 50) × 2) = (20, 20).
    drag(sheet, {{10, 60}, {12, 60}});
    QCOMPARE(screen->drawing().strokes().size(), 2);
    QCOMPARE(screen->drawing().strokes()[1].points.first(), QPointF(20, 20));
}

void DrawingScreenTest::tapWithoutMovementStillCountsAndSavesAMoveOnly()
{
    const auto screen = shownScreen();
    QVERIFY(screen);
    // (50, 50) maps to (100, 100). The SVG path then holds only the move command, with no line
    // segments.
    QTest::mouseClick(screen->sheet(), Qt::LeftButton, {}, QPoint(50, 50));
    QCOMPARE(screen->drawing().strokes().size(), 1);
    QVERIFY(child<QToolButton>(screen.get(), "undo")->isEnabled());
    QVERIFY(screen->drawing().toSvg().contains(QStringLiteral("<path d=\"M 100.0 100.0\"")));
}

void DrawingScreenTest::eraserAndPaletteAffectLaterStrokes()
{
    const auto screen = shownScreen();
    QVERIFY(screen);
    Ui::DrawingSheet *sheet = screen->sheet();
    drag(sheet, {{10, 10}, {20, 20}});

    // Picking the eraser unchecks the pen and every swatch.
    QTest::mouseClick(child<QToolButton>(screen.get(), "eraser"), Qt::LeftButton);
    QVERIFY(child<QToolButton>(screen.get(), "eraser")->isChecked());
    QVERIFY(!child<QToolButton>(screen.get(), "pen")->isChecked());
    QVERIFY(!child<QAbstractButton>(screen.get(), "swatch-000000")->isChecked());
    // This eraser stroke is expected to be white and 12 units wide, while the pen width stays at
    // 3.
    drag(sheet, {{30, 30}, {40, 40}});

    auto *red = child<QAbstractButton>(screen.get(), "swatch-f44336");
    // A swatch click also switches back to the pen.
    QTest::mouseClick(red, Qt::LeftButton);
    QVERIFY(red->isChecked());
    QVERIFY(child<QToolButton>(screen.get(), "pen")->isChecked());
    // Slider value 450 is expected to give a pen width of 4.5.
    child<QSlider>(screen.get(), "width")->setValue(450);
    drag(sheet, {{50, 50}, {60, 60}});

    const QList<Core::Stroke> &strokes = screen->drawing().strokes();
    QCOMPARE(strokes.size(), 3);
    QCOMPARE(strokes[0].colour, QColor(Qt::black));
    QCOMPARE(strokes[0].width, 3.0);
    QCOMPARE(strokes[1].colour, QColor(Qt::white));
    QCOMPARE(strokes[1].width, 12.0);
    QCOMPARE(strokes[2].colour, QColor(0xF4, 0x43, 0x36));
    QCOMPARE(strokes[2].width, 4.5);
    const QString svg = screen->drawing().toSvg();
    // Widths and colours reach the SVG as lowercase hex and one decimal place.
    QVERIFY(svg.contains(QStringLiteral("stroke=\"#ffffff\" stroke-width=\"12.0\"")));
    QVERIFY(svg.contains(QStringLiteral("stroke=\"#f44336\" stroke-width=\"4.5\"")));

    // The sheet shows the eraser's white over the black line's end.
    const QImage shown = sheet->grab().toImage();
    // Widget pixel (15, 15) lies on the first, black stroke, and (35, 35) lies on the white eraser
    // stroke.
    QCOMPARE(QColor(shown.pixel(15, 15)), QColor(Qt::black));
    QCOMPARE(QColor(shown.pixel(35, 35)), QColor(Qt::white));
}

void DrawingScreenTest::undoThenClear()
{
    const auto screen = shownScreen();
    QVERIFY(screen);
    for (int i = 0; i < 3; ++i)
        drag(screen->sheet(), {{10 * i, 10}, {10 * i + 5, 30}});
    // Undo removes the newest stroke, so the last remaining one starts at (20, 20).
    QTest::mouseClick(child<QToolButton>(screen.get(), "undo"), Qt::LeftButton);
    QCOMPARE(screen->drawing().strokes().size(), 2);
    QCOMPARE(screen->drawing().strokes().last().points.first(), QPointF(20, 20));
    // Clear empties the drawing and disables undo, clear and save together.
    QTest::mouseClick(child<QToolButton>(screen.get(), "clear"), Qt::LeftButton);
    QVERIFY(screen->drawing().isEmpty());
    QVERIFY(!child<QToolButton>(screen.get(), "undo")->isEnabled());
    QVERIFY(!child<QToolButton>(screen.get(), "clear")->isEnabled());
    QVERIFY(!child<QPushButton>(screen.get(), "save")->isEnabled());
}

void DrawingScreenTest::saveYieldsTheSvgAndBackYieldsNothing()
{
    const auto screen = shownScreen();
    QVERIFY(screen);
    // The spy is attached before save is clicked so that the emission is caught.
    QSignalSpy finished(screen.get(), &Ui::Screen::finished);
    drag(screen->sheet(), {{10, 10}, {30, 20}});
    QTest::mouseClick(child<QPushButton>(screen.get(), "save"), Qt::LeftButton);
    QCOMPARE(finished.size(), 1);
    const QVariant saved = finished.takeFirst().first();
    QCOMPARE(saved.typeId(), QMetaType::QString);
    QCOMPARE(saved.toString(), screen->drawing().toSvg());

    // Reopening from the saved SVG must rebuild equal strokes, showing that the SVG round-trips.
    const auto again = shownScreen(saved.toString());
    QVERIFY(again);
    QCOMPARE(again->drawing().strokes(), screen->drawing().strokes());
    QSignalSpy back(again.get(), &Ui::Screen::finished);
    QTest::mouseClick(child<QToolButton>(again.get(), "back"), Qt::LeftButton);
    QCOMPARE(back.size(), 1);
    // Back finishes with an invalid value, which means no drawing was returned.
    QVERIFY(!back.takeFirst().first().isValid());
}

void DrawingScreenTest::opensWithAnExistingDrawing()
{
    // Colour, width 4.5, and points including negative and fractional coordinates, to check
    // loading keeps them exactly.
    const QList<Core::Stroke> before
        = {{QColor(0x4C, 0x7D, 0xF0), 4.5, {{12, 503.5}, {-3.2, 0.3}}}};
    const auto screen = shownScreen(Core::DrawingSvg::toSvg(before));
    QVERIFY(screen);
    QCOMPARE(screen->drawing().strokes(), before);
    // A drawing that is loaded is not empty, so save is enabled at once.
    QVERIFY(child<QPushButton>(screen.get(), "save")->isEnabled());

    const auto foreign
        = shownScreen(QStringLiteral("<svg><path d=\"M1 1\" stroke=\"#abc\"/></svg>"));
    QVERIFY(foreign);
    QVERIFY(foreign->drawing().isEmpty());
}

void DrawingScreenTest::textsComeFromTheCatalogue()
{
    const auto screen = shownScreen();
    QVERIFY(screen);
    QCOMPARE(child<QPushButton>(screen.get(), "save")->text(), m_l10n->drawSave());
    QCOMPARE(child<QToolButton>(screen.get(), "undo")->toolTip(), m_l10n->drawUndo());
    QCOMPARE(child<QToolButton>(screen.get(), "clear")->toolTip(), m_l10n->drawClear());
    QCOMPARE(child<QToolButton>(screen.get(), "pen")->toolTip(), m_l10n->drawPen());
    QCOMPARE(child<QToolButton>(screen.get(), "eraser")->toolTip(), m_l10n->drawEraser());
    // The title is not looked up by name, so every label is scanned for the catalogue's title
    // text.
    bool titled = false;
    for (auto *label : screen->findChildren<QLabel *>())
        titled = titled || label->text() == m_l10n->drawTitle();
    QVERIFY(titled);
}

QTEST_MAIN(DrawingScreenTest)
#include "drawing_screen_test.moc"
