/*
 * The real-time Clock: the wall clock supplies now, and waits are a single-shot timer awaited by a
 * coroutine.
 */
#include "core/clock.h"

#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QTimer>

#include <chrono>

namespace Folivra::Core {

qint64 SystemClock::nowMs() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

QCoro::Task<> SystemClock::sleep(qint64 ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    // A negative wait is raised to zero.
    timer.start(std::chrono::milliseconds(qMax<qint64>(0, ms)));
    co_await timer;
}

} // namespace Folivra::Core
