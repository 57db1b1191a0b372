/*
 * Shows the history log as a paged list under day headers. reload reads a first page (the newest,
 * or the one older than an anchor) into m_entries, and rebuild turns m_entries into list items.
 * Scrolling near the bottom calls maybeLoadMore, which defers loadMore to append the next page.
 * refresh merges with the cloud and then reloads, chooseDay jumps to a picked day, and clicking an
 * entry opens its note; afterwards takeNewEntries puts the newly logged entries on top. The flags
 * m_loading, m_loadingMore and m_refreshing keep these paths from overlapping, and m_anchored
 * marks a list that starts at an anchor.
 */
#include "ui/screens/history_screen.h"

#include "core/error.h"
#include "core/log.h"
#include "l10n/app_l10n.h"
#include "state/detached.h"
#include "ui/screens/history_rows.h"
#include "ui/widgets/circular_progress.h"
#include "ui/widgets/event_day_picker.h"
#include "ui/widgets/list_icons.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/pull_to_refresh.h"
#include "ui/widgets/snack_bar.h"
#include "ui/widgets/title_bar.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace Folivra::Ui {

namespace {

using Row = HistoryRowDelegate;

// A small calendar page: a frame, two rings on top and a grid of days.
QIcon calendarIcon(const QColor &colour)
{
    // Drawn once, at 48 px, in the colour passed in; a later change of palette does not recolour
    // it.
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawRoundedRect(QRectF(7, 10, 34, 31), 4, 4);
    p.drawLine(QPointF(7, 18), QPointF(41, 18));
    p.drawLine(QPointF(16, 5), QPointF(16, 12));
    p.drawLine(QPointF(32, 5), QPointF(32, 12));
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // Two rows of three dots form the grid of days.
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 3; ++col)
            p.drawEllipse(QPointF(15 + col * 9, 26 + row * 8), 2.2, 2.2);
    }
    return QIcon(pixmap);
}

QToolButton *barButton(const QString &name, const QIcon &icon, const QString &toolTip,
                       QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIcon(icon);
    button->setIconSize(QSize(24, 24));
    button->setToolTip(toolTip);
    return button;
}

} // namespace

HistoryScreen::HistoryScreen(Core::HistoryListing listing, const Core::AppL10n &l10n,
                             OpenNote onOpenNote, EditorFactory editorFactory, QWidget *parent)
    : Screen(parent)
    , m_listing(listing)
    , m_l10n(l10n)
    , m_onOpenNote(std::move(onOpenNote))
    , m_editorFactory(std::move(editorFactory))
{
    setObjectName(QStringLiteral("historyScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new TitleBar(l10n.tabHistory(), this);
    m_refresh = barButton(QStringLiteral("refreshButton"), listIcon(ListIcon::Refresh),
                          l10n.syncNow(), bar);
    // The coroutine runs detached, so the click handler returns without waiting for the merge.
    connect(m_refresh, &QToolButton::clicked, this, [this] { Core::detached(refresh()); });
    m_calendar = barButton(QStringLiteral("calendarButton"),
                           calendarIcon(palette().color(QPalette::Text)), QString(), bar);
    connect(m_calendar, &QToolButton::clicked, this, [this] { Core::detached(chooseDay()); });
    bar->addActionWidget(m_refresh);
    bar->addActionWidget(m_calendar);
    column->addWidget(bar);

    // Page 0 is the spinner and page 1 the list; reload and rebuild switch between them by these
    // indexes, so the order of the addWidget calls below matters.
    m_body = new QStackedWidget(this);
    auto *loading = new QWidget(m_body);
    auto *centre = new QHBoxLayout(loading);
    centre->addWidget(new CircularProgress(40, 4, loading), 0, Qt::AlignCenter);
    m_list = new QListWidget(m_body);
    m_list->setObjectName(QStringLiteral("historyList"));
    // The delegate paints rows from the data roles that rebuild sets, and measures them for the
    // varying heights allowed below.
    m_list->setItemDelegate(new HistoryRowDelegate(m_list));
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    // Rows change height with the width (two lines of detail), so the layout follows it.
    m_list->setResizeMode(QListView::Adjust);
    m_list->setUniformItemSizes(false);
    m_body->addWidget(loading);
    m_body->addWidget(m_list);
    column->addWidget(m_body, 1);

    m_pull = new PullToRefresh(m_list);
    connect(m_pull, &PullToRefresh::refreshRequested, this, [this] { Core::detached(refresh()); });
    QScrollBar *scroll = m_list->verticalScrollBar();
    connect(scroll, &QScrollBar::valueChanged, this, [this] { maybeLoadMore(); });
    // A page that does not fill the view cannot be scrolled, so a change of the range counts too.
    connect(scroll, &QScrollBar::rangeChanged, this, [this] { maybeLoadMore(); });
    // Only entry rows open anything; IndexRole is the entry's position in m_entries as of the last
    // rebuild.
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        if (item->data(Row::KindRole).toInt() == Row::Entry)
            Core::detached(openEntry(item->data(Row::IndexRole).toInt()));
    });

    // The first page is read synchronously, before the screen is shown.
    reload();
}

