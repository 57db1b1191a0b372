#pragma once

#include <QObject>
#include <QTimer>

#include <coroutine>

namespace Folivra::Core {

// Resumes the waiting coroutine on the next turn of the event loop, and never once the context
// is gone: what follows the wait belongs to the context.
struct NextTurn
{
    QObject *context;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) const
    {
        QTimer::singleShot(0, context, [waiter] { waiter.resume(); });
    }
    void await_resume() const noexcept { }
};

} // namespace Folivra::Core
