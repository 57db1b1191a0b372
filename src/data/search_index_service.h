#pragma once

#include "data/cloud_db_copy.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace Folivra::Core {

class AppDb;
class CloudStorage;
class NotesRepo;
class TrigramFilter;
struct Note;
namespace Sqlite {
class Database;
class Transaction;
}

// A lower-cased copy of every live note's title and body in ".history/search.db", so a search
// finds text anywhere without opening note files. Merged with its cloud copy after a sync.
// The search prefilter (TrigramFilter) keeps its facts next to it in ".history/search_filter.db",
// which never leaves this computer. One instance per library.
class SearchIndexService
{
public:
    static constexpr int kMaxResults = 200;
    using BodyReader = std::function<QString(const Note &)>;

    explicit SearchIndexService(AppDb &db);
    ~SearchIndexService();

    // Database failures propagate.
    void upsert(const Note &note, const QString &body);
    void remove(const QString &noteId);
    // Writes the index rows of notes new to the library on a thread of its own, for a
    // registration of many notes (search_index_aside.h). Database failures propagate.
    class AsideWriter;
    std::unique_ptr<AsideWriter> writerAside();
    // Ids of notes whose lower-cased title or body contains the lower-cased query (LIKE, so
    // "%" and "_" are wildcards), newest first (equal times by id), at most 200.
    QStringList search(const QString &query);
    // The same result from the bare statement, without the trigram prefilter; the tests and
    // the benchmark hold search() against it.
    QStringList searchPlain(const QString &query);
    // Up to this many rows that may match are read one by one; with more, the search scans in
    // result order and stops after 200 hits. For the tests and benchmarks of both ways.
    void setDirectReadLimit(qsizetype rows) { m_directReadLimit = rows; }
    // Bytes the search prefilter holds in memory.
    qsizetype filterBytes() const;

    // Re-indexes live notes whose index row is missing or older, removes rows of notes that are
    // no longer live; yields the count. A note whose body cannot be read is skipped (and said in
    // the debug output); a database failure stops it. Lets the event loop run
    // between batches so a large library does not freeze the window, and ends with
    // prepareFilter().
    QCoro::Task<int> reconcile(NotesRepo &notes, BodyReader readBody);
    // Makes the search prefilter current in steps that let the event loop run: builds and
    // saves it when there is none or much of the index changed since, else describes the rows
    // changed since it was saved. Searches meanwhile run the bare statement (same answer).
    // Nothing happens while another call is at work. Database failures propagate.
    QCoro::Task<> prepareFilter();

    // Both swallow every failure; they use the first connected cloud of the list only.
    QCoro::Task<> pushIfDirty(QList<CloudStorage *> clouds);
    QCoro::Task<> syncWithCloud(QList<CloudStorage *> clouds);

    bool isDirty() const { return m_dirty.isSet(); }
    QString dbPath();

    // Full Unicode lower-casing, the same in every locale.
    static QString lowerCased(const QString &text);
    // lowerCased(text).toUtf8(), without the text in between.
    static QByteArray lowerCasedUtf8(const QString &text);

private:
    Sqlite::Database &open();
    QStringList runSearch(const QString &sql, const QString &query);

    AppDb &m_appDb;
    std::shared_ptr<Sqlite::Database> m_db;
    std::unique_ptr<TrigramFilter> m_filter;
    CloudDbCopy::DirtyFlag m_dirty;
    qsizetype m_directReadLimit = 2000;
    bool m_preparing = false;
    // Writers aside alive: the prefilter hears of their rows late, so searches skip it.
    int m_writersAside = 0;
    // Gone with the service: a step resumed after the service was destroyed stops there.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace Folivra::Core