void HistoryScreen::reload(std::optional<qint64> before)
{
    // Set first so maybeLoadMore and takeNewEntries do nothing until the page is in; after a
    // failure it stays set.
    m_loading = true;
    m_body->setCurrentIndex(0);
    QList<Core::HistoryEntry> page;
    try {
        page = m_listing.page(before);
    } catch (const std::exception &e) {
        // The progress indicator stays until the screen is made anew.
        Core::Log::line(QStringLiteral("[history] reading the log failed: %1")
                            .arg(Core::errorText(e)));
        return;
    }
    m_entries = page;
    // Any anchor, not only a day picked in the calendar, marks the list as anchored and so stops
    // takeNewEntries.
    m_anchored = before.has_value();
    // A full page means more may follow: with pages of 50, a page of 50 keeps m_more set and a
    // page of 49 clears it; a last page that is exactly full costs one further read that comes
    // back empty.
    m_more = page.size() == Core::HistoryListing::kPageSize;
    m_loading = false;
    // Reset before rebuild, which restores whatever value it finds, so a reload starts at the top.
    m_list->verticalScrollBar()->setValue(0);
    rebuild();
    emit pageShown();
}

void HistoryScreen::maybeLoadMore()
{
    // Nothing happens while a page is being read, once the end has been reached, or when there is
    // no entry to continue after.
    if (!m_more || m_loading || m_loadingMore || m_entries.isEmpty())
        return;
    const QScrollBar *scroll = m_list->verticalScrollBar();
    // The scroll distance still left below the view; e.g. a maximum of 2000 and a value of 1700
    // leave 300, which is within 400, so the next page is read.
    if (scroll->maximum() - scroll->value() > kLoadMoreDistance)
        return;
    // Set before the deferred call, so further scroll signals in the meantime queue nothing more.
    m_loadingMore = true;
    // Not from inside the scroll bar's own signal: the rows it is measuring change.
    QTimer::singleShot(0, this, [this] { loadMore(); });
}

void HistoryScreen::loadMore()
{
    QList<Core::HistoryEntry> page;
    try {
        // Continues after the oldest entry shown.
        page = m_listing.pageAfter(m_entries.constLast());
    } catch (const std::exception &e) {
        Core::Log::line(QStringLiteral("[history] reading more of the log failed: %1")
                            .arg(Core::errorText(e)));
        // Cleared so that a later scroll can try again.
        m_loadingMore = false;
        return;
    }
    // Appended below the rows already shown; rebuild keeps the scroll position.
    m_entries.append(page);
    m_more = page.size() == Core::HistoryListing::kPageSize;
    m_loadingMore = false;
    rebuild();
    emit pageShown();
}

