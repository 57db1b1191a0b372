/*
 * Builds the notes list screen: a header with the title, the sync and menu buttons, the search
 * field and the breadcrumbs; a body stack that shows an error label, a loading spinner or the
 * list; and a + button floating over the list. Folder navigation, search edits, library signals,
 * reload tokens and the sync all funnel into reload. Each reload bumps a generation counter, so a
 * listing that finishes after a newer one has started is dropped. Reload sets m_loading and
 * m_error, and rebuild picks the page shown from them. The constructor's order matters: the header
 * creates the menu button before the window keys are inserted into its menu, and the body creates
 * the list and model before the row actions are wired to them.
 */
#include "ui/screens/notes_list_screen.h"

#include "core/error.h"
#include "core/log.h"
#include "l10n/app_l10n.h"
#include "platform/file_picker.h"
#include "state/app_state.h"
#include "state/library_actions.h"
#include "state/library_listing.h"
#include "theme/color_scheme.h"
#include "ui/widgets/breadcrumb_bar.h"
#include "ui/widgets/circular_progress.h"
#include "ui/widgets/dialog_file_picker.h"
#include "ui/widgets/elided_label.h"
#include "ui/widgets/focus_ring.h"
#include "ui/widgets/list_icons.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/notes_list_delegate.h"
#include "ui/widgets/notes_list_model.h"
#include "ui/widgets/pull_to_refresh.h"
#include "ui/widgets/snack_bar.h"

#include <QAction>
#include <QDir>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace Folivra::Ui {

namespace {

constexpr int kAddButtonSize = 56;
constexpr int kAddButtonMargin = 16;

// The band at the list's foot where the + button floats: the last rows scroll above it rather
// than hide under it.
class NotesListView : public QListView
{
public:
    using QListView::QListView;
    // The bottom viewport margin leaves room under the last row, so it can scroll clear of the
    // floating button.
    void reserveFoot(int height) { setViewportMargins(0, 0, 0, height); }
};

QToolButton *iconButton(ListIcon icon, const QString &toolTip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(listIcon(icon));
    button->setIconSize(QSize(24, 24));
    button->setToolTip(toolTip);
    return button;
}

} // namespace

