#pragma once

#include "data/search_index_service.h"

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <memory>
#include <vector>

namespace Folivra::Core {

class WorkerThread;
namespace Sqlite {
class Database;
class WalCheckpoints;
}

// Index rows of notes new to the library, written through a connection of its own on a thread
// of its own while the caller goes on registering: half of what a registration of many notes
// costs is the index's writes, and they need not hold up the UI thread. Rows handed over while
// a batch is at work wait for the next one, which the thread writes as one transaction once
// the one before has ended and a while has passed: each commit writes every page of the random
// note-id index its rows touch, so commits a few slices apart cost a fraction of one per slice.
// The rows are inserted, never replaced: a note's row already in the index was written later,
// by this program's own connection, and is newer. Searches run the bare statement while a writer
// lives; the prefilter hears of every row written as the batch that wrote it is collected.
// Dropping the writer waits for the batch at work; rows not written by then are the index
// check's to add.
class SearchIndexService::AsideWriter
{
public:
    struct Row
    {
        QString noteId;
        QString title;
        qint64 updatedAt = 0;
        // As lowerCasedUtf8() gives the body.
        QByteArray loweredBody;
    };

    ~AsideWriter();
    AsideWriter(const AsideWriter &) = delete;
    AsideWriter &operator=(const AsideWriter &) = delete;

    // Hands rows over. Ends at once, unless the rows waiting for the thread hold so much text
    // that it waits for the batch at work (the event loop runs meanwhile). A batch that fails is
    // logged and left to the index check.
    QCoro::Task<> write(std::vector<Row> rows);
    // Ends once every row handed over is written and the index's log copied into its file.
    QCoro::Task<> finish();

private:
    friend class SearchIndexService;
    struct Batch;

    explicit AsideWriter(SearchIndexService &service);
    // Waits for the batch at work, and tells the prefilter of the rows it wrote.
    QCoro::Task<> written();
    // Starts a batch of the rows waiting.
    void startBatch();

    SearchIndexService &m_service;
    std::weak_ptr<int> m_serviceAlive;
    std::unique_ptr<Sqlite::Database> m_db;
    std::unique_ptr<Sqlite::WalCheckpoints> m_checkpoints;
    std::shared_ptr<Batch> m_batch;
    std::vector<Row> m_waiting;
    qsizetype m_waitingBytes = 0;
    QElapsedTimer m_sinceStarted;
    // Last: destroyed first, so the thread is done before its connection goes.
    std::unique_ptr<WorkerThread> m_thread;
};

} // namespace Folivra::Core
