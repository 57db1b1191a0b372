#pragma once

#include "data/cloud_db_copy.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace Folivra::Core {

class AppDb;
class Clock;
class CloudStorage;
namespace Sqlite {
class Database;
}

// One entry of the history log as the screens get it.
struct HistoryEvent
{
    qint64 ts = 0;
    QString action;
    std::optional<QString> noteId;
    QString title;
    QString folderPath;
    QString snippet;
    // The event's place in the local journal: with ts, what a page continues after.
    qint64 seq = 0;

    bool operator==(const HistoryEvent &) const = default;
};

// The optional parts of a log entry. An absent body stores no snapshot.
struct HistoryDetails
{
    std::optional<QString> noteId;
    QString folderPath;
    QString snippet;
    std::optional<QString> body;
};

// The journal of what happened in the library, with body snapshots, in
// ".history/history.db"; merged with its cloud copy after a sync.
class HistoryService
{
public:
    static constexpr int kPageSize = 50;

    HistoryService(AppDb &db, Clock &clock);
    ~HistoryService();

    // Stores the event at "now", moving its time on by 1 ms while (ts, action, note) is taken.
    // Database failures propagate.
    void log(const QString &action, const QString &title, const HistoryDetails &details = {});
    // Up to 50 events, newest first (equal times latest stored first); with an anchor (the
    // last event of the previous page) only the events that come after it in that order.
    QList<HistoryEvent> page(const std::optional<HistoryEvent> &after = std::nullopt);
    // The texts stored for the note, newest first.
    QStringList snapshotsOf(const QString &noteId);
    // Local midnights (ms) of the days that have events.
    QSet<qint64> daysWithEvents();

    // Both swallow every failure; they use the first connected cloud of the list only.
    QCoro::Task<> pushIfDirty(QList<CloudStorage *> clouds);
    QCoro::Task<> syncWithCloud(QList<CloudStorage *> clouds);

    bool isDirty() const { return m_dirty.isSet(); }
    QString dbPath();

private:
    Sqlite::Database &open();

    AppDb &m_appDb;
    Clock &m_clock;
    std::shared_ptr<Sqlite::Database> m_db;
    CloudDbCopy::DirtyFlag m_dirty;
};

} // namespace Folivra::Core