NotesListScreen::NotesListScreen(Core::LibraryActions &actions, Core::LibraryListing &listing,
    const Core::AppState &settings, const Core::AppL10n &l10n, QWidget *parent)
    : Screen(parent)
    , m_actions(actions)
    , m_listing(listing)
    , m_settings(settings)
    , m_l10n(l10n)
{
    setObjectName(QStringLiteral("notesListScreen"));
    // The model exists before makeBody, because the list view is given it there.
    m_model = new NotesListModel(this);
    m_model->setPlaceholderText(l10n.noNotes());

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    column->addWidget(makeBody(), 1);

    // The button is not in any layout; placeAddButton positions it by hand on every resize and on
    // every change of layout direction.
    m_addButton = new QToolButton(this);
    m_addButton->setObjectName(QStringLiteral("newNoteButton"));
    m_addButton->setToolTip(l10n.newNote());
    m_addButton->setIconSize(QSize(24, 24));
    m_addButton->setFixedSize(kAddButtonSize, kAddButtonSize);
    m_addButton->setProperty(kFloatingProperty, true);
    m_addButton->setProperty(kFocusRingRadius, 16);
    m_addButton->setStyleSheet(
        QStringLiteral("QToolButton#newNoteButton { background: palette(highlight);"
                       " border: none; border-radius: 16px; }"
                       "QToolButton#newNoteButton:pressed { background: palette(dark); }"));
    connect(m_addButton, &QToolButton::clicked, this, [this] { start(newNote()); });

    // Every search edit restarts this single-shot timer, so one reload runs once edits have paused
    // for kSearchDebounceMs.
    m_searchDebounce.setSingleShot(true);
    // NOTE: a coarse timer may fire up to 5 % early; the search must wait the full interval.
    m_searchDebounce.setTimerType(Qt::PreciseTimer);
    m_searchDebounce.setInterval(kSearchDebounceMs);
    connect(&m_searchDebounce, &QTimer::timeout, this, [this] { reload(); });

    // Whatever changed the library (this list, an editor's menu, a sync, a rescan), the list
    // shows it at once. A burst of changes (an import of many files) lists once, on the next turn.
    m_followChanges.setSingleShot(true);
    // With a zero interval, the timer fires on the next event-loop turn. Restarting it while it is
    // pending coalesces a burst of signals into a single reload.
    m_followChanges.setInterval(0);
    connect(&m_followChanges, &QTimer::timeout, this, [this] { reload(); });
    const auto follow = [this] { m_followChanges.start(); };
    using A = Core::LibraryActions;
    connect(&m_actions, &A::noteCreated, this, follow);
    connect(&m_actions, &A::noteSaved, this, follow);
    connect(&m_actions, &A::noteTrashed, this, follow);
    connect(&m_actions, &A::noteMoved, this, follow);
    connect(&m_actions, &A::noteRestored, this, follow);
    connect(&m_actions, &A::noteDestroyed, this, follow);
    connect(&m_actions, &A::folderChanged, this, follow);
    connect(&m_actions, &A::libraryRescanned, this, follow);
    connect(&m_actions, &A::syncFinished, this, follow);

    // The desktop's keys, wherever the focus is in the window, while the list shows. The menu
    // lists them with their keys.
    const auto key = [this](const QKeySequence &keys, auto run) {
        auto *action = new QAction(this);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, run);
        addAction(action);
        return action;
    };
    m_newNoteAction = key(QKeySequence::New, [this] { start(newNote()); });
    m_newNoteAction->setText(l10n.newNote());
    m_newNoteAction->setIcon(listIcon(ListIcon::Add));
    m_newNoteAction->setObjectName(QStringLiteral("newNote"));
    m_findAction = key(QKeySequence::Find, [this] {
        m_searchField->setFocus(Qt::ShortcutFocusReason);
        m_searchField->selectAll();
    });
    m_findAction->setText(l10n.search());
    m_findAction->setIcon(listIcon(ListIcon::Search));
    m_findAction->setObjectName(QStringLiteral("find"));
    // Escape first clears the search, then goes up a folder.
    key(QKeySequence(Qt::Key_Escape), [this] {
        // The field text is checked as well as m_search. clear() does not emit textEdited, so
        // onSearchEdited is called by hand to drop the search and restart the debounce.
        if (!m_search.isEmpty() || !m_searchField->text().isEmpty()) {
            m_searchField->clear();
            onSearchEdited(QString());
        } else if (!m_folderPath.isEmpty()) {
            // Drops the last path entry; [A, B] becomes [A], and [A] becomes the root.
            jumpTo(int(m_folderPath.size()) - 1);
        }
    });
    m_refreshAction = key(QKeySequence::Refresh, [this] { start(syncAndReload()); });
    m_refreshAction->setText(l10n.syncNow());
    m_refreshAction->setIcon(listIcon(ListIcon::Refresh));
    m_refreshAction->setObjectName(QStringLiteral("syncNow"));
    QMenu *menu = m_menuButton->menu();
    // The first entry is the one makeMenu added first, so these three keys and a separator go
    // above the folder entries.
    QAction *firstEntry = menu->actions().value(0);
    menu->insertActions(firstEntry, {m_newNoteAction, m_findAction, m_refreshAction});
    menu->insertSeparator(firstEntry);
    // Needs m_list and m_model, so it runs after makeBody.
    makeRowActions();

    // The icons take their colours from the palette once the button and the search action exist;
    // changeEvent repaints them when the palette changes.
    paintIcons();
    reload();
}

NotesListScreen::~NotesListScreen() = default;

void NotesListScreen::paintIcons()
{
    m_addButton->setIcon(listIcon(ListIcon::Add, palette().color(QPalette::HighlightedText)));
    m_searchIcon->setIcon(listIcon(ListIcon::Search, palette().color(QPalette::PlaceholderText)));
}

