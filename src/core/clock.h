#pragma once

#include <QCoro/QCoroTask>

#include <QtGlobal>

namespace Folivra::Core {

// Where "now" comes from and how waits happen. Tests substitute a clock they move by hand, so
// trash expiry, media age and back-off waits run instantly.
class Clock
{
public:
    virtual ~Clock() = default;

    // Milliseconds since the Unix epoch.
    virtual qint64 nowMs() const = 0;
    // Waits the given time without blocking the event loop.
    virtual QCoro::Task<> sleep(qint64 ms) = 0;
};

class SystemClock final : public Clock
{
public:
    qint64 nowMs() const override;
    QCoro::Task<> sleep(qint64 ms) override;
};

} // namespace Folivra::Core
