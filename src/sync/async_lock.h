#pragma once

#include <QCoro/QCoroTask>

#include <coroutine>
#include <deque>
#include <utility>

namespace Folivra::Core {

// A first-in first-out lock for coroutines of the UI thread. It is created released. Waiters
// are served strictly in the order they asked; the lock passes straight from one holder to the
// next, so a late arrival can never slip in between.
//
// NOTE: not re-entrant. A holder that asks for the lock again waits for itself forever, so code
// running under the lock never calls lock(), locked() or anything that takes them.
//
// The lock must outlive every holder and waiter (in the product it lives for the whole run).
class AsyncLock
{
public:
    // Releases the lock when destroyed, whether the work under it succeeded or threw.
    class Guard
    {
    public:
        Guard() = default;
        Guard(Guard &&other) noexcept
            : m_lock(std::exchange(other.m_lock, nullptr))
        { }
        Guard &operator=(Guard &&other) noexcept;
        Guard(const Guard &) = delete;
        Guard &operator=(const Guard &) = delete;
        ~Guard() { release(); }

        bool ownsLock() const { return m_lock != nullptr; }
        void release();

    private:
        friend class AsyncLock;
        explicit Guard(AsyncLock *lock)
            : m_lock(lock)
        { }

        AsyncLock *m_lock = nullptr;
    };

    AsyncLock() = default;
    AsyncLock(const AsyncLock &) = delete;
    AsyncLock &operator=(const AsyncLock &) = delete;

    // Completes once every earlier request has released the lock.
    QCoro::Task<Guard> lock();

    // Runs the action (a callable yielding a QCoro::Task) under the lock and yields its result
    // or rethrows its error; the lock is released either way.
    //
    // NOTE: g++ 12 destroys a closure that is created inside a co_await expression twice. A
    // lambda that captures anything by value (a QString, a shared_ptr) must therefore be named
    // first: `auto action = [note] { … }; co_await lock.locked(action);`. Lambdas capturing only
    // references are unaffected.
    template <typename Action>
    auto locked(Action action) -> decltype(action())
    {
        Guard guard = co_await lock();
        co_return co_await action();
    }

    bool isHeld() const { return m_held; }
    int waiting() const { return int(m_waiters.size()); }

private:
    struct Acquire
    {
        AsyncLock &lock;
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> waiter);
        void await_resume() const noexcept { }
    };

    void unlock();

    bool m_held = false;
    std::deque<std::coroutine_handle<>> m_waiters;
};

} // namespace Folivra::Core
