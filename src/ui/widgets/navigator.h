#pragma once

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QStackedWidget>
#include <QVariant>

#include <functional>

namespace Folivra::Ui {

class Screen;

// A stack of screens: the top one is shown. Pushing takes ownership; popping deletes the
// screen (later, so a screen may pop itself from its own slot).
class Navigator : public QStackedWidget
{
    Q_OBJECT

public:
    explicit Navigator(QWidget *parent = nullptr);
    // Every screen still on the stack gets its aboutToLeave(), top first: a stack that goes away
    // takes its screens away too.
    ~Navigator() override;

    // Shows the screen on top; the task yields what the screen finished with (invalid when it
    // was popped or closed without a result). Keep the navigator alive while awaiting.
    QCoro::Task<QVariant> push(Screen *screen);
    // Shows the screen on top without waiting for its result.
    void show(Screen *screen);
    // Replaces the whole stack with this one screen; the screens replaced get aboutToLeave().
    void setRoot(Screen *screen);
    // Closes the top screen (never the root); false when only the root is left.
    bool pop();

    Screen *top() const;
    int depth() const { return count(); }

signals:
    void topChanged();
    // The screen is already off the stack (and about to be deleted): compare, never use it.
    void screenClosed(Folivra::Ui::Screen *screen, const QVariant &result);

private:
    void remove(Screen *screen, const QVariant &result);
    void leaveAll();
};

// The navigator the widget is shown in, if any.
Navigator *enclosingNavigator(const QWidget *widget);

// Pushes the screen `make` gives onto the navigator the widget is shown in and waits until it
// closes. False when there is no navigator or no screen, or the navigator went away meanwhile.
QCoro::Task<bool> pushFrom(const QWidget *widget, std::function<Screen *()> make);

} // namespace Folivra::Ui