void HistoryScreen::rebuild()
{
    // Saved so that appending a page or adding entries on top does not make the view jump.
    const int scrolled = m_list->verticalScrollBar()->value();
    // Held until the end of the function: clearing and refilling the list changes the scroll
    // range, which would otherwise call maybeLoadMore midway, and the restore at the end also
    // stays silent.
    const QSignalBlocker quiet(m_list->verticalScrollBar());
    m_list->clear();
    if (m_entries.isEmpty()) {
        auto *empty = new QListWidgetItem(m_l10n.historyEmpty(), m_list);
        empty->setData(Row::KindRole, Row::Empty);
        empty->setTextAlignment(Qt::AlignCenter);
        empty->setFlags(Qt::ItemIsEnabled);
        empty->setSizeHint(QSize(0, 300));
    }
    // Today by the listing's clock, in local time, for the Today and Yesterday headers.
    const QDate today = HistoryText::localDay(m_listing.nowMs());
    // Starts invalid, so the first entry always opens a header; after that a header is added
    // whenever an entry's local day differs from the previous entry's.
    QDate shownDay;
    QFont headerFont = font();
    headerFont.setWeight(QFont::DemiBold);
    headerFont.setPointSizeF(headerFont.pointSizeF() * 1.1);
    for (int i = 0; i < m_entries.size(); ++i) {
        const Core::HistoryEntry &entry = m_entries.at(i);
        const QDate day = HistoryText::localDay(entry.ts);
        if (day != shownDay) {
            shownDay = day;
            auto *header = new QListWidgetItem(HistoryText::dayHeader(m_l10n, day, today), m_list);
            header->setData(Row::KindRole, Row::Header);
            header->setFont(headerFont);
            header->setFlags(Qt::ItemIsEnabled);
            header->setSizeHint(QSize(0, 40));
        }
        // Untitled entries show an em dash.
        const QString title = entry.title.isEmpty() ? QStringLiteral("\u2014") : entry.title;
        auto *row = new QListWidgetItem(m_list);
        row->setData(Row::KindRole, Row::Entry);
        // The entry's position in m_entries, which clicks use to find it; adding entries on top
        // shifts every position, which is why the list is rebuilt then.
        row->setData(Row::IndexRole, i);
        row->setData(Row::TimeRole, HistoryText::time(entry.ts));
        row->setData(Row::TitleRole, title);
        row->setData(Row::ActionRole, HistoryText::actionLabel(m_l10n, entry.action));
        row->setData(Row::DetailRole, HistoryText::detail(entry));
        row->setText(title);
        // Folder entries show but cannot be tapped.
        row->setFlags(HistoryText::opensNote(entry) ? Qt::ItemIsEnabled : Qt::NoItemFlags);
        if (HistoryText::opensNote(entry))
            row->setData(Qt::ToolTipRole, title);
    }
    // The spinner row is always the last item, which is where hasProgressRow looks for it.
    if (m_more && !m_entries.isEmpty()) {
        auto *progress = new QListWidgetItem(m_list);
        progress->setData(Row::KindRole, Row::Progress);
        progress->setFlags(Qt::NoItemFlags);
        progress->setSizeHint(QSize(0, 40));
        auto *holder = new QWidget;
        auto *centre = new QHBoxLayout(holder);
        centre->setContentsMargins(0, 0, 0, 0);
        centre->addWidget(new CircularProgress(20, 2.5, holder), 0, Qt::AlignCenter);
        m_list->setItemWidget(progress, holder);
    }
    m_body->setCurrentIndex(1);
    // Lays the items out now so the scroll range fits the new rows before the saved position is
    // restored.
    m_list->doItemsLayout();
    m_list->verticalScrollBar()->setValue(scrolled);
}

QStringList HistoryScreen::rowTexts() const
{
    QStringList out;
    for (int i = 0; i < m_list->count(); ++i) {
        const QListWidgetItem *item = m_list->item(i);
        switch (item->data(Row::KindRole).toInt()) {
        case Row::Progress:
            out.append(QStringLiteral("\u2026"));
            break;
        case Row::Entry:
            out.append(item->data(Row::TimeRole).toString() + QLatin1Char(' ')
                       + item->data(Row::TitleRole).toString());
            break;
        default:
            // Headers and the empty-list message.
            out.append(QLatin1Char('#') + item->text());
        }
    }
    return out;
}

bool HistoryScreen::hasProgressRow() const
{
    return m_list->count() > 0
           && m_list->item(m_list->count() - 1)->data(Row::KindRole).toInt() == Row::Progress;
}

QCoro::Task<> HistoryScreen::refresh()
{
    // A second request made while the merge is still running is dropped.
    if (m_refreshing)
        co_return;
    // Checked after the await, because the screen may be deleted while the merge runs.
    QPointer<HistoryScreen> self(this);
    m_refreshing = true;
    m_pull->setRefreshing(true);
    m_refresh->setEnabled(false);
    try {
        co_await m_listing.syncWithCloud();
    } catch (const std::exception &e) {
        Core::Log::line(QStringLiteral("[history] merge with the cloud failed: %1")
                            .arg(Core::errorText(e)));
    }
    if (!self)
        co_return;
    // Reloads even after a failed merge, showing the local log as it stands.
    reload();
    m_refreshing = false;
    m_pull->setRefreshing(false);
    m_refresh->setEnabled(true);
}

