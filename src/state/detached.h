#pragma once

#include <QCoro/QCoroTask>

namespace Folivra::Core {

// Starts a task without waiting for it. Background work swallows its failures, so an
// exception never escapes into the event loop.
template<typename T>
void detached(QCoro::Task<T> task)
{
    [](QCoro::Task<T> t) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
        }
    }(std::move(task));
}

} // namespace Folivra::Core
