/*
 * Carries out the user's changes to the library for the screens. Each method hands the work to
 * LibraryStorage or a repository, then emits the signal named for the outcome, so a call that
 * throws emits nothing. Work that touches files a sync pass may walk is wrapped in a lambda
 * coroutine and run through SyncManager::locked, which yields the lambda's result back. Attachment
 * work goes through MediaCleaner, which brings evicted files back before a move, and through the
 * clouds list. The constructor installs a file-refresh listener on the storage, and the destructor
 * removes it.
 */
#include "state/library_actions.h"

#include "cloud/cloud_storage.h"
#include "core/clock.h"
#include "core/error.h"
#include "core/log.h"
#include "data/attachments_repo.h"
#include "data/db.h"
#include "data/folder_name.h"
#include "data/folders_repo.h"
#include "data/history_service.h"
#include "data/library_storage.h"
#include "data/media_cleaner.h"
#include "data/notes_repo.h"
#include "data/search_index_service.h"
#include "state/detached.h"
#include "state/next_turn.h"
#include "sync/sync_manager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

namespace Folivra::Core {

namespace {
// Resolves the file beside the note: a note at "/lib/a/n.md" and "x.png" give "/lib/a/x.png".
QString localAttachmentPath(const Note &note, const QString &fileName)
{
    return QFileInfo(note.filePath).absolutePath() + QLatin1Char('/') + fileName;
}
} // namespace

LibraryActions::LibraryActions(Services services, QObject *parent)
    : QObject(parent)
    , m_s(std::move(services))
{
    // The listener captures this; the destructor swaps in an empty function so the storage cannot
    // call into a destroyed object.
    m_s.library.setFileRefreshedListener(
        [this](const Note &note) { Q_EMIT noteChangedOnDisk(note); });
}

LibraryActions::~LibraryActions()
{
    m_s.library.setFileRefreshedListener({});
}

Note LibraryActions::createNote(const std::optional<QString> &folderId, const QString &initialText)
{
    const Note note = m_s.library.createNote(folderId, initialText);
    Q_EMIT noteCreated(note);
    return note;
}

Note LibraryActions::saveNote(
    const Note &note, const QString &text, const std::optional<QString> &readAs)
{
    const Note saved = m_s.library.saveBody(note, text, readAs);
    Q_EMIT noteSaved(saved);
    return saved;
}

void LibraryActions::keepVersion(const Note &note, const QString &text)
{
    m_s.library.keepVersion(note, text);
}

QCoro::Task<Note> LibraryActions::convertToUtf8(Note note, TextEncoding from)
{
    // The note and encoding are copied into the lambda because this coroutine's arguments must
    // stay valid while it waits for the lock.
    auto convert = [this, note, from]() -> QCoro::Task<Note> {
        co_return m_s.library.convertToUtf8(note, from);
    };
    // locked() runs the lambda once the lock is free and yields its result; an Error from the
    // conversion surfaces here and skips noteSaved.
    const Note converted = co_await m_s.sync.locked(convert);
    Q_EMIT noteSaved(converted);
    co_return converted;
}

// Writes only the repository row and a "lock" or "unlock" history event; the note file itself is
// not rewritten.
Note LibraryActions::setLocked(const Note &note, bool locked)
{
    const Note changed = note.copyWith({.locked = locked});
    m_s.notes.upsert(changed);
    m_s.history.log(locked ? QStringLiteral("lock") : QStringLiteral("unlock"), changed.title,
        {.noteId = changed.id});
    Q_EMIT noteSaved(changed);
    return changed;
}

Note LibraryActions::moveToTrash(const Note &note)
{
    const Note trashed = m_s.library.moveToTrash(note);
    Q_EMIT noteTrashed(trashed);
    return trashed;
}

void LibraryActions::recordOpened(const Note &note)
{
    const QString dir = QDir::cleanPath(QFileInfo(note.filePath).absolutePath());
    const QString root = QDir::cleanPath(m_s.library.libraryRoot());
    const QString folderPath
        = dir == root ? QString() : QDir::toNativeSeparators(QDir(root).relativeFilePath(dir));
    m_s.history.log(
        QStringLiteral("open"), note.title, {.noteId = note.id, .folderPath = folderPath});
}

Folder LibraryActions::createFolder(const QString &name, const std::optional<QString> &parentId)
{
    const Folder folder = m_s.library.createFolder(name, parentId);
    Q_EMIT folderChanged();
    return folder;
}

QCoro::Task<Folder> LibraryActions::renameFolder(Folder folder, QString newName)
{
    // Refused before waiting for the lock: a pass may take a while, the answer does not.
    checkFolderName(newName);
    // The attachments come back inside the lambda, under the same hold of the lock as the rename,
    // so no pass starts in between; if bringing them back throws, the folder is not renamed.
    auto rename = [this, folder, newName]() -> QCoro::Task<Folder> {
        co_await bringBackAttachmentsBelow(folder);
        co_return m_s.library.renameFolder(folder, newName);
    };
    const Folder renamed = co_await m_s.sync.locked(rename);
    Q_EMIT folderChanged();
    co_return renamed;
}

QCoro::Task<Folder> LibraryActions::moveFolder(Folder folder, std::optional<QString> targetParentId)
{
    // Same order as the rename: evicted attachments come back before the folder and its files
    // move.
    auto move = [this, folder, targetParentId]() -> QCoro::Task<Folder> {
        co_await bringBackAttachmentsBelow(folder);
        co_return m_s.library.moveFolder(folder, targetParentId);
    };
    const Folder moved = co_await m_s.sync.locked(move);
    Q_EMIT folderChanged();
    co_return moved;
}

QCoro::Task<int> LibraryActions::trashFolder(Folder folder)
{
    // The count is what deleteFolderToTrash reports; as with rename and move, evicted attachments
    // are fetched first, and a failure there leaves the folder in place.
    auto trash = [this, folder]() -> QCoro::Task<int> {
        co_await bringBackAttachmentsBelow(folder);
        co_return m_s.library.deleteFolderToTrash(folder);
    };
    const int notes = co_await m_s.sync.locked(trash);
    Q_EMIT folderChanged();
    co_return notes;
}

QCoro::Task<Note> LibraryActions::moveNote(Note note, std::optional<QString> folderId)
{
    auto move = [this, note, folderId]() -> QCoro::Task<Note> {
        // An evicted attachment's only copy is at the old cloud path, which the move leaves
        // behind: it comes back first, moves with the note and goes up again at its new place.
        const QList<Note> moving {note};
        co_await m_s.mediaCleaner.bringBackBeforeMove(moving);
        const Note moved = m_s.library.moveNote(note, folderId, m_s.attachments);
        // An unchanged path means the note stayed where it was, so nothing needs uploading;
        // otherwise each live attachment goes up one after another at the cloud path derived from
        // the moved note.
        if (moved.filePath != note.filePath) {
            for (const Attachment &a : m_s.attachments.forNote(moved.id)) {
                if (!a.deletedAt)
                    co_await uploadAttachmentToClouds(moved, a.fileName);
            }
        }
        co_return moved;
    };
    const Note moved = co_await m_s.sync.locked(move);
    Q_EMIT noteMoved(moved);
    co_return moved;
}

QCoro::Task<Note> LibraryActions::duplicateNote(Note note)
{
    auto duplicate = [this, note]() -> QCoro::Task<Note> {
        // The attachments repository is passed along so the copy can take the note's attachments
        // with it.
        co_return m_s.library.duplicateNote(note, m_s.attachments);
    };
    const Note copy = co_await m_s.sync.locked(duplicate);
    Q_EMIT noteCreated(copy);
    co_return copy;
}

QCoro::Task<Note> LibraryActions::restoreNote(Note note)
{
    auto restore = [this, note]() -> QCoro::Task<Note> {
        co_return m_s.library.restoreFromTrash(note);
    };
    const Note restored = co_await m_s.sync.locked(restore);
    Q_EMIT noteRestored(restored);
    co_return restored;
}

// Only the id is announced, since the note no longer exists once destroyed.
QCoro::Task<> LibraryActions::destroyNote(Note note)
{
    auto destroy = [this, note]() -> QCoro::Task<> {
        m_s.library.destroyNote(note);
        co_return;
    };
    co_await m_s.sync.locked(destroy);
    Q_EMIT noteDestroyed(note.id);
}

QCoro::Task<ImportedNote> LibraryActions::importMarkdownFile(
    QString path, std::optional<QString> folderId)
{
    auto import = [this, path, folderId]() -> QCoro::Task<ImportedNote> {
        // decodedFrom starts as utf8 and keeps that value unless the storage writes another
        // encoding through the pointer.
        ImportedNote imported;
        imported.note = m_s.library.importMarkdownFile(path, folderId, &imported.decodedFrom);
        co_return imported;
    };
    const ImportedNote imported = co_await m_s.sync.locked(import);
    Q_EMIT noteCreated(imported.note);
    co_return imported;
}

QCoro::Task<> LibraryActions::rescan()
{
    // Repair and rescan share one hold of the lock, so no pass sees the repaired paths before they
    // are registered.
    auto rescan = [this]() -> QCoro::Task<> {
        m_s.library.repairPaths();
        co_await m_s.library.rescan();
    };
    co_await m_s.sync.locked(rescan);
    Q_EMIT libraryRescanned();
}

QCoro::Task<> LibraryActions::rescanOnNextTurn()
{
    // The lambda is queued for the lock immediately, but NextTurn makes its work begin only after
    // control returns to the event loop. Errors are caught inside, so libraryRescanned fires even
    // after a failed rescan and the returned task completes normally.
    auto rescan = [this]() -> QCoro::Task<> {
        co_await NextTurn {this};
        try {
            m_s.library.repairPaths();
            co_await m_s.library.rescan();
        } catch (const Error &e) {
            Log::line(QStringLiteral("[bootstrap] rescan failed: %1").arg(e.text()));
        }
        Q_EMIT libraryRescanned();
    };
    co_await m_s.sync.locked(rescan);
}

// Each push is wrapped so m_pendingIndexPushes counts it while it runs; the scope guard decrements
// on completion and on a throw alike. The wrapper receives self and the push as parameters, which
// live in the coroutine frame, instead of capturing them in a temporary lambda that is gone after
// its first suspension.
void LibraryActions::pushIndexes()
{
    // A failed push is logged by detached(); the next pass pushes again.
    auto counted = [](LibraryActions *self, QCoro::Task<> push) -> QCoro::Task<> {
        ++self->m_pendingIndexPushes;
        const auto done = qScopeGuard([self] { --self->m_pendingIndexPushes; });
        co_await std::move(push);
    };
    detached(counted(this, m_s.history.pushIfDirty(m_s.clouds)));
    detached(counted(this, m_s.searchIndex.pushIfDirty(m_s.clouds)));
}

QCoro::Task<> LibraryActions::manualSync()
{
    // If the pass throws, neither the index pushes nor syncFinished happen.
    co_await m_s.sync.syncNow();
    pushIndexes();
    Q_EMIT syncFinished(m_s.clock.nowMs());
}

QCoro::Task<> LibraryActions::mergeLocalIntoCloud()
{
    // Unlike rescan(), this one skips repairPaths. The lock is released before manualSync begins
    // its pass.
    auto rescan = [this]() -> QCoro::Task<> { co_await m_s.library.rescan(); };
    co_await m_s.sync.locked(rescan);
    Q_EMIT libraryRescanned();
    co_await manualSync();
}

// Worked example: root "/lib", note "/lib/a/n.md" and "x.png" give "a/x.png"; backslashes are
// turned into "/". libraryRoot() is dereferenced unchecked, so a root must be set.
QString LibraryActions::cloudPathFor(const Note &note, const QString &fileName)
{
    const QString dir = QFileInfo(note.filePath).absolutePath();
    const QString rel
        = QDir(*m_s.db.libraryRoot()).relativeFilePath(dir + QLatin1Char('/') + fileName);
    return QString(rel).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QCoro::Task<> LibraryActions::uploadAttachmentToClouds(Note note, QString fileName)
{
    // A missing file uploads nothing: an empty upload would wipe the cloud's copy.
    QFile file(localAttachmentPath(note, fileName));
    if (!file.open(QIODevice::ReadOnly))
        co_return;
    // The whole file is read into memory once and the same bytes go to every cloud.
    const QByteArray bytes = file.readAll();
    file.close();
    const QString cloudPath = cloudPathFor(note, fileName);
    // Clouds are written one after another in list order; a failed write is logged and the next
    // cloud still gets the file.
    for (CloudStorage *cloud : m_s.clouds) {
        if (!cloud->isConnected())
            continue;
        try {
            co_await cloud->writeFile(cloudPath, bytes);
        } catch (const Error &e) {
            // The next sync of the note's folder does not carry attachments; the file stays
            // local until the next upload.
            Log::line(QStringLiteral("[attachments] upload of %1 to %2 failed: %3")
                          .arg(cloudPath, cloud->id(), e.text()));
        }
    }
}

QCoro::Task<int> LibraryActions::ensureAttachmentsLocal(Note note)
{
    // Taken before the fetch, so every touch carries the same time.
    const qint64 now = m_s.clock.nowMs();
    const QList<Note> notes {note};
    const int fetched = co_await m_s.mediaCleaner.fetchMissing(notes);
    // Every live attachment is touched, including those that were already local.
    for (const Attachment &a : m_s.attachments.forNote(note.id)) {
        if (!a.deletedAt)
            m_s.attachments.touch(a.id, now);
    }
    // Nothing is announced when no file had to be fetched.
    if (fetched > 0)
        Q_EMIT attachmentsFetched(note, fetched);
    co_return fetched;
}

QCoro::Task<> LibraryActions::bringBackAttachmentsBelow(Folder folder)
{
    // Collects the ids of every folder subtree() returns for the folder's path and hands all their
    // notes to MediaCleaner in one call.
    QStringList ids;
    for (const Folder &f : m_s.folders.subtree(folder.path))
        ids << f.id;
    const QList<Note> notes = m_s.notes.listInFolderIds(ids);
    co_await m_s.mediaCleaner.bringBackBeforeMove(notes);
}

QCoro::Task<qint64> LibraryActions::clearMediaCache()
{
    // Runs without the sync lock and announces the freed bytes only after clearAll succeeds.
    const qint64 freed = co_await m_s.mediaCleaner.clearAll();
    Q_EMIT mediaCacheCleared(freed);
    co_return freed;
}

} // namespace Folivra::Core
