#include "support/fake_clock.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

namespace Folivra::Test {

QCoro::Task<> FakeClock::sleep(qint64 ms)
{
    m_sleeps.append(ms);
    m_now += qMax<qint64>(0, ms);
    // Yield to the event loop so that waiting code interleaves as it would for real.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    co_await timer;
}

} // namespace Folivra::Test
