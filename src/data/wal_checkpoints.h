#pragma once

#include <QCoro/QCoroTask>

#include <QPromise>
#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct sqlite3;

namespace Folivra::Core::Sqlite {

class Database;

// While it lives, a database in write-ahead-log mode has its log copied into the main file on
// a thread of its own, through a connection of its own, instead of by the commit that fills
// the log: that copy is most of what a long run of commits costs the thread writing them. A
// checkpoint is asked for whenever a commit leaves more than `pages` pages in the log; it never
// waits for the writer. The log starts over only when the writer begins a transaction with all
// of it copied, which a writer that never stops rarely does: it waits for drained() now and
// then (and before it ends), with the event loop running, so the log stays short and the
// writer's next transaction starts it over. At the end the connection checkpoints by itself
// again, as SQLite does by default.
//
// The connection keeps being used by its own thread only; the other thread touches nothing but
// its own connection to the same file.
class WalCheckpoints
{
public:
    static constexpr int kDefaultPages = 1000; // SQLite's own automatic checkpoint

    explicit WalCheckpoints(Database &db, int pages = kDefaultPages);
    ~WalCheckpoints();
    WalCheckpoints(const WalCheckpoints &) = delete;
    WalCheckpoints &operator=(const WalCheckpoints &) = delete;

    // Pages in the log after the last commit.
    int logPages() const { return m_logPages; }
    // Ends once the log is copied as far as the last commit; the event loop runs meanwhile.
    // Commit first: a transaction left open keeps its pages from being copied.
    QCoro::Task<> drained();

private:
    static int onCommit(void *self, sqlite3 *db, const char *schema, int pages);
    void run();

    Database &m_db;
    const int m_pages;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_due = false;
    bool m_stop = false;
    int m_logPages = 0;
    // drained() calls waiting for the next checkpoint.
    std::vector<std::shared_ptr<QPromise<void>>> m_waiting;
    // Set once the thread has failed and stopped.
    QString m_failure;
    std::thread m_thread;
};

} // namespace Folivra::Core::Sqlite
