#pragma once

// How long the window would stand still while asynchronous work runs: a timer due every
// kTickMs records how late it fires, and its worst lateness is the longest the event loop was
// held up.

#include <QCoro/QCoroTask>

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace Folivra::Bench {

constexpr int kTickMs = 10;

struct Measure
{
    qint64 totalMs = 0;
    qint64 worstStallMs = 0;
};

// Runs the task in the event loop while the watchdog timer ticks.
inline Measure watch(const std::function<QCoro::Task<>()> &work)
{
    QElapsedTimer clock;
    qint64 due = 0;
    qint64 worst = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(kTickMs);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        worst = std::max(worst, now - due);
        due = now + kTickMs;
    });
    clock.start();
    due = kTickMs;
    tick.start();
    QCoro::waitFor(work());
    const qint64 total = clock.elapsed();
    // Whatever ran past the last tick counts too.
    worst = std::max(worst, total - due);
    tick.stop();
    return {total, std::max<qint64>(0, worst)};
}

} // namespace Folivra::Bench