void NotesListScreen::changeEvent(QEvent *event)
{
    Screen::changeEvent(event);
    // These checks skip events that arrive while m_addButton is still null, before the constructor
    // has created it.
    if (event->type() == QEvent::PaletteChange && m_addButton)
        paintIcons();
    if (event->type() == QEvent::LayoutDirectionChange && m_addButton) {
        placeAddButton();
        placeTitleRow();
    }
}

QWidget *NotesListScreen::makeHeader()
{
    auto *header = new QWidget(this);
    auto *layout = new QVBoxLayout(header);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(4);

    auto *titleRow = new QHBoxLayout;
    m_titleRow = titleRow;
    // The margins depend on the current layout direction; changeEvent sets them again when the
    // direction changes.
    placeTitleRow();
    m_title = new ElidedLabel(header);
    m_title->setObjectName(QStringLiteral("notesListTitle"));
    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.45);
    m_title->setFont(titleFont);
    titleRow->addWidget(m_title, 1);

    m_refreshButton = iconButton(ListIcon::Refresh, m_l10n.syncNow(), header);
    m_refreshButton->setObjectName(QStringLiteral("refreshButton"));
    connect(m_refreshButton, &QToolButton::clicked, this, [this] { start(syncAndReload()); });
    titleRow->addWidget(m_refreshButton);

    m_menuButton = iconButton(ListIcon::More, QString(), header);
    m_menuButton->setObjectName(QStringLiteral("menuButton"));
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setMenu(makeMenu());
    // The arrow a menu button draws by default is redundant next to the three dots.
    m_menuButton->setStyleSheet(
        QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    titleRow->addWidget(m_menuButton);
    layout->addLayout(titleRow);

    m_searchField = new QLineEdit(header);
    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setPlaceholderText(m_l10n.search());
    m_searchField->setClearButtonEnabled(true);
    // The leading action starts without an icon; paintIcons gives it the search icon in the
    // placeholder colour.
    m_searchIcon = m_searchField->addAction(QIcon(), QLineEdit::LeadingPosition);
    m_searchField->setProperty(kFocusRingRadius, 22);
    // The filter lets the Down key move from the search field into the results.
    m_searchField->installEventFilter(this);
    m_searchField->setStyleSheet(
        QStringLiteral("QLineEdit#searchField { background: palette(button); border: none;"
                       " border-radius: 22px; padding: 0 12px; min-height: 44px; }"));
    // textEdited fires only on user edits. The programmatic clear() calls in revealNote and
    // showFolder therefore do not start a search.
    connect(m_searchField, &QLineEdit::textEdited, this,
        [this](const QString &text) { onSearchEdited(text); });
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(12, 4, 12, 0);
    searchRow->addWidget(m_searchField);
    layout->addLayout(searchRow);

    m_breadcrumbs = new BreadcrumbBar(header);
    // keep is the number of path entries to keep, as jumpTo expects.
    connect(m_breadcrumbs, &BreadcrumbBar::jumpRequested, this, [this](int keep) { jumpTo(keep); });
    auto *crumbRow = new QHBoxLayout;
    crumbRow->setContentsMargins(8, 0, 8, 0);
    crumbRow->addWidget(m_breadcrumbs);
    layout->addLayout(crumbRow);
    return header;
}

QMenu *NotesListScreen::makeMenu()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("notesListMenu"));
    auto entry = [this, menu](const char *value, ListIcon icon, const QString &text,
                     QCoro::Task<> (NotesListScreen::*run)()) {
        auto *action = menu->addAction(listIcon(icon), text);
        action->setObjectName(QLatin1String(value));
        connect(action, &QAction::triggered, this, [this, run] { start((this->*run)()); });
        return action;
    };
    entry("create", ListIcon::CreateFolder, m_l10n.createFolder(), &NotesListScreen::newFolder);
    entry("import", ListIcon::Import, m_l10n.importMd(), &NotesListScreen::importFromMd);
    m_renameAction
        = entry("rename", ListIcon::Rename, m_l10n.renameFolder(), &NotesListScreen::renameCurrent);
    m_moveAction
        = entry("move", ListIcon::Move, m_l10n.moveFolder(), &NotesListScreen::moveCurrent);
    m_deleteAction
        = entry("delete", ListIcon::Delete, m_l10n.delete_(), &NotesListScreen::deleteCurrent);
    return menu;
}

