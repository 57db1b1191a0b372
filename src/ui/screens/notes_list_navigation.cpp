// Moving about from the notes list: folders, the path to them, opening notes and the trash.
#include "ui/screens/notes_list_screen.h"

#include "core/error.h"
#include "l10n/app_l10n.h"
#include "state/app_state.h"
#include "state/library_listing.h"
#include "ui/widgets/list_icons.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/snack_bar.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

namespace Folivra::Ui {

// Appends the folder to the path and reloads. The reload task runs eagerly and is not awaited.
void NotesListScreen::enter(const Core::Folder &folder)
{
    m_folderPath.append(folder);
    reload();
}

// keep is the number of path entries kept, so 0 means the root. For a path [A, B, C], keep 1 shows
// A, and keep 3 or more changes nothing.
void NotesListScreen::jumpTo(int keep)
{
    if (keep >= m_folderPath.size())
        return;
    m_folderPath.resize(keep);
    reload();
}

// A note that is no longer listed is ignored.
void NotesListScreen::revealNote(const QString &noteId)
{
    const std::optional<Core::Note> note = m_listing.note(noteId);
    if (!note)
        return;
    m_folderPath = chainTo(note->folderId);
    // The search, its text and any pending debounce are all cleared, so the reload lists the
    // note's folder rather than search results.
    m_search.clear();
    m_searchField->clear();
    m_searchDebounce.stop();
    reload();
}

void NotesListScreen::showFolder(const std::optional<QString> &folderId)
{
    m_folderPath = chainTo(folderId);
    m_search.clear();
    m_searchField->clear();
    m_searchDebounce.stop();
    reload();
}

// Walks parent links upward and prepends each folder, so the chain comes out root first. For C
// with parent B, which has parent A, the result is [A, B, C]. An unknown id stops the walk, and no
// folder id yields an empty chain.
QList<Core::Folder> NotesListScreen::chainTo(const std::optional<QString> &folderId)
{
    QList<Core::Folder> chain;
    if (!folderId)
        return chain;
    QHash<QString, Core::Folder> byId;
    for (const Core::Folder &f : m_listing.allFolders())
        byId.insert(f.id, f);
    std::optional<QString> next = folderId;
    // A broken parent link would otherwise loop forever.
    QSet<QString> seen;
    while (next && byId.contains(*next) && !seen.contains(*next)) {
        seen.insert(*next);
        const Core::Folder &folder = byId[*next];
        chain.prepend(folder);
        next = folder.parentId;
    }
    return chain;
}

// noteOpened is emitted on both paths. When no callback is set, the list reloads only if an editor
// was actually pushed.
QCoro::Task<> NotesListScreen::openNote(Core::Note note)
{
    Q_EMIT noteOpened(note);
    if (m_onOpenNote) {
        m_onOpenNote(note);
        co_return;
    }
    QPointer<NotesListScreen> self(this);
    const bool pushed = co_await pushEditor(note.id);
    if (pushed && self)
        co_await reload();
}

QCoro::Task<bool> NotesListScreen::pushEditor(QString noteId)
{
    if (!m_editorFactory)
        co_return false;
    // noteId is a coroutine parameter, so the lambda's reference stays valid while pushFrom is
    // awaited.
    co_return co_await pushFrom(this, [&] { return m_editorFactory(noteId); });
}

void NotesListScreen::setTrashFactory(std::function<Screen *()> factory)
{
    m_trashFactory = std::move(factory);
    // The separator and the entry are added only once; later calls just show or hide the entry
    // according to the factory.
    if (m_trashFactory && !m_trashAction) {
        QMenu *menu = m_menuButton->menu();
        menu->addSeparator();
        m_trashAction = menu->addAction(listIcon(ListIcon::Delete), m_l10n.tabTrash());
        m_trashAction->setObjectName(QStringLiteral("trash"));
        connect(m_trashAction, &QAction::triggered, this, [this] { start(openTrash()); });
    }
    if (m_trashAction)
        m_trashAction->setVisible(bool(m_trashFactory));
}

QCoro::Task<> NotesListScreen::openTrash()
{
    QPointer<NotesListScreen> self(this);
    Navigator *navigator = enclosingNavigator();
    // Opening the trash needs both a factory and an enclosing navigator; without either, nothing
    // happens.
    if (!m_trashFactory || !navigator)
        co_return;
    co_await navigator->push(m_trashFactory());
    // Restored notes come back to their folders.
    if (self)
        co_await reload();
}

Navigator *NotesListScreen::enclosingNavigator() const
{
    return Ui::enclosingNavigator(this);
}

void NotesListScreen::start(QCoro::Task<> task)
{
    // Tasks run eagerly and finish on their own; the handle may go.
    reportFailure(std::move(task));
}

// Exceptions derived from std::exception become a snack bar message, and only while the screen
// still exists.
QCoro::Task<> NotesListScreen::reportFailure(QCoro::Task<> task)
{
    QPointer<NotesListScreen> self(this);
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        if (self)
            showMessage(self, Core::errorText(e));
    }
}

} // namespace Folivra::Ui
