#pragma once

#include "data/models.h"
#include "state/history_listing.h"
#include "ui/widgets/screen.h"

#include <QCoro/QCoroTask>

#include <QDate>
#include <QList>

#include <functional>
#include <optional>

class QListWidget;
class QStackedWidget;
class QToolButton;

namespace Folivra::Core {
class AppL10n;
}

namespace Folivra::Ui {

class PullToRefresh;

// The history log as an endless list, newest first, grouped by local day. Pages of 50 are read
// as the list nears its end; the calendar jumps to any day that has entries; pulling the list
// down (or the refresh button) merges the log with its cloud copy first. Opening an entry hands
// its note to onOpenNote when the host gave one (the split view), otherwise pushes the editor
// the factory makes on the nearest navigator.
class HistoryScreen : public Screen
{
    Q_OBJECT

public:
    using OpenNote = std::function<void(const Core::Note &)>;
    using EditorFactory = std::function<Screen *(const QString &noteId)>;

    // The first page is read here.
    HistoryScreen(Core::HistoryListing listing, const Core::AppL10n &l10n, OpenNote onOpenNote,
                  EditorFactory editorFactory, QWidget *parent = nullptr);

    // Replaces the list by the newest page, or the page just older than the anchor.
    void reload(std::optional<qint64> before = std::nullopt);
    // The merge with the cloud (failures ignored), then a reload.
    QCoro::Task<> refresh();
    // The calendar: asks for a day among those with entries and jumps to it.
    QCoro::Task<> chooseDay();
    // Shows the list from the last entry of that local day on.
    void jumpToDay(QDate day);
    QCoro::Task<> openEntry(int entryIndex);

    const QList<Core::HistoryEntry> &entries() const { return m_entries; }
    bool isLoading() const { return m_loading; }
    bool isLoadingMore() const { return m_loadingMore; }
    bool moreAvailable() const { return m_more; }
    QListWidget *list() const { return m_list; }
    QToolButton *calendarButton() const { return m_calendar; }
    PullToRefresh *pull() const { return m_pull; }
    // The list's rows as shown: headers and entries by text, the progress row as "…".
    QStringList rowTexts() const;
    bool hasProgressRow() const;

    // Less than this still to scroll below the view reads the next page.
    static constexpr int kLoadMoreDistance = 400;

signals:
    // A page was read and is shown (the first, a reload, or one more).
    void pageShown();

private:
    void rebuild();
    void maybeLoadMore();
    void loadMore();
    QCoro::Task<bool> pushEditor(QString noteId);
    // After the pushed editor closes: the entries logged meanwhile, on top of the list.
    void takeNewEntries();

    Core::HistoryListing m_listing;
    const Core::AppL10n &m_l10n;
    OpenNote m_onOpenNote;
    EditorFactory m_editorFactory;

    QList<Core::HistoryEntry> m_entries;
    bool m_loading = true;
    bool m_loadingMore = false;
    bool m_more = true;
    bool m_anchored = false; // the list starts at a day picked in the calendar
    bool m_refreshing = false;

    QToolButton *m_calendar = nullptr;
    QToolButton *m_refresh = nullptr;
    QStackedWidget *m_body = nullptr;
    QListWidget *m_list = nullptr;
    PullToRefresh *m_pull = nullptr;
};

} // namespace Folivra::Ui
