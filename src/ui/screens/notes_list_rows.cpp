// The notes list's rows on their own: a menu on each row (right click, the Menu key,
// Shift+F10) and keys on the current row, so a note is opened, renamed, moved, duplicated or
// deleted without opening it first. A note too big to open comfortably stays manageable.

#include "ui/screens/notes_list_screen.h"

#include "core/error.h"
#include "l10n/app_l10n.h"
#include "state/library_actions.h"
#include "state/library_listing.h"
#include "ui/widgets/confirm_action.h"
#include "ui/widgets/folder_chooser.h"
#include "ui/widgets/folder_name_dialog.h"
#include "ui/widgets/list_icons.h"
#include "ui/widgets/note_retitle.h"
#include "ui/widgets/notes_list_model.h"
#include "ui/widgets/snack_bar.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QListView>
#include <QMenu>
#include <QPointer>

namespace Folivra::Ui {

void NotesListScreen::makeRowActions()
{
    // The keys work while the list has the focus; the menu shows them next to the entries.
    auto rowAction = [this](const char *name, ListIcon icon, const QString &text,
                         const QList<QKeySequence> &keys, auto onNote, auto onFolder) {
        auto *action = new QAction(listIcon(icon), text, m_list);
        action->setObjectName(QLatin1String(name));
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WidgetShortcut);
        connect(action, &QAction::triggered, this,
            [this, onNote, onFolder] { runOnCurrentRow(onNote, onFolder); });
        m_list->addAction(action);
        return action;
    };
    using S = NotesListScreen;
    // Enter is the list's own key (the list sees it first, not the window's shortcuts); the
    // entry only names it.
    m_openRowAction = rowAction("openRow", ListIcon::Document,
        m_l10n.openNote() + QLatin1Char('\t')
            + QKeySequence(Qt::Key_Return).toString(QKeySequence::NativeText),
        {}, &S::openRow, &S::enterRow);
    m_renameRowAction = rowAction("renameRow", ListIcon::Rename, m_l10n.renameFolder(),
        {QKeySequence(Qt::Key_F2)}, &S::renameNote, &S::renameFolder);
    m_moveRowAction = rowAction(
        "moveRow", ListIcon::Move, m_l10n.moveFolder(), {}, &S::moveNote, &S::moveFolder);
    m_duplicateRowAction = rowAction("duplicateRow", ListIcon::Import, m_l10n.duplicate(), {},
        &S::duplicateNote, nullptr);
    m_deleteRowAction = rowAction("deleteRow", ListIcon::Delete, m_l10n.delete_(),
        {QKeySequence(QKeySequence::Delete)}, &S::trashNote, &S::deleteFolder);

    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QListView::customContextMenuRequested, this, [this](const QPoint &at) {
        const QModelIndex index = m_list->indexAt(at);
        if (index.isValid())
            showRowMenu(index.row(), at);
    });
    // A change of the current row changes what the keys apply to.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { updateRowActions(); });
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this] { updateRowActions(); });
    updateRowActions();
}

int NotesListScreen::currentRow() const
{
    const QModelIndex index = m_list->currentIndex();
    return index.isValid() ? index.row() : -1;
}

void NotesListScreen::updateRowActions()
{
    const int row = currentRow();
    const Core::Note *note = m_model->noteAt(row);
    const bool any = note || m_model->folderAt(row);
    for (QAction *action : {m_openRowAction, m_moveRowAction, m_deleteRowAction})
        action->setEnabled(any);
    // A locked note's text does not change, and its title is its text.
    m_renameRowAction->setEnabled(any && !(note && note->locked));
    m_duplicateRowAction->setEnabled(note);
    m_duplicateRowAction->setVisible(note || !any);
}

void NotesListScreen::showRowMenu(int row, const QPoint &at)
{
    if (m_model->kindAt(row) == NotesListModel::Kind::Placeholder)
        return;
    m_list->setCurrentIndex(m_model->index(row));
    updateRowActions();
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("rowMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(m_openRowAction);
    menu->addSeparator();
    menu->addAction(m_renameRowAction);
    menu->addAction(m_moveRowAction);
    if (m_duplicateRowAction->isVisible())
        menu->addAction(m_duplicateRowAction);
    menu->addSeparator();
    menu->addAction(m_deleteRowAction);
    menu->popup(m_list->viewport()->mapToGlobal(at));
}

void NotesListScreen::runOnCurrentRow(QCoro::Task<> (NotesListScreen::*onNote)(Core::Note),
    QCoro::Task<> (NotesListScreen::*onFolder)(Core::Folder))
{
    const int row = currentRow();
    if (const Core::Note *note = m_model->noteAt(row)) {
        if (onNote)
            start((this->*onNote)(*note));
    } else if (const Core::Folder *folder = m_model->folderAt(row)) {
        if (onFolder)
            start((this->*onFolder)(*folder));
    }
}

QCoro::Task<> NotesListScreen::openRow(Core::Note note)
{
    co_await openNote(std::move(note));
}

QCoro::Task<> NotesListScreen::enterRow(Core::Folder folder)
{
    enter(folder);
    co_return;
}

QCoro::Task<> NotesListScreen::renameNote(Core::Note note)
{
    QPointer<NotesListScreen> self(this);
    const std::optional<QString> title = co_await askName(
        this, m_l10n, m_l10n.renameFolder(), m_l10n.noteTitle(), note.firstLine);
    if (!self || !title || title->isEmpty() || *title == note.firstLine)
        co_return;
    // The open editor writes what it holds first, so the new title goes on top of that.
    const bool wasOpen = m_releaseNote && m_releaseNote(note.id);
    const std::optional<Core::Note> current = m_listing.note(note.id);
    if (!current || current->locked)
        co_return;
    // A text that cannot be read (not UTF-8, say) is refused here rather than overwritten.
    const QString text = m_listing.readBody(*current);
    const Core::Note renamed = m_actions.saveNote(*current, retitledText(text, *title), text);
    if (wasOpen && m_onOpenNote)
        m_onOpenNote(renamed);
}

QCoro::Task<> NotesListScreen::moveNote(Core::Note note)
{
    QPointer<NotesListScreen> self(this);
    const std::optional<FolderOption> target
        = co_await chooseFolder(this, m_l10n, m_listing.allFolders());
    if (!self || !target || target->folderId == note.folderId)
        co_return;
    const bool confirmed
        = co_await confirmAction(this, m_l10n, m_l10n.confirmMoveTo(target->name), false);
    if (!self || !confirmed)
        co_return;
    co_await m_actions.moveNote(note, target->folderId);
}

QCoro::Task<> NotesListScreen::duplicateNote(Core::Note note)
{
    co_await m_actions.duplicateNote(std::move(note));
}

QCoro::Task<> NotesListScreen::trashNote(Core::Note note)
{
    QPointer<NotesListScreen> self(this);
    const bool confirmed = co_await confirmAction(this, m_l10n, m_l10n.confirmTrashNote());
    if (!self || !confirmed)
        co_return;
    // Its editor goes first: what it holds is saved, and nothing writes into the trash later.
    if (m_releaseNote)
        m_releaseNote(note.id);
    const std::optional<Core::Note> current = m_listing.note(note.id);
    if (!current)
        co_return;
    m_actions.moveToTrash(*current);
}

} // namespace Folivra::Ui
