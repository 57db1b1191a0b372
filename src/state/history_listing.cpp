/*
 * Gives the history screen its reads: pages of the history log, the days with events, a cloud sync
 * of the log, note lookup and the current time. All of these go through the services that forState
 * takes from the running state.
 */
#include "state/history_listing.h"

#include "core/clock.h"
#include "data/history_service.h"
#include "data/notes_repo.h"
#include "state/app_state.h"

namespace Folivra::Core {

HistoryListing::HistoryListing(Sources sources)
    : m_s(std::move(sources))
{ }

HistoryListing HistoryListing::forState(AppState &state)
{
    return HistoryListing({state.history(), state.notes(), state.clock(), state.clouds()});
}

namespace {
QList<HistoryEntry> entriesOf(const QList<HistoryEvent> &events)
{
    QList<HistoryEntry> entries;
    entries.reserve(events.size());
    // Each event is copied into a screen entry that keeps ts and seq, so pageAfter can go on from
    // the last entry.
    for (const HistoryEvent &e : events)
        entries.append({e.ts, e.action, e.noteId, e.title, e.folderPath, e.snippet, e.seq});
    return entries;
}
} // namespace

QList<HistoryEntry> HistoryListing::page(std::optional<qint64> before)
{
    if (!before)
        return entriesOf(m_s.history.page());
    // Row 0 comes before every row, so the anchor keeps exactly the entries older than the time.
    return entriesOf(m_s.history.page(HistoryEvent {.ts = *before, .seq = 0}));
}

QList<HistoryEntry> HistoryListing::pageAfter(const HistoryEntry &last)
{
    // The last entry's time and sequence form the anchor, so the next page starts right after it,
    // even among entries that share one time.
    return entriesOf(m_s.history.page(HistoryEvent {.ts = last.ts, .seq = last.seq}));
}

QSet<qint64> HistoryListing::daysWithEvents()
{
    return m_s.history.daysWithEvents();
}

QCoro::Task<> HistoryListing::syncWithCloud()
{
    co_await m_s.history.syncWithCloud(m_s.clouds);
}

std::optional<Note> HistoryListing::note(const QString &id)
{
    return m_s.notes.byId(id);
}

qint64 HistoryListing::nowMs() const
{
    return m_s.clock.nowMs();
}

} // namespace Folivra::Core
