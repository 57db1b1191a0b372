#include "data/search_index_service.h"

#include "cloud/cloud_storage.h"
#include "core/error.h"
#include "core/log.h"
#include "core/worker_thread.h"
#include "data/cloud_db_copy.h"
#include "data/models.h"
#include "data/notes_repo.h"
#include "data/sqlite.h"
#include "data/trigram_filter.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTimer>

namespace Folivra::Core {

namespace {
// The index on (updated_at, note_id) serves the result order, so a frequent word stops after
// the newest 200 hits instead of sorting every match.
const char *const kCreateSchema = R"sql(
CREATE TABLE IF NOT EXISTS note_index (
  note_id TEXT PRIMARY KEY,
  title TEXT NOT NULL DEFAULT '',
  title_lc TEXT NOT NULL DEFAULT '',
  body_lc TEXT NOT NULL DEFAULT '',
  updated_at INTEGER NOT NULL
);
)sql";
const char *const kCreateOrderIndex
    = "CREATE INDEX IF NOT EXISTS note_index_recent ON note_index (updated_at DESC, note_id)";

const QString kCloudFile = QStringLiteral("search.db");

// Equal times are ordered by id so that the answer never depends on how the rows were read.
const QString kPlainSearch
    = QStringLiteral("SELECT note_id FROM note_index WHERE title_lc LIKE ?1 OR body_lc LIKE ?2 "
                     "ORDER BY updated_at DESC, note_id LIMIT %1")
          .arg(SearchIndexService::kMaxResults);
const QString kFilteredSearch
    = QStringLiteral("SELECT note_id FROM note_index "
                     "WHERE folivra_trigram_maybe(rowid) AND (title_lc LIKE ?1 OR body_lc LIKE ?2) "
                     "ORDER BY updated_at DESC, note_id LIMIT %1")
          .arg(SearchIndexService::kMaxResults);

// Rows a step of a prefilter build reads, while the facts of the step before are worked out.
constexpr int kRowsPerBuildStep = 512;

// Work in slices of about this long before letting the event loop run.
constexpr qint64 kSliceMs = 10;

// A search reads at most this many rows changed since the prefilter was saved before it
// answers; with more, it runs the bare statement until prepareFilter() has caught up.
constexpr qsizetype kMaxRowsDescribedBySearch = 4096;

QCoro::Task<> yieldToEventLoop()
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    co_await timer;
}
} // namespace

SearchIndexService::SearchIndexService(AppDb &db)
    : m_appDb(db)
{ }

SearchIndexService::~SearchIndexService() = default;

namespace {
// QString::toLower applies the full Unicode mappings (İ becomes "i" + combining dot, ẞ becomes
// ß) and never consults the locale. Apart from İ, the only character whose full lower case is
// longer than itself, those are each character's own lower case: this hands them to `put` one
// by one, many times faster than toLower on large notes, and the same text. False, having
// stopped, for the rare text it does not cover (İ, a lone half of a surrogate pair), which
// goes to toLower whole.
template<typename Put>
bool lowerEach(const QString &text, Put put)
{
    const QChar *const data = text.constData();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = data[i].unicode();
        if (c < 0x80) {
            put(char32_t(c >= u'A' && c <= u'Z' ? c + 32 : c));
        } else if (c == 0x130) {
            return false;
        } else if (QChar::isHighSurrogate(c) && i + 1 < size && data[i + 1].isLowSurrogate()) {
            const char32_t lower = QChar::toLower(QChar::surrogateToUcs4(c, data[i + 1].unicode()));
            if (!QChar::requiresSurrogates(lower))
                return false;
            put(lower);
            ++i;
        } else if (QChar::isSurrogate(c)) {
            return false; // a lone half of a pair, which toLower replaces
        } else {
            put(char32_t(QChar(QChar::toLower(c)).unicode()));
        }
    }
    return true;
}
} // namespace

QString SearchIndexService::lowerCased(const QString &text)
{
    QString out(text.size(), Qt::Uninitialized);
    QChar *to = out.data();
    const bool whole = lowerEach(text, [&](char32_t c) {
        if (QChar::requiresSurrogates(c)) {
            *to++ = QChar(QChar::highSurrogate(c));
            *to++ = QChar(QChar::lowSurrogate(c));
        } else {
            *to++ = QChar(char16_t(c));
        }
    });
    return whole ? out : text.toLower();
}

QByteArray SearchIndexService::lowerCasedUtf8(const QString &text)
{
    // At most three bytes for each UTF-16 unit (four for a pair of two).
    QByteArray out(text.size() * 3, Qt::Uninitialized);
    char *to = out.data();
    const bool whole = lowerEach(text, [&](char32_t c) {
        if (c < 0x80) {
            *to++ = char(c);
        } else if (c < 0x800) {
            *to++ = char(0xC0 | (c >> 6));
            *to++ = char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *to++ = char(0xE0 | (c >> 12));
            *to++ = char(0x80 | ((c >> 6) & 0x3F));
            *to++ = char(0x80 | (c & 0x3F));
        } else {
            *to++ = char(0xF0 | (c >> 18));
            *to++ = char(0x80 | ((c >> 12) & 0x3F));
            *to++ = char(0x80 | ((c >> 6) & 0x3F));
            *to++ = char(0x80 | (c & 0x3F));
        }
    });
    if (!whole)
        return text.toLower().toUtf8();
    out.truncate(to - out.data());
    return out;
}

