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
    // A NULL note id never collides, so folder events always go in at the first try.
    while (db.run(QStringLiteral("INSERT OR IGNORE INTO events "
                                 "(ts, action, note_id, title, folder_path, snippet) "
                                 "VALUES (?, ?, ?, ?, ?, ?)"),
               ts, action, details.noteId, title, details.folderPath, details.snippet)
        == 0) {
        ++ts;
    }
    if (details.body) {
        db.run(QStringLiteral("INSERT OR IGNORE INTO snapshots (note_id, ts, body) "
                              "VALUES (?, ?, ?)"),
            details.noteId.value_or(QString()), ts, *details.body);
    }
    tx.commit();
    m_dirty.set();
}

QList<HistoryEvent> HistoryService::page(std::optional<qint64> before)
{
    auto &db = open();
    const QString columns = QStringLiteral("ts, action, note_id, title, folder_path, snippet");
    Sqlite::Statement &st = before
        ? db.cached(QStringLiteral("SELECT %1 FROM events WHERE ts < ? ORDER BY ts DESC LIMIT %2")
                        .arg(columns)
                        .arg(kPageSize))
        : db.cached(QStringLiteral("SELECT %1 FROM events ORDER BY ts DESC LIMIT %2")
                        .arg(columns)
                        .arg(kPageSize));
    if (before)
        st.bind(1, *before);
    QList<HistoryEvent> out;
    while (st.step()) {
        out.append(HistoryEvent {.ts = st.int64(0),
            .action = st.text(1),
            .noteId = st.optText(2),
            .title = st.text(3),
            .folderPath = st.text(4),
            .snippet = st.text(5)});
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
