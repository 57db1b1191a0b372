/*
 * Admits tasks one at a time by chaining one-shot signals: enter makes a fresh signal the newest,
 * waits for the previous one to fire, and returns a Pass that fires the fresh one when destroyed.
 */
#include "sync/request_gate.h"

#include <QCoroSignal>

namespace Folivra::Core {

void detail::GateSignal::fire()
{
    if (m_fired)
        return;
    m_fired = true;
    Q_EMIT fired();
}

RequestGate::Pass::~Pass()
{
    if (m_done)
        m_done->fire();
}

RequestGate::RequestGate()
    : m_last(std::make_shared<detail::GateSignal>())
{
    // Firing at once lets the first caller of enter pass without waiting.
    m_last->fire();
}

QCoro::Task<RequestGate::Pass> RequestGate::enter()
{
    std::shared_ptr<detail::GateSignal> previous
        = std::exchange(m_last, std::make_shared<detail::GateSignal>());
    Pass pass(m_last);
    if (!previous->hasFired())
        co_await qCoro(previous.get(), &detail::GateSignal::fired);
    co_return pass;
}

} // namespace Folivra::Core
