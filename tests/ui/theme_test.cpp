/*
 * Tests for Ui::Theme. The first test checks that applying a seed colour emits applied only when
 * the seed or brightness changes, and installs the scheme into the application palette and
 * stylesheet. The second checks that recolouring a window lays a full-size snapshot label over it,
 * which goes away within ten transition periods. The third checks, in both light and dark, that
 * the scroll bar handle has at least a 3:1 contrast ratio against its track.
 */
#include "ui/theme.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>

using namespace Folivra;
using Core::Brightness;

class ThemeTest : public QObject
{
    Q_OBJECT

private slots:
    void appliesOnlyWhenTheSeedOrBrightnessChanges();
    void oldColoursFadeOutOverTheNewOnes();
    void scrollBarHandleStandsOutFromItsTrack_data();
    void scrollBarHandleStandsOutFromItsTrack();
};

namespace {
// Relative luminance as the contrast guidelines define it.
double luminance(const QColor &c)
{
    // Each channel value in 0..1 is linearised first. For example, 0.5 becomes ((0.5 + 0.055) /
    // 1.055)^2.4, which is about 0.214.
    auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF())
        + 0.0722 * channel(c.blueF());
}
} // namespace

void ThemeTest::appliesOnlyWhenTheSeedOrBrightnessChanges()
{
    Ui::Theme theme;
    theme.setBrightnessOverride(Brightness::Light);
    QSignalSpy applied(&theme, &Ui::Theme::applied);

    theme.apply(0xFF4C7DF0);
    // The same seed applied again changes nothing, so applied stays at one emission.
    theme.apply(0xFF4C7DF0);
    QCOMPARE(applied.count(), 1);
    QCOMPARE(Ui::Theme::current(), Core::ColorScheme::light(0xFF4C7DF0));
    QCOMPARE(QApplication::palette().color(QPalette::Window), Ui::Theme::current().surface);
    QVERIFY(qApp->styleSheet().contains(QStringLiteral("destructiveButton")));
    QVERIFY(qApp->styleSheet().contains(Ui::Theme::current().error.name()));

    theme.apply(0xFF2E7D32);
    QCOMPARE(applied.count(), 2);
    QCOMPARE(Ui::Theme::current(), Core::ColorScheme::light(0xFF2E7D32));

    // The system turning dark recolours with the same seed.
    theme.setBrightnessOverride(Brightness::Dark);
    // Changing only the brightness override re-applies with the current seed.
    QCOMPARE(applied.count(), 3);
    QCOMPARE(Ui::Theme::current(), Core::ColorScheme::dark(0xFF2E7D32));
    QVERIFY(QApplication::palette().color(QPalette::Window).lightness() < 128);
}

void ThemeTest::oldColoursFadeOutOverTheNewOnes()
{
    Ui::Theme theme;
    theme.setBrightnessOverride(Brightness::Light);
    QWidget window;
    window.resize(400, 300);
    theme.setWindow(&window);
    theme.apply(0xFF4C7DF0);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The first colours come without a transition.
    QVERIFY(window.findChildren<QLabel *>().isEmpty());

    // A second apply over the window adds one QLabel covering window.rect(), holding the old
    // colours.
    theme.apply(0xFFB3261E);
    auto snapshots = window.findChildren<QLabel *>();
    QCOMPARE(snapshots.size(), 1);
    QCOMPARE(snapshots[0]->geometry(), window.rect());
    QVERIFY(snapshots[0]->isVisible());
    // The snapshot must be removed within ten times kTransitionMs.
    QTRY_VERIFY_WITH_TIMEOUT(window.findChildren<QLabel *>().isEmpty(),
                             Ui::Theme::kTransitionMs * 10);
}

void ThemeTest::scrollBarHandleStandsOutFromItsTrack_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// The handle is what the eye looks for: at least 3:1 against its track (the guidelines' figure
// for controls), darker than the track on a light window.
void ThemeTest::scrollBarHandleStandsOutFromItsTrack()
{
    QFETCH(bool, dark);
    const Brightness brightness = dark ? Brightness::Dark : Brightness::Light;
    Ui::Theme theme;
    theme.setBrightnessOverride(brightness);
    theme.apply(0xFF4C7DF0);
    QScrollBar bar(Qt::Vertical);
    bar.setRange(0, 100);
    bar.setPageStep(20);
    bar.resize(bar.sizeHint().width(), 300);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    const QImage shot = bar.grab().toImage();
    // The value stays 0, so the handle sits at the top of the bar. y = 20 samples the handle, and
    // y = 280, near the bottom of the 300-pixel bar, samples the empty track.
    const QColor handle = shot.pixelColor(bar.width() / 2, 20);
    const QColor track = shot.pixelColor(bar.width() / 2, 280);
    const double hi = qMax(luminance(handle), luminance(track));
    const double lo = qMin(luminance(handle), luminance(track));
    // The contrast ratio, for example with luminances 0.2 and 0.02: (0.2 + 0.05) / (0.02 + 0.05)
    // is about 3.57, which passes.
    QVERIFY2((hi + 0.05) / (lo + 0.05) >= 3.0,
        qPrintable(handle.name() + QStringLiteral(" on ") + track.name()));
    if (brightness == Brightness::Light)
        QVERIFY(handle.lightness() < track.lightness());
}

QTEST_MAIN(ThemeTest)
#include "theme_test.moc"
