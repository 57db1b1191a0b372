/*
 * Runs one function on its own thread and reports its end through a promise's future, which
 * coroutines await; the destructor joins the thread.
 */
#include "core/worker_thread.h"

#include <QCoro/QCoroFuture>

#include <QPromise>
#include <QThread>

namespace Folivra::Core {

WorkerThread::WorkerThread(std::function<void()> work)
{
    auto promise = std::make_shared<QPromise<void>>();
    m_done = promise->future();
    promise->start();
    m_thread.reset(QThread::create([work = std::move(work), promise] {
        work();
        // Finished only after the work returns, so the future marks its end.
        promise->finish();
    }));
    m_thread->start();
}

WorkerThread::~WorkerThread()
{
    m_thread->wait();
}

QCoro::Task<> WorkerThread::finished()
{
    co_await m_done;
}

} // namespace Folivra::Core
