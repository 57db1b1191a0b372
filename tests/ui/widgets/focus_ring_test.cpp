// The ring that shows where the keyboard is: it follows the focus from control to control,
// wears the theme's accent, and stays off where a click put the focus or the control shows its
// own place.

#include "ui/theme.h"
#include "ui/widgets/focus_ring.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace Folivra;

namespace {

// Close enough: the ring is antialiased.
bool near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) < 24 && qAbs(a.green() - b.green()) < 24
        && qAbs(a.blue() - b.blue()) < 24;
}

// The colour at the control's leading edge, half way down, as the window shows it.
QColor edgeOf(QWidget &window, QWidget *control)
{
    const QImage shot = window.grab().toImage();
    const QPoint at = control->mapTo(&window, QPoint(0, control->height() / 2));
    return shot.pixelColor(at);
}

} // namespace

class FocusRingTest : public QObject
{
    Q_OBJECT

private slots:
    void followsTheKeyboardNotTheMouse();
};

void FocusRingTest::followsTheKeyboardNotTheMouse()
{
    Ui::Theme theme;
    theme.setBrightnessOverride(Core::Brightness::Light);
    theme.apply(0xFF4C7DF0);
    const QColor accent = Ui::Theme::current().primary;
    Ui::FocusRing ring;

    QWidget window;
    auto *row = new QHBoxLayout(&window);
    auto *field = new QLineEdit(&window);
    auto *tool = new QToolButton(&window);
    tool->setText(QStringLiteral("Tool"));
    auto *filled = new QPushButton(QStringLiteral("Go"), &window);
    filled->setObjectName(QStringLiteral("filledButton"));
    auto *list = new QListWidget(&window);
    list->addItems({QStringLiteral("one"), QStringLiteral("two")});
    for (QWidget *w : {static_cast<QWidget *>(field), static_cast<QWidget *>(tool),
             static_cast<QWidget *>(filled), static_cast<QWidget *>(list)})
        row->addWidget(w);
    window.resize(640, 120);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    // Tab walks the controls; each wears the ring in the accent colour while it has the focus.
    field->setFocus(Qt::TabFocusReason);
    QCOMPARE(ring.target(), field);
    QTest::keyClick(field, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), tool);
    QCOMPARE(ring.target(), tool);
    QVERIFY2(near(edgeOf(window, tool), accent), qPrintable(edgeOf(window, tool).name()));
    QVERIFY(!near(edgeOf(window, field), accent));

    // On a button filled with the accent the inner tone still draws the line.
    QTest::keyClick(tool, Qt::Key_Tab);
    QCOMPARE(ring.target(), filled);
    const QImage shot = window.grab().toImage();
    const QPoint inner = filled->mapTo(&window, QPoint(filled->width() / 2, 2));
    QVERIFY2(near(shot.pixelColor(inner), Ui::Theme::current().surfaceContainerLowest),
        qPrintable(shot.pixelColor(inner).name()));

    // A list shows its place by its current row.
    QTest::keyClick(filled, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), list);
    QCOMPARE(ring.target(), nullptr);

    // A click focuses a button without a ring; a text field clicked into still wears one.
    filled->setFocusPolicy(Qt::StrongFocus);
    QTest::mouseClick(filled, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), filled);
    QCOMPARE(ring.target(), nullptr);
    QTest::mouseClick(field, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), field);
    QCOMPARE(ring.target(), field);

    // The control going away takes its ring along; the next focus gets a new one.
    delete field;
    QCOMPARE(ring.target(), nullptr);
    filled->setFocus(Qt::TabFocusReason);
    QCOMPARE(ring.target(), filled);
}

QTEST_MAIN(FocusRingTest)
#include "focus_ring_test.moc"
