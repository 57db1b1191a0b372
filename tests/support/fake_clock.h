#pragma once

#include "core/clock.h"

namespace Folivra::Test {

// A clock that only moves when told to. sleep() advances it at once (after letting the event
// loop run once) and records the requested waits.
class FakeClock final : public Core::Clock
{
public:
    explicit FakeClock(qint64 nowMs = 1'700'000'000'000) : m_now(nowMs) {}

    qint64 nowMs() const override { return m_now; }
    QCoro::Task<> sleep(qint64 ms) override;

    void set(qint64 nowMs) { m_now = nowMs; }
    void advance(qint64 ms) { m_now += ms; }
    const QList<qint64> &sleeps() const { return m_sleeps; }

private:
    qint64 m_now;
    QList<qint64> m_sleeps;
};

} // namespace Folivra::Test
