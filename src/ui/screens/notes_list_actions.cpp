// The notes list's actions: new note, the folder menu and importing.

#include "ui/screens/notes_list_screen.h"

#include "core/error.h"
#include "data/folders_repo.h"
#include "data/library_storage.h"
#include "l10n/app_l10n.h"
#include "platform/file_picker.h"
#include "state/app_state.h"
#include "sync/sync_manager.h"
#include "ui/widgets/confirm_action.h"
#include "ui/widgets/dialog_file_picker.h"
#include "ui/widgets/folder_name_dialog.h"
#include "ui/widgets/folder_picker_dialog.h"
#include "ui/widgets/snack_bar.h"

#include <QPointer>

namespace Folivra::Ui {

namespace {

// A name the user typed becomes a directory name: it must stay one directory, inside its
// parent. Separators would reach into other folders, ".." out of the library.
void checkFolderName(const QString &name)
{
    const bool valid = name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && !name.contains(QChar(u'\0'));
    if (!valid)
        throw Core::Error(QStringLiteral("\"%1\" is not a valid folder name").arg(name));
}

bool isMarkdownPath(const QString &path)
{
    const QString lower = path.toLower();
    return lower.endsWith(QLatin1String(".md")) || lower.endsWith(QLatin1String(".markdown"));
}

} // namespace

QCoro::Task<> NotesListScreen::newNote()
{
    QPointer<NotesListScreen> self(this);
    const Core::Note note = m_state.library().createNote(folderId());
    if (m_onOpenNote) {
        co_await reload();
        if (!self)
            co_return;
        co_await openNote(note);
        co_return;
    }
    Q_EMIT noteOpened(note);
    co_await pushEditor(note.id);
    if (self)
        co_await reload();
}

QCoro::Task<> NotesListScreen::newFolder()
{
    QPointer<NotesListScreen> self(this);
    const std::optional<QString> name = co_await askFolderName(this, m_l10n, std::nullopt);
    if (!self || !name || name->isEmpty())
        co_return;
    try {
        checkFolderName(*name);
        m_state.library().createFolder(*name, folderId());
    } catch (const std::exception &) {
        // A folder that could not be made simply does not appear.
        co_return;
    }
    co_await reload();
}

QCoro::Task<> NotesListScreen::renameCurrent()
{
    if (m_folderPath.isEmpty())
        co_return;
    QPointer<NotesListScreen> self(this);
    const Core::Folder folder = m_folderPath.last();
    const std::optional<QString> name = co_await askFolderName(this, m_l10n, folder.name);
    if (!self || !name || name->isEmpty() || *name == folder.name)
        co_return;
    // NOTE: g++ 12 destroys closures made inside a co_await expression twice: name them first.
    Change rename = [&library = m_state.library(), folder, newName = *name] {
        checkFolderName(newName);
        return library.renameFolder(folder, newName);
    };
    Applied applied = [this, id = folder.id](const Core::Folder &renamed) {
        if (!m_folderPath.isEmpty() && m_folderPath.last().id == id)
            m_folderPath.last() = renamed;
    };
    co_await changeUnderLock(folder, rename, applied);
}

QCoro::Task<> NotesListScreen::moveCurrent()
{
    if (m_folderPath.isEmpty())
        co_return;
    QPointer<NotesListScreen> self(this);
    const Core::Folder folder = m_folderPath.last();
    const QList<Core::Folder> candidates = moveTargets(m_state.folders().listAll(), folder);
    const std::optional<QString> target = co_await pickFolder(this, m_l10n, candidates);
    if (!self || !target)
        co_return;

    QString targetName = m_l10n.rootFolder();
    for (const Core::Folder &f : candidates) {
        if (f.id == *target)
            targetName = f.name;
    }
    const bool confirmed
        = co_await confirmAction(this, m_l10n, m_l10n.confirmMoveTo(targetName), false);
    if (!self || !confirmed)
        co_return;

    const std::optional<QString> parentId
        = target->isEmpty() ? std::nullopt : std::optional<QString>(*target);
    Change move = [&library = m_state.library(), folder, parentId] {
        return library.moveFolder(folder, parentId);
    };
    Applied applied = [this](const Core::Folder &moved) { m_folderPath = chainTo(moved.id); };
    co_await changeUnderLock(folder, move, applied);
}

QCoro::Task<> NotesListScreen::deleteCurrent()
{
    if (m_folderPath.isEmpty())
        co_return;
    QPointer<NotesListScreen> self(this);
    const Core::Folder folder = m_folderPath.last();
    const bool confirmed = co_await confirmAction(this, m_l10n, m_l10n.confirmDeleteFolder());
    if (!self || !confirmed)
        co_return;
    Change trash = [&library = m_state.library(), folder] {
        library.deleteFolderToTrash(folder);
        return folder;
    };
    Applied applied = [this](const Core::Folder &deleted) {
        if (!m_folderPath.isEmpty() && m_folderPath.last().id == deleted.id)
            m_folderPath.removeLast();
    };
    co_await changeUnderLock(folder, trash, applied);
}

QCoro::Task<> NotesListScreen::changeUnderLock(Core::Folder folder,
    std::function<Core::Folder()> change, std::function<void(const Core::Folder &)> applied)
{
    QPointer<NotesListScreen> self(this);
    try {
        auto action = [&state = m_state, folder, change]() -> QCoro::Task<Core::Folder> {
            // The sync removes the folder's old place in the cloud, which holds the only copy of
            // its evicted attachments: they come back first.
            co_await state.bringBackAttachmentsBelow(folder);
            co_return change();
        };
        const Core::Folder result = co_await m_state.sync().locked(action);
        if (self)
            applied(result);
    } catch (const std::exception &e) {
        if (self)
            showMessage(this, Core::errorText(e));
    }
    if (self)
        co_await reload();
}

QCoro::Task<> NotesListScreen::importFromMd()
{
    QPointer<NotesListScreen> self(this);
    if (!m_filePicker && !m_dialogPicker)
        m_dialogPicker = std::make_unique<DialogFilePicker>(this, m_l10n.importMd());
    Core::FilePicker *picker = m_filePicker ? m_filePicker : m_dialogPicker.get();
    // NOTE: g++ 12 cannot keep a braced list alive across co_await; it is built first.
    QStringList extensions;
    extensions << QStringLiteral("md") << QStringLiteral("markdown");
    const QStringList picked = co_await picker->pickFiles(extensions);
    if (!self || picked.isEmpty())
        co_return;
    QStringList paths;
    for (const QString &path : picked) {
        if (!path.isEmpty())
            paths.append(path);
    }
    co_await importPaths(paths);
}

QCoro::Task<> NotesListScreen::importPaths(QStringList paths)
{
    QPointer<NotesListScreen> self(this);
    const std::optional<QString> folder = folderId();
    int imported = 0;
    for (const QString &path : std::as_const(paths)) {
        if (!isMarkdownPath(path))
            continue;
        auto import = [&library = m_state.library(), path, folder]() -> QCoro::Task<> {
            library.importMarkdownFile(path, folder);
            co_return;
        };
        try {
            co_await m_state.sync().locked(import);
            ++imported;
        } catch (const std::exception &) {
            // A file that cannot be imported is left out of the count.
        }
    }
    if (!self)
        co_return;
    showMessage(this, m_l10n.importedCount(QString::number(imported)));
    co_await reload();
}

} // namespace Folivra::Ui
