#include "ui/theme.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

using namespace Folivra;
using Core::Brightness;

class ThemeTest : public QObject
{
    Q_OBJECT

private slots:
    void appliesOnlyWhenTheSeedOrBrightnessChanges();
    void oldColoursFadeOutOverTheNewOnes();
};

void ThemeTest::appliesOnlyWhenTheSeedOrBrightnessChanges()
{
    Ui::Theme theme;
    theme.setBrightnessOverride(Brightness::Light);
    QSignalSpy applied(&theme, &Ui::Theme::applied);

    theme.apply(0xFF4C7DF0);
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

    theme.apply(0xFFB3261E);
    auto snapshots = window.findChildren<QLabel *>();
    QCOMPARE(snapshots.size(), 1);
    QCOMPARE(snapshots[0]->geometry(), window.rect());
    QVERIFY(snapshots[0]->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(window.findChildren<QLabel *>().isEmpty(),
                             Ui::Theme::kTransitionMs * 10);
}

QTEST_MAIN(ThemeTest)
#include "theme_test.moc"