QCoro::Task<> HistoryScreen::chooseDay()
{
    QPointer<HistoryScreen> self(this);
    QSet<QDate> days;
    try {
        // Midnights in milliseconds, turned into local dates for the picker.
        for (qint64 midnight : m_listing.daysWithEvents())
            days.insert(HistoryText::localDay(midnight));
    } catch (const std::exception &e) {
        Core::Log::line(QStringLiteral("[history] reading the days failed: %1")
                            .arg(Core::errorText(e)));
        co_return;
    }
    // With no days to choose from, no dialog is shown.
    if (days.isEmpty())
        co_return;
    const std::optional<QDate> day = co_await pickEventDay(this, m_l10n, days);
    // Either the screen went away during the dialog, or no day was chosen.
    if (!self || !day)
        co_return;
    jumpToDay(*day);
}

void HistoryScreen::jumpToDay(QDate day)
{
    // The first entry older than the next local midnight: the picked day's last one.
    const qint64 nextMidnight = day.startOfDay().toMSecsSinceEpoch() + 86'400'000;
    // Reads the page older than this anchor and marks the list as anchored; e.g. a day starting at
    // midnight T reads the entries before T + 86,400,000 ms, newest first.
    reload(nextMidnight);
    m_list->scrollToTop();
}

QCoro::Task<> HistoryScreen::openEntry(int entryIndex)
{
    // The index comes from a click on a row built earlier; an out-of-range index does nothing.
    if (entryIndex < 0 || entryIndex >= m_entries.size())
        co_return;
    // A copy, because m_entries may be replaced while this coroutine is suspended.
    const Core::HistoryEntry entry = m_entries.at(entryIndex);
    if (!HistoryText::opensNote(entry))
        co_return;
    std::optional<Core::Note> note;
    if (entry.noteId)
        note = m_listing.note(*entry.noteId);
    // No note id, no note found, or a note in the trash: a message is shown instead of opening
    // anything.
    if (!note || note->deletedAt) {
        showMessage(this, m_l10n.historyNoteGone());
        co_return;
    }
    // The host's handler, when given, takes the place of pushing an editor.
    if (m_onOpenNote) {
        m_onOpenNote(*note);
        co_return;
    }
    QPointer<HistoryScreen> self(this);
    const bool back = co_await pushEditor(note->id);
    // New entries are taken only while the screen still exists and pushEditor returned true.
    if (self && back)
        takeNewEntries();
}

void HistoryScreen::takeNewEntries()
{
    // What the user just did in the editor (opened, edited, trashed) goes on top; a list that
    // starts at a day picked in the calendar is left as it is.
    if (m_anchored || m_loading || m_entries.isEmpty())
        return;
    QList<Core::HistoryEntry> newest;
    try {
        newest = m_listing.page();
    } catch (const std::exception &e) {
        Core::Log::line(QStringLiteral("[history] reading the log failed: %1")
                            .arg(Core::errorText(e)));
        return;
    }
    const Core::HistoryEntry &top = m_entries.constFirst();
    QList<Core::HistoryEntry> added;
    for (const Core::HistoryEntry &entry : std::as_const(newest)) {
        // The comparison treats (ts, seq) as the order, newest first; the first entry that is not
        // newer than the current top ends the run. E.g. with the top at ts 100, seq 2, and the
        // newest page at 105, (100, 3), (100, 2), two entries are added.
        if (entry.ts < top.ts || (entry.ts == top.ts && entry.seq <= top.seq))
            break;
        added.append(entry);
    }
    if (added.isEmpty())
        return;
    if (added.size() == newest.size()) {
        // More came in than one page holds: the gap below could not be joined up.
        reload();
        return;
    }
    // New entries go in front, keeping the older pages already loaded; rebuild renumbers IndexRole
    // to match.
    m_entries = added + m_entries;
    rebuild();
    emit pageShown();
}

QCoro::Task<bool> HistoryScreen::pushEditor(QString noteId)
{
    // Without a factory nothing opens, and no new entries are taken.
    if (!m_editorFactory)
        co_return false;
    // The lambda captures by reference; noteId lives in the coroutine frame, so the reference
    // stays valid while pushFrom is awaited.
    co_return co_await pushFrom(this, [&] { return m_editorFactory(noteId); });
}

} // namespace Folivra::Ui
