#include "data/search_index_aside.h"

#include "core/error.h"
#include "core/log.h"
#include "core/worker_thread.h"
#include "data/sqlite.h"
#include "data/trigram_filter.h"
#include "data/wal_checkpoints.h"

#include <sqlite3.h>

#include <utility>

namespace Folivra::Core {

namespace {
// The most the index's log may hold between batches (pages of 4 KiB): past it, the next batch
// waits for the log to be copied, and starts it over.
constexpr int kMostLogPages = 16384;
// A batch starts at most this often, and at once when this much text waits for it.
constexpr qint64 kBatchEveryMs = 100;
constexpr qsizetype kMostWaitingBytes = 32 << 20;

const QString kInsertNew
    = QStringLiteral("INSERT INTO note_index (note_id, title, title_lc, body_lc, updated_at) "
                     "VALUES (?, ?, ?, ?, ?) ON CONFLICT (note_id) DO NOTHING");
} // namespace

// A batch of rows, and what writing it came to: the rowids it inserted, or why it failed.
// Filled on the writer's thread, read once it has finished.
struct SearchIndexService::AsideWriter::Batch
{
    std::vector<Row> rows;
    size_t count = 0;
    std::vector<qint64> rowids;
    QString failure;

    void writeThrough(Sqlite::Database &db)
    {
        try {
            Sqlite::Transaction tx(db);
            for (const Row &row : rows) {
                if (db.run(kInsertNew, row.noteId, row.title, lowerCased(row.title),
                        Sqlite::Statement::Utf8 {row.loweredBody}, row.updatedAt)
                    > 0)
                    rowids.push_back(sqlite3_last_insert_rowid(db.handle()));
            }
            tx.commit();
        } catch (const Error &e) {
            rowids.clear();
            failure = e.text();
        }
        // The texts go here rather than on the UI thread.
        count = rows.size();
        std::vector<Row>().swap(rows);
    }
};

std::unique_ptr<SearchIndexService::AsideWriter> SearchIndexService::writerAside()
{
    open();
    return std::unique_ptr<AsideWriter>(new AsideWriter(*this));
}

SearchIndexService::AsideWriter::AsideWriter(SearchIndexService &service)
    : m_service(service)
    , m_serviceAlive(service.m_alive)
    , m_db(std::make_unique<Sqlite::Database>(service.open().path()))
{
    // As the index's own connection writes it (commits flush nothing), with room in the page
    // cache for what a batch changes.
    m_db->execScript(QStringLiteral(
        "PRAGMA synchronous = NORMAL; PRAGMA journal_size_limit = 4194304; "
        "PRAGMA cache_size = -32768"));
    m_checkpoints = std::make_unique<Sqlite::WalCheckpoints>(*m_db);
    ++m_service.m_writersAside;
}

SearchIndexService::AsideWriter::~AsideWriter()
{
    m_thread.reset();
    if (!m_serviceAlive.expired())
        --m_service.m_writersAside;
}

QCoro::Task<> SearchIndexService::AsideWriter::write(std::vector<Row> rows)
{
    for (Row &row : rows) {
        m_waitingBytes += row.loweredBody.size();
        m_waiting.push_back(std::move(row));
    }
    if (m_waiting.empty())
        co_return;
    const bool tooMuch = m_waitingBytes >= kMostWaitingBytes;
    if (m_thread && !m_thread->isDone() && !tooMuch)
        co_return;
    co_await written();
    if (tooMuch || !m_sinceStarted.isValid() || m_sinceStarted.elapsed() >= kBatchEveryMs) {
        // The thread is idle now: what its commit hook counted can be read.
        if (m_checkpoints->logPages() > kMostLogPages)
            co_await m_checkpoints->drained();
        startBatch();
    }
}

void SearchIndexService::AsideWriter::startBatch()
{
    auto batch = std::make_shared<Batch>();
    batch->rows = std::exchange(m_waiting, {});
    m_waitingBytes = 0;
    m_batch = batch;
    m_sinceStarted.start();
    m_thread = std::make_unique<WorkerThread>(
        [batch, db = m_db.get()] { batch->writeThrough(*db); });
}

QCoro::Task<> SearchIndexService::AsideWriter::finish()
{
    co_await written();
    if (!m_waiting.empty()) {
        startBatch();
        co_await written();
    }
    co_await m_checkpoints->drained();
}

QCoro::Task<> SearchIndexService::AsideWriter::written()
{
    if (!m_thread)
        co_return;
    co_await m_thread->finished();
    m_thread.reset();
    const std::shared_ptr<Batch> batch = std::move(m_batch);
    if (!batch->failure.isEmpty())
        Log::line(QStringLiteral("[index] %1 new notes not indexed yet: %2")
                      .arg(batch->count)
                      .arg(batch->failure));
    if (batch->rowids.empty() || m_serviceAlive.expired())
        co_return;
    m_service.m_filter->markChangedElsewhere(batch->rowids);
    m_service.m_dirty.set();
}

} // namespace Folivra::Core
