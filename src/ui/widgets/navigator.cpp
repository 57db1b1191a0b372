/*
 * Keeps screens as the pages of a QStackedWidget, with the last page as the visible top. Each
 * shown screen's finished signal is routed to remove(), which takes the screen off, deletes it
 * later, shows the new top and emits screenClosed and topChanged. push() waits on screenClosed for
 * its own screen. Screens replaced by setRoot() are deleted without emitting screenClosed.
 */
#include "ui/widgets/navigator.h"

#include "ui/widgets/screen.h"

#include <QCoro/QCoroSignal>

namespace Folivra::Ui {

Navigator::Navigator(QWidget *parent)
    : QStackedWidget(parent)
{
}

Navigator::~Navigator()
{
    leaveAll();
}

void Navigator::leaveAll()
{
    // The highest index is the top, so leaving goes top first.
    for (int i = count() - 1; i >= 0; --i) {
        if (auto *screen = qobject_cast<Screen *>(widget(i)))
            screen->aboutToLeave();
    }
}

void Navigator::show(Screen *screen)
{
    addWidget(screen);
    setCurrentWidget(screen);
    connect(screen, &Screen::finished, this,
            [this, screen](const QVariant &result) { remove(screen, result); });
    screen->setFocus();
    Q_EMIT topChanged();
}

QCoro::Task<QVariant> Navigator::push(Screen *screen)
{
    show(screen);
    // NOTE: await the navigator, not the screen: the screen is deleted right after it
    // finishes, and QCoro resumes a signal's awaiter through a queued call on the sender.
    for (;;) {
        // screenClosed fires for every screen that closes, so the loop keeps waiting until it sees
        // this one.
        const auto [closed, result] = co_await qCoro(this, &Navigator::screenClosed);
        if (closed == screen)
            co_return result;
    }
}

void Navigator::setRoot(Screen *screen)
{
    leaveAll();
    while (count() > 0) {
        QWidget *w = widget(count() - 1);
        removeWidget(w);
        w->deleteLater();
    }
    addWidget(screen);
    setCurrentWidget(screen);
    Q_EMIT topChanged();
}

bool Navigator::pop()
{
    // The root is never popped.
    if (count() <= 1)
        return false;
    auto *screen = top();
    screen->aboutToLeave();
    // finish() reaches remove() through the connection made in show().
    screen->finish();
    return true;
}

void Navigator::remove(Screen *screen, const QVariant &result)
{
    // Ignores a screen no longer on the stack, for instance one that finishes a second time after
    // its first removal.
    if (indexOf(screen) < 0)
        return;
    removeWidget(screen);
    screen->deleteLater();
    if (count() > 0)
        setCurrentIndex(count() - 1);
    Q_EMIT screenClosed(screen, result);
    Q_EMIT topChanged();
}

Screen *Navigator::top() const
{
    return qobject_cast<Screen *>(currentWidget());
}

Navigator *enclosingNavigator(const QWidget *widget)
{
    // The search starts at the parent, so a Navigator passed in finds the navigator enclosing it,
    // not itself.
    for (QWidget *w = widget->parentWidget(); w; w = w->parentWidget()) {
        if (auto *navigator = qobject_cast<Navigator *>(w))
            return navigator;
    }
    return nullptr;
}

QCoro::Task<bool> pushFrom(const QWidget *widget, std::function<Screen *()> make)
{
    Navigator *navigator = enclosingNavigator(widget);
    if (!make || !navigator)
        co_return false;
    QPointer<Navigator> guard(navigator);
    Screen *screen = make();
    if (!screen)
        co_return false;
    co_await navigator->push(screen);
    // The guard is true only if the navigator still exists once the screen has closed.
    co_return bool(guard);
}

} // namespace Folivra::Ui
