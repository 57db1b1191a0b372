#pragma once

#include <QCoro/QCoroTask>

#include <QFuture>

#include <functional>
#include <memory>

class QThread;

namespace Folivra::Core {

// Work that mostly waits for the file system (listing, reading files) or for a connection of its
// own, run on a thread of its own for a coroutine on the UI thread to wait for while the event
// loop runs. The work must not throw, nor touch a connection or any other object of the UI
// thread. Destroying the object waits for the thread, so a caller dropped while it waits never
// leaves the work running on its data.
class WorkerThread
{
public:
    explicit WorkerThread(std::function<void()> work);
    ~WorkerThread();
    WorkerThread(const WorkerThread &) = delete;
    WorkerThread &operator=(const WorkerThread &) = delete;

    // Ends when the work has. (Waiting on the thread's finished signal instead can miss it:
    // the thread may emit it just before it counts as finished.)
    QCoro::Task<> finished();
    // Whether the work has ended, without waiting.
    bool isDone() const { return m_done.isFinished(); }

private:
    QFuture<void> m_done;
    std::unique_ptr<QThread> m_thread;
};

} // namespace Folivra::Core
