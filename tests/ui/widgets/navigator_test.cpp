/*
 * Tests Ui::Navigator as a stack of Screens. push returns a QCoro task that resolves with the
 * value the pushed screen passes to finish, or with an invalid QVariant when the screen is popped
 * instead. The root screen cannot be popped, and showMessage replaces whatever message a screen is
 * currently showing.
 */
#include "ui/widgets/navigator.h"
#include "ui/widgets/screen.h"
#include "ui/widgets/snack_bar.h"

#include <QCoro/QCoroTask>
#include <QTest>

using namespace Folivra::Ui;

class NavigatorTest : public QObject
{
    Q_OBJECT

private slots:
    void pushYieldsWhatTheScreenFinishesWith()
    {
        Navigator nav;
        nav.setRoot(new Screen);
        auto *screen = new Screen;
        QVariant result;
        bool done = false;
        // The task resolves through the event loop, so the lambda only records the result and
        // QTRY_VERIFY spins until it has run.
        QCoro::connect(nav.push(screen), &nav, [&](const QVariant &r) {
            result = r;
            done = true;
        });
        QCOMPARE(nav.depth(), 2);
        QCOMPARE(nav.top(), screen);
        screen->finish(42);
        QTRY_VERIFY(done);
        QCOMPARE(result.toInt(), 42);
        QCOMPARE(nav.depth(), 1);
    }

    void popYieldsNothingAndKeepsTheRoot()
    {
        Navigator nav;
        auto *root = new Screen;
        nav.setRoot(root);
        // With only the root on the stack, pop refuses and returns false.
        QVERIFY(!nav.pop());
        bool done = false;
        // Starting at 1 lets the isValid check below prove that the pop delivered an empty
        // QVariant instead of leaving the value untouched.
        QVariant result = 1;
        QCoro::connect(nav.push(new Screen), &nav, [&](const QVariant &r) {
            result = r;
            done = true;
        });
        QVERIFY(nav.pop());
        QTRY_VERIFY(done);
        QVERIFY(!result.isValid());
        QCOMPARE(nav.top(), root);
    }

    void transientMessageShowsOnTheScreen()
    {
        Screen screen;
        screen.resize(400, 300);
        showMessage(&screen, QStringLiteral("Saved"));
        QCOMPARE(currentMessage(&screen), QStringLiteral("Saved"));
        showMessage(&screen, QStringLiteral("Moved"));
        QCOMPARE(currentMessage(&screen), QStringLiteral("Moved"));
    }
};

QTEST_MAIN(NavigatorTest)
#include "navigator_test.moc"
