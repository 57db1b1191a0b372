#pragma once

#include <QTest>
#include <QWidget>

namespace Folivra::Test {

// Shows a screen in its own active window of a fixed size, as the keyboard needs it.
inline void showActive(QWidget *window)
{
    window->resize(720, 560);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
}

// The child the screen names so; a test that asks for one that is not there cannot go on.
template <typename T>
T *child(QWidget *screen, const char *name)
{
    auto *found = screen->findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}

} // namespace Folivra::Test
