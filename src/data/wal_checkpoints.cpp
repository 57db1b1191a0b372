#include "data/wal_checkpoints.h"

#include "core/error.h"
#include "core/log.h"
#include "data/sqlite.h"

#include <QCoro/QCoroFuture>

#include <cstring>
#include <memory>
#include <sqlite3.h>

namespace Folivra::Core::Sqlite {

WalCheckpoints::WalCheckpoints(Database &db, int pages)
    : m_db(db)
    , m_pages(pages)
{
    // The hook replaces the automatic checkpoint, which is itself a hook.
    sqlite3_wal_hook(m_db.handle(), &WalCheckpoints::onCommit, this);
    m_thread = std::thread([this] { run(); });
}

WalCheckpoints::~WalCheckpoints()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
    for (const auto &waiting : m_waiting)
        waiting->finish();
    sqlite3_wal_autocheckpoint(m_db.handle(), kDefaultPages);
    // Said here, on the connection's own thread: the log is no place for two threads.
    if (!m_failure.isEmpty())
        Log::line(QStringLiteral("[db] checkpoint of %1: %2").arg(m_db.path(), m_failure));
}

QCoro::Task<> WalCheckpoints::drained()
{
    auto promise = std::make_shared<QPromise<void>>();
    const QFuture<void> done = promise->future();
    promise->start();
    {
        const std::lock_guard lock(m_mutex);
        if (!m_failure.isEmpty()) {
            promise->finish(); // the thread failed: nothing will copy the log now
        } else {
            m_waiting.push_back(promise);
            m_due = true;
        }
    }
    m_wake.notify_one();
    co_await done;
}

int WalCheckpoints::onCommit(void *self, sqlite3 *, const char *schema, int pages)
{
    auto *const checkpoints = static_cast<WalCheckpoints *>(self);
    if (std::strcmp(schema, "main") != 0)
        return SQLITE_OK;
    checkpoints->m_logPages = pages;
    if (pages < checkpoints->m_pages)
        return SQLITE_OK;
    {
        const std::lock_guard lock(checkpoints->m_mutex);
        checkpoints->m_due = true;
    }
    checkpoints->m_wake.notify_one();
    return SQLITE_OK;
}

void WalCheckpoints::run()
{
    std::unique_ptr<Database> own;
    for (;;) {
        // Those who wait for this checkpoint: asked before it begins.
        std::vector<std::shared_ptr<QPromise<void>>> serving;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_due || m_stop; });
            if (m_stop)
                return;
            m_due = false;
            serving.swap(m_waiting);
        }
        try {
            if (!own) {
                own = std::make_unique<Database>(m_db.path());
                // A connection knows the file is in write-ahead-log mode only once it has read
                // it; until then a checkpoint does nothing.
                own->execScript(QStringLiteral("PRAGMA schema_version"));
            }
            // Passive: copies what no reader still needs and never waits for the writer.
            // Busy (another checkpoint running) only means the copy happens later.
            const int rc = sqlite3_wal_checkpoint_v2(
                own->handle(), "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            if (rc != SQLITE_OK && rc != SQLITE_BUSY)
                throw Error(QString::fromUtf8(sqlite3_errstr(rc)));
        } catch (const Error &e) {
            // The writer's next commit after this object is gone checkpoints by itself.
            const std::lock_guard lock(m_mutex);
            m_failure = e.text();
            for (const auto &waiting : serving)
                waiting->finish();
            for (const auto &waiting : m_waiting)
                waiting->finish();
            m_waiting.clear();
            return;
        }
        for (const auto &waiting : serving)
            waiting->finish();
    }
}

} // namespace Folivra::Core::Sqlite