Sqlite::Database &SearchIndexService::open()
{
    if (m_db)
        return *m_db;
    auto db = CloudDbCopy::openLocal(m_appDb, QStringLiteral("search.db"), kCreateSchema);
    db->execScript(QString::fromLatin1(kCreateOrderIndex));
    // The prefilter's facts stay on this computer, in a file of their own: the cloud copy
    // carries the index rows only.
    auto store = Sqlite::Database::openShared(
        QFileInfo(db->path()).dir().filePath(QStringLiteral("search_filter.db")));
    auto filter = std::make_unique<TrigramFilter>();
    filter->install(*db, std::move(store));
    m_filter = std::move(filter);
    m_db = std::move(db);
    return *m_db;
}

qsizetype SearchIndexService::filterBytes() const
{
    return m_filter ? m_filter->memoryBytes() : 0;
}

QString SearchIndexService::dbPath()
{
    return open().path();
}

void SearchIndexService::upsert(const Note &note, const QString &body)
{
    const QByteArray lowered = lowerCasedUtf8(body);
    // Every column is written, so this is the same as replacing the row; updating in place
    // keeps the rowid, which the prefilter's facts are keyed by.
    open().run(
        QStringLiteral("INSERT INTO note_index (note_id, title, title_lc, body_lc, updated_at) "
                       "VALUES (?, ?, ?, ?, ?) ON CONFLICT (note_id) DO UPDATE SET "
                       "title = excluded.title, title_lc = excluded.title_lc, "
                       "body_lc = excluded.body_lc, updated_at = excluded.updated_at"),
        note.id, note.title, lowerCased(note.title), Sqlite::Statement::Utf8 {lowered},
        note.updatedAt);
    m_dirty.set();
}

void SearchIndexService::remove(const QString &noteId)
{
    open().run(QStringLiteral("DELETE FROM note_index WHERE note_id = ?"), noteId);
    m_dirty.set();
}

QStringList SearchIndexService::runSearch(const QString &sql, const QString &query)
{
    const QString pattern = QLatin1Char('%') + lowerCased(query) + QLatin1Char('%');
    Sqlite::Statement &st = open().cached(sql);
    st.bindAll(pattern, pattern);
    QStringList ids;
    while (st.step())
        ids.append(st.text(0));
    st.reset();
    return ids;
}

QStringList SearchIndexService::searchPlain(const QString &query)
{
    return runSearch(kPlainSearch, query);
}

QStringList SearchIndexService::search(const QString &query)
{
    auto &db = open();
    const QString pattern = QLatin1Char('%') + lowerCased(query) + QLatin1Char('%');
    if (m_writersAside > 0 || !m_filter->isReady()
        || m_filter->pendingRows() > kMaxRowsDescribedBySearch)
        return searchPlain(query);
    m_filter->refresh();
    if (!m_filter->setQuery(pattern.toUtf8()))
        return searchPlain(query);
    const std::optional<std::vector<qint64>> rows = m_filter->candidates(m_directReadLimit);
    if (!rows)
        // Many candidates: the scan in result order stops after the newest 200 hits.
        return runSearch(kFilteredSearch, query);
    if (rows->empty())
        return {};
    // Few candidates: read just those rows. The statement orders and limits as the plain one.
    QString sql = QStringLiteral("SELECT note_id FROM note_index WHERE rowid IN (");
    sql.reserve(sql.size() + qsizetype(rows->size()) * 21 + 160);
    for (size_t i = 0; i < rows->size(); ++i) {
        if (i > 0)
            sql += QLatin1Char(',');
        sql += QString::number((*rows)[i]);
    }
    sql += QStringLiteral(") AND (title_lc LIKE ?1 OR body_lc LIKE ?2) "
                          "ORDER BY updated_at DESC, note_id LIMIT %1")
               .arg(kMaxResults);
    // The rowids are the filter's own integers, written as numbers; the query text is bound.
    Sqlite::Statement st = db.prepare(sql);
    st.bindAll(pattern, pattern);
    QStringList ids;
    while (st.step())
        ids.append(st.text(0));
    return ids;
}

