#include "core/error.h"
#include "sync/async_lock.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <chrono>

using namespace Folivra::Core;
using namespace std::chrono_literals;

namespace {
QCoro::Task<> tick(std::chrono::milliseconds ms = 0ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

// Runs the action under the lock and notes when it entered and left.
QCoro::Task<> holder(AsyncLock &lock, QStringList &log, QString name, int ticks)
{
    auto action = [&log, name, ticks]() -> QCoro::Task<> {
        log << name + "+";
        for (int i = 0; i < ticks; ++i)
            co_await tick();
        log << name + "-";
    };
    co_await lock.locked(action);
}

void waitUntil(const std::function<bool()> &done)
{
    QCoro::waitFor([&done]() -> QCoro::Task<> {
        for (int i = 0; i < 2000 && !done(); ++i)
            co_await tick(1ms);
    }());
}
} // namespace

TEST(AsyncLock, CreatedReleasedAndReleasedByItsGuard)
{
    AsyncLock lock;
    EXPECT_FALSE(lock.isHeld());
    {
        AsyncLock::Guard guard = QCoro::waitFor(lock.lock());
        EXPECT_TRUE(guard.ownsLock());
        EXPECT_TRUE(lock.isHeld());
    }
    EXPECT_FALSE(lock.isHeld());
}

TEST(AsyncLock, ServesRequestsStrictlyInTheOrderMadeWithoutOverlap)
{
    AsyncLock lock;
    QStringList log;
    QCoro::Task<> late;
    // "late" asks the moment "a" has let go, before "b" had its turn: it must still queue
    // behind b, c and d, because the lock passes straight to the next waiter.
    // A named lambda: the coroutine refers to its captures for as long as it runs.
    auto first = [&]() -> QCoro::Task<> {
        co_await holder(lock, log, "a", 3);
        late = holder(lock, log, "late", 0);
    };
    auto a = first();
    auto b = holder(lock, log, "b", 1);
    auto c = holder(lock, log, "c", 0);
    auto d = holder(lock, log, "d", 2);
    EXPECT_EQ(lock.waiting(), 3);

    waitUntil([&] { return log.size() >= 10; });
    EXPECT_EQ(
        log, (QStringList {"a+", "a-", "b+", "b-", "c+", "c-", "d+", "d-", "late+", "late-"}));
    EXPECT_FALSE(lock.isHeld());
}

TEST(AsyncLock, ReleasesWhenTheActionFailsAndPassesTheErrorOn)
{
    AsyncLock lock;
    QString caught;
    QCoro::waitFor([&]() -> QCoro::Task<> {
        try {
            co_await lock.locked([]() -> QCoro::Task<> {
                co_await tick();
                throw Error("boom");
            });
        } catch (const Error &e) {
            caught = e.text();
        }
    }());
    EXPECT_EQ(caught, "boom");
    EXPECT_FALSE(lock.isHeld());

    const int value = QCoro::waitFor(lock.locked([]() -> QCoro::Task<int> { co_return 42; }));
    EXPECT_EQ(value, 42);
}
