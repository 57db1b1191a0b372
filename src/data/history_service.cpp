#include "data/history_service.h"

#include "cloud/cloud_storage.h"
#include "core/clock.h"
#include "data/cloud_db_copy.h"
#include "data/sqlite.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace Folivra::Core {

namespace {
const char *const kCreateSchema = R"sql(
CREATE TABLE IF NOT EXISTS events (
  ts INTEGER NOT NULL,
  action TEXT NOT NULL,
  note_id TEXT,
  title TEXT NOT NULL DEFAULT '',
  folder_path TEXT NOT NULL DEFAULT '',
  snippet TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (ts, action, note_id)
);
CREATE TABLE IF NOT EXISTS snapshots (
  note_id TEXT NOT NULL,
  ts INTEGER NOT NULL,
  body TEXT NOT NULL,
  PRIMARY KEY (note_id, ts)
);
)sql";

// An event is the same event wherever it is stored when all of these agree. The primary key
// alone cannot say so for folder events: their NULL note id never equals another, so every
// merge with the cloud copy would add them once more.
const char *const kEventIdentity = R"sql(
DELETE FROM events WHERE rowid NOT IN (
  SELECT min(rowid) FROM events
  GROUP BY ts, action, ifnull(note_id, ''), folder_path, title);
CREATE UNIQUE INDEX IF NOT EXISTS events_identity
  ON events (ts, action, ifnull(note_id, ''), folder_path, title);
)sql";

const QString kCloudFile = QStringLiteral("history.db");
} // namespace

HistoryService::HistoryService(AppDb &db, Clock &clock)
    : m_appDb(db)
    , m_clock(clock)
{ }

HistoryService::~HistoryService() = default;

Sqlite::Database &HistoryService::open()
{
    if (m_db)
        return *m_db;
    auto db = CloudDbCopy::openLocal(m_appDb, QStringLiteral("history.db"), kCreateSchema);
    // Once per journal: also repairs one that holds copies of folder events from earlier merges.
    const bool hasIdentity = db->prepare(QStringLiteral(
        "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = 'events_identity'")).step();
    if (!hasIdentity) {
        Sqlite::Transaction tx(*db);
        db->execScript(QString::fromUtf8(kEventIdentity));
        tx.commit();
    }
    m_db = std::move(db);
    return *m_db;
}

QString HistoryService::dbPath()
{
    return open().path();
}

void HistoryService::log(const QString &action, const QString &title, const HistoryDetails &details)
{
    auto &db = open();
    qint64 ts = m_clock.nowMs();
    Sqlite::Transaction tx(db);
    // The key (ts, action, note_id) keeps one event per millisecond; a second event of the same
    // kind for the same note in that millisecond (several ticked tasks of one save) moves on.
    // Folder events collide only with the same folder event (see kEventIdentity). An event
    // with a snapshot also moves past a millisecond that holds one of the note's snapshots
    // already, whatever its event: the snapshot would be dropped, and that version lost.
    const QString noteId = details.noteId.value_or(QString());
    const auto snapshotAt = [&](qint64 at) {
        auto st
            = db.prepare(QStringLiteral("SELECT 1 FROM snapshots WHERE note_id = ? AND ts = ?"));
        st.bind(1, noteId);
        st.bind(2, at);
        return st.step();
    };
    while ((details.body && snapshotAt(ts))
        || db.run(QStringLiteral("INSERT OR IGNORE INTO events "
                                 "(ts, action, note_id, title, folder_path, snippet) "
                                 "VALUES (?, ?, ?, ?, ?, ?)"),
               ts, action, details.noteId, title, details.folderPath, details.snippet)
            == 0) {
        ++ts;
    }
    if (details.body) {
        db.run(QStringLiteral("INSERT OR IGNORE INTO snapshots (note_id, ts, body) "
                              "VALUES (?, ?, ?)"),
            noteId, ts, *details.body);
    }
    tx.commit();
    m_dirty.set();
}

QStringList HistoryService::snapshotsOf(const QString &noteId)
{
    auto st = open().prepare(
        QStringLiteral("SELECT body FROM snapshots WHERE note_id = ? ORDER BY ts DESC"));
    st.bind(1, noteId);
    QStringList bodies;
    while (st.step())
        bodies << st.text(0);
    return bodies;
}

QList<HistoryEvent> HistoryService::page(const std::optional<HistoryEvent> &after)
{
    auto &db = open();
    // Many events share a millisecond (a folder delete trashes dozens of notes at once), so the
    // anchor is the time and the row together: ts alone would skip the anchor's peers.
    const QString select = QStringLiteral(
        "SELECT ts, action, note_id, title, folder_path, snippet, rowid FROM events ");
    const QString order = QStringLiteral(" ORDER BY ts DESC, rowid DESC LIMIT %1").arg(kPageSize);
    Sqlite::Statement &st = after
        ? db.cached(select + QStringLiteral("WHERE ts < ?1 OR (ts = ?1 AND rowid < ?2)") + order)
        : db.cached(select + order);
    if (after)
        st.bindAll(after->ts, after->seq);
    QList<HistoryEvent> out;
    while (st.step()) {
        out.append(HistoryEvent {.ts = st.int64(0),
            .action = st.text(1),
            .noteId = st.optText(2),
            .title = st.text(3),
            .folderPath = st.text(4),
            .snippet = st.text(5),
            .seq = st.int64(6)});
    }
    st.reset();
    return out;
}

QSet<qint64> HistoryService::daysWithEvents()
{
    auto &db = open();
    Sqlite::Statement st = db.prepare(QStringLiteral("SELECT ts FROM events ORDER BY ts"));
    QSet<qint64> days;
    // Events come in time order, so most fall into the day found last; only a new day needs
    // the (slow) local-time conversion.
    qint64 dayStart = 1;
    qint64 nextDayStart = 0;
    while (st.step()) {
        const qint64 ts = st.int64(0);
        if (ts >= dayStart && ts < nextDayStart)
            continue;
        const QDate date = QDateTime::fromMSecsSinceEpoch(ts, Qt::LocalTime).date();
        dayStart = QDateTime(date, QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
        nextDayStart = QDateTime(date.addDays(1), QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
        days.insert(dayStart);
    }
    return days;
}

QCoro::Task<> HistoryService::pushIfDirty(QList<CloudStorage *> clouds)
{
    if (m_dirty.isSet())
        co_await syncWithCloud(std::move(clouds));
}

QCoro::Task<> HistoryService::syncWithCloud(QList<CloudStorage *> clouds)
{
    auto mergeRows = [](Sqlite::Database &db) {
        // Named columns rather than "*", so a copy whose columns are in another order cannot
        // shift values into the wrong places; a copy that lacks a column fails as a whole.
        db.execScript(QStringLiteral(
            "INSERT OR IGNORE INTO events (ts, action, note_id, title, folder_path, snippet) "
            "SELECT ts, action, note_id, title, folder_path, snippet FROM remote.events"));
        db.execScript(QStringLiteral("INSERT OR IGNORE INTO snapshots (note_id, ts, body) "
                                     "SELECT note_id, ts, body FROM remote.snapshots"));
    };
    co_await CloudDbCopy::sync(
        std::move(clouds), [this]() -> Sqlite::Database & { return open(); }, kCloudFile, mergeRows,
        m_dirty);
}

} // namespace Folivra::Core