QCoro::Task<int> SearchIndexService::reconcile(NotesRepo &notes, BodyReader readBody)
{
    auto &db = open();
    // Ids and times only: the few notes to index again are read whole one by one.
    const QList<std::pair<QString, qint64>> live = notes.liveUpdateTimes();
    // Each read takes a while on a large library: the event loop runs after each.
    const std::weak_ptr<int> alive = m_alive;
    co_await yieldToEventLoop();
    if (alive.expired())
        co_return 0;
    QHash<QString, qint64> indexed;
    indexed.reserve(live.size());
    {
        Sqlite::Statement st
            = db.prepare(QStringLiteral("SELECT note_id, updated_at FROM note_index"));
        while (st.step())
            indexed.insert(st.text(0), st.int64(1));
    }

    int count = 0;
    co_await yieldToEventLoop();
    if (alive.expired())
        co_return count;
    QElapsedTimer slice;
    slice.start();
    // Writes go in one transaction per slice: one commit per note would make the first index of
    // a large library take minutes. The transaction never stays open across a yield.
    auto tx = std::make_unique<Sqlite::Transaction>(db);
    try {
        for (const auto &[id, updatedAt] : live) {
            // Checked for every note, current ones too: on a large library the walk alone is
            // longer than a slice.
            if (slice.elapsed() >= kSliceMs) {
                tx->commit();
                tx.reset();
                co_await yieldToEventLoop();
                if (alive.expired())
                    co_return count;
                slice.restart();
                tx = std::make_unique<Sqlite::Transaction>(db);
            }
            // What stays in `indexed` afterwards belongs to no live note.
            const auto it = indexed.find(id);
            const bool current = it != indexed.end() && *it >= updatedAt;
            if (it != indexed.end())
                indexed.erase(it);
            if (current)
                continue;
            const std::optional<Note> found = notes.byId(id);
            if (!found || found->deletedAt)
                continue; // gone meanwhile; its own change removed the row
            const Note &note = *found;
            // NOTE: one file that cannot be read (not UTF-8, say) must not keep every note after
            // it out of the index at every start; it is said once per run and left out.
            QString body;
            try {
                body = readBody(note);
            } catch (const std::exception &e) {
                Log::line(QStringLiteral("[index] skipped %1: %2").arg(note.filePath, errorText(e)));
                continue;
            }
            upsert(note, body);
            ++count;
        }
        for (auto it = indexed.cbegin(); it != indexed.cend(); ++it) {
            // A note created after its list was read is live all the same: its row stays.
            if (const std::optional<Note> note = notes.byId(it.key()); note && !note->deletedAt)
                continue;
            remove(it.key());
            ++count;
        }
        tx->commit();
    } catch (...) {
        // Rows already written stay.
        if (tx)
            tx->commit();
        throw;
    }
    co_await prepareFilter();
    co_return count;
}

QCoro::Task<> SearchIndexService::prepareFilter()
{
    open();
    if (m_preparing)
        co_return;
    m_preparing = true;
    const std::weak_ptr<int> alive = m_alive;
    QElapsedTimer slice;
    slice.start();
    // False once the service is gone.
    auto breathe = [&]() -> QCoro::Task<bool> {
        if (slice.elapsed() < kSliceMs)
            co_return true;
        co_await yieldToEventLoop();
        slice.restart();
        co_return !alive.expired();
    };
    try {
        if (m_filter->wantsBuild()) {
            m_filter->beginBuild();
            // The rows' facts are worked out on two threads while the next rows are read
            // here; the build itself is only touched here.
            using Rows = TrigramFilter::RowsRead;
            auto rows = std::make_shared<Rows>();
            std::optional<qint64> after = m_filter->readBatch({}, kRowsPerBuildStep, *rows);
            while (after) {
                const size_t half = rows->size() / 2;
                WorkerThread first([rows, half] { rows->workOut(0, half); });
                WorkerThread second([rows, half] { rows->workOut(half, rows->size()); });
                auto next = std::make_shared<Rows>();
                after = m_filter->readBatch(after, kRowsPerBuildStep, *next);
                co_await first.finished();
                co_await second.finished();
                if (alive.expired())
                    co_return;
                m_filter->addBatch(*rows);
                rows = std::move(next);
                if (!co_await breathe())
                    co_return;
            }
            while (!m_filter->saveBatch(64)) {
                if (!co_await breathe())
                    co_return;
            }
        }
        while (m_filter->pendingRows() > 0) {
            m_filter->refresh(64);
            if (!co_await breathe())
                co_return;
        }
    } catch (...) {
        m_preparing = false;
        throw;
    }
    m_preparing = false;
}

QCoro::Task<> SearchIndexService::pushIfDirty(QList<CloudStorage *> clouds)
{
    if (m_dirty.isSet())
        co_await syncWithCloud(std::move(clouds));
}

QCoro::Task<> SearchIndexService::syncWithCloud(QList<CloudStorage *> clouds)
{
    auto mergeRows = [](Sqlite::Database &db) {
        // The newer time wins; an equal time keeps the local row. "WHERE true" lets SQLite
        // tell the upsert's ON CONFLICT from a join constraint of the selection.
        db.execScript(QStringLiteral(
            "INSERT INTO note_index (note_id, title, title_lc, body_lc, updated_at) "
            "SELECT note_id, title, title_lc, body_lc, updated_at FROM remote.note_index "
            "WHERE true "
            "ON CONFLICT (note_id) DO UPDATE SET title = excluded.title, "
            "title_lc = excluded.title_lc, body_lc = excluded.body_lc, "
            "updated_at = excluded.updated_at "
            "WHERE excluded.updated_at > note_index.updated_at"));
    };
    co_await CloudDbCopy::sync(
        std::move(clouds), [this]() -> Sqlite::Database & { return open(); }, kCloudFile, mergeRows,
        m_dirty);
}

} // namespace Folivra::Core