QWidget *NotesListScreen::makeBody()
{
    m_body = new QStackedWidget(this);
    m_body->setObjectName(QStringLiteral("notesBody"));
    m_body->setAcceptDrops(true);
    // The filter on the stack takes the drags and drops, whichever page is showing.
    m_body->installEventFilter(this);

    m_errorLabel = new QLabel(m_body);
    m_errorLabel->setObjectName(QStringLiteral("notesError"));
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setMargin(24);
    m_errorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_body->addWidget(m_errorLabel);

    m_loadingPage = new QWidget(m_body);
    auto *loadingLayout = new QVBoxLayout(m_loadingPage);
    loadingLayout->addWidget(new CircularProgress(36, 4, m_loadingPage), 0, Qt::AlignCenter);
    m_body->addWidget(m_loadingPage);

    auto *list = new NotesListView(m_body);
    // Reserves 56 + 2 × 16 = 88 pixels at the foot for the floating button.
    list->reserveFoot(kAddButtonSize + 2 * kAddButtonMargin);
    m_list = list;
    m_list->setObjectName(QStringLiteral("notesList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new NotesListDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    // No rows are selectable, but the current index still tracks the row that the keys and row
    // actions apply to.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setMouseTracking(true);
    m_list->setUniformItemSizes(false);
    m_list->installEventFilter(this);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(m_list, &QListView::clicked, this,
        [this](const QModelIndex &index) { onRowClicked(index.row()); });
    m_pull = new PullToRefresh(m_list);
    connect(m_pull, &PullToRefresh::refreshRequested, this, [this] { start(syncAndReload()); });
    m_body->addWidget(m_list);
    return m_body;
}

void NotesListScreen::setOnOpenNote(OpenNote action)
{
    m_onOpenNote = std::move(action);
}

void NotesListScreen::setEditorFactory(EditorFactory factory)
{
    m_editorFactory = std::move(factory);
}

void NotesListScreen::setReleaseNote(std::function<bool(const QString &)> release)
{
    m_releaseNote = std::move(release);
}

void NotesListScreen::setSelectedNoteId(const std::optional<QString> &noteId)
{
    m_model->setSelectedNoteId(noteId);
}

void NotesListScreen::setReloadToken(qint64 token)
{
    // Setting the same token again does nothing; only a new value forces a reload.
    if (token == m_reloadToken)
        return;
    m_reloadToken = token;
    reload();
}

void NotesListScreen::setRevealRequest(const QString &noteId, qint64 sequence)
{
    // The sequence lets the same note be revealed again: an equal id with a new sequence still
    // counts as a new request.
    const std::pair request(noteId, sequence);
    if (request == m_revealRequest)
        return;
    m_revealRequest = request;
    revealNote(noteId);
}

void NotesListScreen::setFilePicker(Core::FilePicker *picker)
{
    m_filePicker = picker;
}

std::optional<QString> NotesListScreen::folderId() const
{
    // No value stands for the root, both for listing and for new notes and folders.
    if (m_folderPath.isEmpty())
        return std::nullopt;
    return m_folderPath.last().id;
}

QCoro::Task<> NotesListScreen::reload()
{
    QPointer<NotesListScreen> self(this);
    // superseded turns true once the screen is gone or a later reload has bumped the generation;
    // every step after an await checks it before touching the screen.
    const qint64 generation = ++m_generation;
    auto superseded = [&self, generation] { return !self || generation != self->m_generation; };
    m_loading = true;
    m_error.reset();
    // The loading page shows at once, and any earlier error is cleared.
    rebuild();

    const std::optional<QString> folder = folderId();
    // Copying the search means edits made during the await belong to the next reload.
    const QString search = m_search;
    std::optional<Core::NotesListing> content;
    try {
        content = co_await m_listing.list(folder, search, superseded);
    } catch (const Core::Error &e) {
        if (superseded())
            co_return;
        m_loading = false;
        m_error = e.text();
        rebuild();
        Q_EMIT reloaded();
        co_return;
    }

    if (superseded())
        co_return;
    const std::pair listing(folder, search);
    // Only a reload of the same folder and the same search restores the scroll position and the
    // current row.
    const bool sameListing = m_shownListing == listing;
    // Both the scroll position and the current row are read before setContent replaces the model's
    // rows.
    const int scrolled = m_list->verticalScrollBar()->value();
    const int current = m_list->currentIndex().isValid() ? m_list->currentIndex().row() : -1;
    m_model->setPlaceholderText(search.isEmpty() ? m_l10n.noNotes() : m_l10n.noSearchResults());
    QHash<QString, QString> folderPaths;
    // Folder paths are gathered only while searching, for the search context given to the model.
    if (!search.isEmpty()) {
        for (const Core::Folder &f : m_listing.allFolders())
            folderPaths.insert(f.id, f.path);
    }
    m_model->setSearchContext(search, std::move(folderPaths), m_l10n.rootFolder());
    m_model->setContent(std::move(*content));
    m_shownListing = listing;
    m_loading = false;
    rebuild();
    if (sameListing) {
        m_list->verticalScrollBar()->setValue(scrolled);
        // The keys go on from where they were: after a delete, the row that took its place.
        if (current >= 0 && m_model->kindAt(0) != NotesListModel::Kind::Placeholder) {
            m_list->setCurrentIndex(m_model->index(qMin(current, m_model->rowCount() - 1)));
            // The scroll position is set again, because making a row current can scroll the list
            // to it.
            m_list->verticalScrollBar()->setValue(scrolled);
        }
    }
    updateRowActions();
    Q_EMIT reloaded();
}

QCoro::Task<> NotesListScreen::syncAndReload()
{
    // The button, the key and the pull all lead here; one pass at a time is enough.
    if (m_syncing)
        co_return;
    // The flag, the pull indicator and the disabled button stay set until the following reload has
    // finished.
    m_syncing = true;
    QPointer<NotesListScreen> self(this);
    m_pull->setRefreshing(true);
    m_refreshButton->setEnabled(false);
    try {
        // A failed sync is only logged, and the list still reloads afterwards.
        co_await m_actions.manualSync();
    } catch (const Core::Error &e) {
        // Pulling to refresh shows no sync errors; the sync screen does.
        Core::Log::line(QStringLiteral("[sync] pull to refresh: %1").arg(e.text()));
    }
    if (!self)
        co_return;
    co_await reload();
    if (!self)
        co_return;
    m_syncing = false;
    m_pull->setRefreshing(false);
    m_refreshButton->setEnabled(true);
}

void NotesListScreen::rebuild()
{
    const bool atRoot = m_folderPath.isEmpty();
    m_title->setFullText(atRoot ? m_l10n.tabNotes() : m_folderPath.last().name);
    QStringList names;
    for (const Core::Folder &f : std::as_const(m_folderPath))
        names.append(f.name);
    m_breadcrumbs->setPath(names);
    m_breadcrumbs->setVisible(m_search.isEmpty());
    // The folder entries act on the folder shown, so they are disabled at the root.
    for (QAction *action : {m_renameAction, m_moveAction, m_deleteAction})
        action->setEnabled(!atRoot);

    if (m_error) {
        // Lightness runs from 0 to 255, so a window colour below 128 selects the dark scheme for
        // the error colour.
        const bool dark = palette().color(QPalette::Window).lightness() < 128;
        const QColor red = Core::ColorScheme::fromSeed(
            m_settings.themeSeed(), dark ? Core::Brightness::Dark : Core::Brightness::Light)
                               .error;
        QPalette p = m_errorLabel->palette();
        // The error text is drawn in the theme's error colour for the current brightness.
        p.setColor(QPalette::WindowText, red);
        m_errorLabel->setPalette(p);
        m_errorLabel->setText(*m_error);
        m_body->setCurrentWidget(m_errorLabel);
    } else if (m_loading) {
        m_body->setCurrentWidget(m_loadingPage);
    } else {
        m_body->setCurrentWidget(m_list);
    }
}

void NotesListScreen::resizeEvent(QResizeEvent *event)
{
    Screen::resizeEvent(event);
    placeAddButton();
}

void NotesListScreen::placeTitleRow()
{
    // A layout keeps its margins on the sides they were given for; the wide one belongs where
    // the title starts, the narrow one beside the buttons.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Left to right, the title side gets 16 pixels and the button side 4; right to left, these
    // swap.
    m_titleRow->setContentsMargins(rtl ? 4 : 16, 0, rtl ? 16 : 4, 0);
}

void NotesListScreen::placeAddButton()
{
    // At the end of the reading: bottom right, or bottom left right to left.
    const int x = layoutDirection() == Qt::RightToLeft
        ? kAddButtonMargin
        : width() - kAddButtonSize - kAddButtonMargin;
    // For a width of 400 in left-to-right layout, x is 400 − 56 − 16 = 328, and y always sits 72
    // pixels above the bottom. raise keeps the button above the body stack.
    m_addButton->move(x, height() - kAddButtonSize - kAddButtonMargin);
    m_addButton->raise();
}

bool NotesListScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_body) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto *e = static_cast<QDropEvent *>(event);
            // Only drags that carry URLs are accepted, so other payloads show no drop target.
            if (e->mimeData()->hasUrls()) {
                e->acceptProposedAction();
                return true;
            }
            return false;
        }
        case QEvent::Drop: {
            auto *e = static_cast<QDropEvent *>(event);
            QStringList paths;
            // Only local files are imported, and importPaths drops the ones that are not Markdown;
            // a drop without them still reports a count of 0.
            for (const QUrl &url : e->mimeData()->urls()) {
                if (url.isLocalFile())
                    paths.append(url.toLocalFile());
            }
            e->acceptProposedAction();
            start(importPaths(paths));
            return true;
        }
        default:
            return false;
        }
    }
    // The Down key is taken only while the list page is showing and row 0 is a real note or folder
    // rather than the placeholder.
    if (watched == m_searchField && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Down
        && m_body->currentWidget() == m_list && (m_model->noteAt(0) || m_model->folderAt(0))) {
        // Down from the search goes on to the results, at the first one.
        m_list->setFocus(Qt::TabFocusReason);
        m_list->setCurrentIndex(m_model->index(0));
        return true;
    }
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        // The Menu key and Shift+F10 open the current row's menu under the row.
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool menuKey = key->key() == Qt::Key_Menu
            || (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier);
        // Return and Enter open the current row here, before the list's own key handling sees
        // them.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && m_list->currentIndex().isValid()) {
            onRowClicked(m_list->currentIndex().row());
            return true;
        }
        if (menuKey && m_list->currentIndex().isValid()) {
            const QRect row = m_list->visualRect(m_list->currentIndex());
            // The row rectangle is in viewport coordinates, which showRowMenu maps to global ones.
            // The menu opens 24 pixels in from the row's left edge, at its bottom.
            showRowMenu(m_list->currentIndex().row(), QPoint(row.left() + 24, row.bottom()));
            return true;
        }
    }
    return Screen::eventFilter(watched, event);
}

void NotesListScreen::onSearchEdited(const QString &text)
{
    m_search = text;
    // The breadcrumbs hide at once, but the listing itself waits for the debounce.
    m_breadcrumbs->setVisible(m_search.isEmpty());
    m_searchDebounce.start();
}

void NotesListScreen::onRowClicked(int row)
{
    // Folders are entered and notes are opened; a placeholder row is neither, so clicking it does
    // nothing.
    if (const Core::Folder *folder = m_model->folderAt(row))
        enter(*folder);
    else if (const Core::Note *note = m_model->noteAt(row))
        start(openNote(*note));
}

} // namespace Folivra::Ui
