// The notes list's actions: new note, the folder menu and importing.

#include "ui/screens/notes_list_screen.h"

#include "core/error.h"
#include "core/log.h"
#include "data/folder_name.h"
#include "data/text_encoding.h"
#include "l10n/app_l10n.h"
#include "platform/file_picker.h"
#include "state/library_actions.h"
#include "state/library_listing.h"
#include "ui/widgets/confirm_action.h"
#include "ui/widgets/dialog_file_picker.h"
#include "ui/widgets/folder_name_dialog.h"
#include "ui/widgets/folder_picker_dialog.h"
#include "ui/widgets/snack_bar.h"

#include <QFileInfo>
#include <QMap>
#include <QPointer>

namespace Folivra::Ui {

namespace {

bool isMarkdownPath(const QString &path)
{
    const QString lower = path.toLower();
    return lower.endsWith(QLatin1String(".md")) || lower.endsWith(QLatin1String(".markdown"));
}

} // namespace

// Both branches announce the note once: openNote emits noteOpened on the first branch, and the
// second emits it itself. With an open-note callback, the list is reloaded before the callback
// runs. Without one, the editor is pushed and the list reloads after the editor has been awaited.
QCoro::Task<> NotesListScreen::newNote()
{
    QPointer<NotesListScreen> self(this);
    const Core::Note note = m_actions.createNote(folderId());
    if (m_onOpenNote) {
        co_await reload();
        // The screen may have been destroyed while the reload was awaited.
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

// Asks for a name with an empty start value and creates the folder inside the folder shown, or at
// the root when none is shown.
QCoro::Task<> NotesListScreen::newFolder()
{
    QPointer<NotesListScreen> self(this);
    const std::optional<QString> name = co_await askFolderName(this, m_l10n, std::nullopt);
    // A cancelled dialog and an empty name both end here without creating anything.
    if (!self || !name || name->isEmpty())
        co_return;
    try {
        // The folder is created synchronously; a refused name arrives as a Core::Error.
        m_actions.createFolder(*name, folderId());
    } catch (const Core::Error &e) {
        showFailure(e);
        co_return;
    }
    co_await reload();
}

// Acts on the folder shown, the last entry of the path. At the root this does nothing, and rebuild
// disables the menu entry there as well.
QCoro::Task<> NotesListScreen::renameCurrent()
{
    if (!m_folderPath.isEmpty())
        co_await renameFolder(m_folderPath.last());
}

QCoro::Task<> NotesListScreen::moveCurrent()
{
    if (!m_folderPath.isEmpty())
        co_await moveFolder(m_folderPath.last());
}

QCoro::Task<> NotesListScreen::deleteCurrent()
{
    if (!m_folderPath.isEmpty())
        co_await deleteFolder(m_folderPath.last());
}

QCoro::Task<> NotesListScreen::renameFolder(Core::Folder folder)
{
    QPointer<NotesListScreen> self(this);
    const std::optional<QString> name = co_await askFolderName(this, m_l10n, folder.name);
    // Keeping the same name is treated as a cancel, so no change is written and no reload happens.
    if (!self || !name || name->isEmpty() || *name == folder.name)
        co_return;
    // Every path entry with this id takes the new folder value, so the title and breadcrumbs show
    // the new name after the reload.
    Applied applied = [this, id = folder.id](const Core::Folder &renamed) {
        for (Core::Folder &f : m_folderPath) {
            if (f.id == id)
                f = renamed;
        }
    };
    co_await applyFolderChange(m_actions.renameFolder(folder, *name), applied);
}

QCoro::Task<> NotesListScreen::moveFolder(Core::Folder folder)
{
    QPointer<NotesListScreen> self(this);
    const QList<Core::Folder> candidates = moveTargets(m_listing.allFolders(), folder);
    const std::optional<QString> target = co_await pickFolder(this, m_l10n, candidates);
    if (!self || !target)
        co_return;

    // The root's label is the fallback when the chosen id matches no candidate, as with the empty
    // id used for the root.
    QString targetName = m_l10n.rootFolder();
    for (const Core::Folder &f : candidates) {
        if (f.id == *target)
            targetName = f.name;
    }
    const bool confirmed
        = co_await confirmAction(this, m_l10n, m_l10n.confirmMoveTo(targetName), false);
    if (!self || !confirmed)
        co_return;

    // An empty target id means the root, which is passed on as no parent.
    const std::optional<QString> parentId
        = target->isEmpty() ? std::nullopt : std::optional<QString>(*target);
    // Moving the folder shown follows it; moving one of its rows only takes the row away.
    Applied applied = [this](const Core::Folder &moved) {
        if (!m_folderPath.isEmpty() && m_folderPath.last().id == moved.id)
            m_folderPath = chainTo(moved.id);
    };
    co_await applyFolderChange(m_actions.moveFolder(folder, parentId), applied);
}

QCoro::Task<> NotesListScreen::deleteFolder(Core::Folder folder)
{
    QPointer<NotesListScreen> self(this);
    const bool confirmed = co_await confirmAction(this, m_l10n, m_l10n.confirmDeleteFolder());
    if (!self || !confirmed)
        co_return;
    // Turns the void trash call into a task that yields the folder, so it fits applyFolderChange.
    // The actions and the folder are coroutine parameters, so they live in the coroutine frame
    // rather than in the lambda object.
    auto trash = [](Core::LibraryActions &actions, Core::Folder folder) -> QCoro::Task<Core::Folder> {
        co_await actions.trashFolder(folder);
        co_return folder;
    };
    Applied applied = [this](const Core::Folder &deleted) {
        // Deleting the folder shown goes up to its parent; deleting a row inside it leaves the
        // path as it is.
        if (!m_folderPath.isEmpty() && m_folderPath.last().id == deleted.id)
            m_folderPath.removeLast();
    };
    co_await applyFolderChange(trash(m_actions, folder), applied);
}

// Awaits the change, then updates the path through applied only if the screen still exists. A
// Core::Error becomes a message, and any other exception propagates to the caller. The list
// reloads after success and after a reported failure alike.
QCoro::Task<> NotesListScreen::applyFolderChange(QCoro::Task<Core::Folder> change, Applied applied)
{
    QPointer<NotesListScreen> self(this);
    try {
        const Core::Folder result = co_await std::move(change);
        if (self)
            applied(result);
    } catch (const Core::Error &e) {
        if (self)
            showFailure(e);
    }
    if (self)
        co_await reload();
}

void NotesListScreen::showFailure(const std::exception &failure)
{
    // A refused folder name gets a localized explanation of its particular fault; every other
    // failure gets the generic error text.
    if (const auto *refused = dynamic_cast<const Core::InvalidFolderName *>(&failure))
        showMessage(this, folderNameRefusal(m_l10n, refused->fault()));
    else
        showMessage(this, Core::errorText(failure));
}

QCoro::Task<> NotesListScreen::importFromMd()
{
    QPointer<NotesListScreen> self(this);
    // The dialog picker is created lazily and only once, and only when no picker was injected
    // through setFilePicker. An injected picker always takes precedence.
    if (!m_filePicker && !m_dialogPicker)
        m_dialogPicker = std::make_unique<DialogFilePicker>(this, m_l10n.importMd());
    Core::FilePicker *picker = m_filePicker ? m_filePicker : m_dialogPicker.get();
    // NOTE: g++ 12 cannot keep a braced list alive across co_await; it is built first.
    QStringList extensions;
    extensions << QStringLiteral("md") << QStringLiteral("markdown");
    const QStringList picked = co_await picker->pickFiles(extensions);
    // A cancelled picker returns an empty list, which ends the import quietly.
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
    // The target folder is fixed when the import starts, so every file lands there even if the
    // user navigates during the import.
    const std::optional<QString> folder = folderId();
    int imported = 0;
    // File names by the encoding they were converted from, and those left out.
    QMap<QString, QStringList> converted;
    QStringList skipped;
    for (const QString &path : std::as_const(paths)) {
        // Files without a Markdown extension are dropped silently: they are neither counted nor
        // named among the skipped ones.
        if (!isMarkdownPath(path))
            continue;
        const QString name = QFileInfo(path).fileName();
        try {
            // Files are imported one at a time, each awaited before the next starts.
            const Core::ImportedNote note = co_await m_actions.importMarkdownFile(path, folder);
            ++imported;
            // Only non-UTF-8 sources are reported. For example, two files decoded from the same
            // encoding become one line, "a.md, b.md (that encoding's name)".
            if (note.decodedFrom != Core::TextEncoding::utf8)
                converted[Core::encodingName(note.decodedFrom)] << name;
        } catch (const Core::Error &e) {
            // A file that cannot be imported is left out of the count, and named.
            Core::Log::line(QStringLiteral("[import] %1 left out: %2").arg(path, e.text()));
            skipped << name;
        }
    }
    if (!self)
        co_return;
    // The count line always comes first. The QMap then lists the converted files ordered by
    // encoding name, and the skipped files come last.
    QStringList lines {m_l10n.importedCount(QString::number(imported))};
    for (auto it = converted.cbegin(); it != converted.cend(); ++it) {
        lines << m_l10n.importConverted(
            QStringLiteral("%1 (%2)").arg(it.value().join(QStringLiteral(", ")), it.key()));
    }
    if (!skipped.isEmpty())
        lines << m_l10n.importSkipped(skipped.join(QStringLiteral(", ")));
    // A longer report stays long enough to be read.
    if (lines.size() == 1)
        showMessage(this, lines.first());
    else
        showMessage(this, lines.join(QLatin1Char('\n')), std::chrono::seconds(10));
    co_await reload();
}

} // namespace Folivra::Ui
