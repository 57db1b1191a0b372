#pragma once

#include <QCoro/QCoroTask>

#include <QObject>

#include <memory>

namespace Folivra::Core {

namespace detail {
// Fires once, when the holder of a pass leaves the gate.
class GateSignal final : public QObject
{
    Q_OBJECT

public:
    bool hasFired() const { return m_fired; }
    void fire();

Q_SIGNALS:
    void fired();

private:
    bool m_fired = false;
};
} // namespace detail

// Lets asynchronous tasks through one at a time, strictly in the order they arrived.
class RequestGate
{
public:
    // Held while inside; letting it go (also by an exception) admits the next task.
    class Pass
    {
    public:
        explicit Pass(std::shared_ptr<detail::GateSignal> done)
            : m_done(std::move(done))
        { }
        Pass(Pass &&) noexcept = default;
        Pass &operator=(Pass &&) noexcept = default;
        ~Pass();

    private:
        std::shared_ptr<detail::GateSignal> m_done;
    };

    RequestGate();

    // Waits until every task that entered before has left.
    QCoro::Task<Pass> enter();

private:
    std::shared_ptr<detail::GateSignal> m_last;
};

} // namespace Folivra::Core
