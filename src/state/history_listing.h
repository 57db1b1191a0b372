#pragma once

#include "data/models.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace Folivra::Core {

class AppState;
class Clock;
class CloudStorage;
class HistoryService;
class NotesRepo;

// One entry of the history log, as the history screen shows it.
struct HistoryEntry
{
    qint64 ts = 0;
    QString action;
    std::optional<QString> noteId;
    QString title;
    QString folderPath;
    QString snippet;
    // Its place in the local log: with ts, what the next page continues after.
    qint64 seq = 0;
};

// What the history screen reads: the log's pages and days, the notes its entries name, and the
// merge with the cloud copy. It changes nothing in the library.
class HistoryListing
{
public:
    struct Sources
    {
        HistoryService &history;
        NotesRepo &notes;
        Clock &clock;
        // Google Drive first, then Yandex Disk.
        QList<CloudStorage *> clouds;
    };

    static constexpr int kPageSize = 50;

    explicit HistoryListing(Sources sources);
    // The state's services; the state must be bootstrapped and outlive the listing.
    static HistoryListing forState(AppState &state);

    // Up to 50 entries, newest first; with an anchor only entries strictly older than it.
    // Failures propagate.
    // The newest entries before the time (all of the newest without one).
    QList<HistoryEntry> page(std::optional<qint64> before = std::nullopt);
    // The entries that follow the last one held, however many share its time.
    QList<HistoryEntry> pageAfter(const HistoryEntry &last);
    // Local midnights (ms) of the days that have entries.
    QSet<qint64> daysWithEvents();
    // The cloud merge; swallows every failure of its own.
    QCoro::Task<> syncWithCloud();
    std::optional<Note> note(const QString &id);
    // The clock the log is written with, so "today" is the log's today.
    qint64 nowMs() const;

private:
    Sources m_s;
};

} // namespace Folivra::Core
