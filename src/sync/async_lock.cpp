#include "sync/async_lock.h"

#include <QTimer>

namespace Folivra::Core {

AsyncLock::Guard &AsyncLock::Guard::operator=(Guard &&other) noexcept
{
    if (this != &other) {
        release();
        m_lock = std::exchange(other.m_lock, nullptr);
    }
    return *this;
}

void AsyncLock::Guard::release()
{
    if (AsyncLock *lock = std::exchange(m_lock, nullptr))
        lock->unlock();
}

bool AsyncLock::Acquire::await_ready() const noexcept
{
    if (lock.m_held)
        return false;
    lock.m_held = true;
    return true;
}

void AsyncLock::Acquire::await_suspend(std::coroutine_handle<> waiter)
{
    lock.m_waiters.push_back(waiter);
}

QCoro::Task<AsyncLock::Guard> AsyncLock::lock()
{
    co_await Acquire {*this};
    co_return Guard(this);
}

void AsyncLock::unlock()
{
    Q_ASSERT(m_held);
    if (m_waiters.empty()) {
        m_held = false;
        return;
    }
    // Ownership passes to the next waiter right here, so nobody can take the lock between now
    // and its resumption. Resuming from the event loop rather than inline keeps the releasing
    // coroutine's own unwinding out of the next holder's way.
    std::coroutine_handle<> next = m_waiters.front();
    m_waiters.pop_front();
    QTimer::singleShot(0, [next] { next.resume(); });
}

} // namespace Folivra::Core
