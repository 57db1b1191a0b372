// Notes leaving and entering the library: the trash, folder deletion and import.

#include "data/library_storage.h"

#include "core/clock.h"
#include "core/error.h"
#include "core/log.h"
#include "core/uuid.h"
#include "data/folders_repo.h"
#include "data/history_service.h"
#include "data/library_files.h"
#include "data/notes_repo.h"
#include "data/search_index_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Folivra::Core {

namespace Files = LibraryFiles;

namespace {
const QLatin1String kTrashSeparator("__");

// A "/"-separated path that a cloud sent us, as a native path below the root; absent when it
// could reach outside the library or into a hidden entry (the trash, the history files).
std::optional<QString> libraryPathOf(const QString &root, const QString &relPath)
{
    const QStringList parts = relPath.split(QLatin1Char('/'));
    for (const QString &part : parts) {
        if (part.isEmpty() || part.startsWith(QLatin1Char('.')) || part.contains(QLatin1Char('\\')))
            return std::nullopt;
    }
    return Files::join(root, parts.join(QDir::separator()));
}
} // namespace

Note LibraryStorage::moveToTrash(const Note &note)
{
    const QString trash = trashDir();
    Files::makeDir(trash);
    const qint64 now = m_clock.nowMs();
    Note trashed = note.copyWith({.deletedAt = now});
    if (QFileInfo(note.filePath).isFile()) {
        const QString name = note.id + kTrashSeparator + Files::baseName(note.filePath);
        trashed.filePath = Files::freeName(trash, name);
        Files::rename(note.filePath, trashed.filePath);
    }
    m_notes.upsert(trashed);
    record(QStringLiteral("trash"), trashed.title, {.noteId = trashed.id});
    unindexNote(trashed.id);
    return trashed;
}

// NOTE: a sync may remove two different files of the same name from different folders; the
// second one takes a free name in the trash instead of replacing the first.
void LibraryStorage::trashByRelPath(const QString &relPath)
{
    const auto path = libraryPathOf(libraryRoot(), relPath);
    if (!path)
        return;
    if (const auto note = m_notes.byFilePath(*path)) {
        moveToTrash(*note);
        return;
    }
    if (!QFileInfo(*path).isFile())
        return;
    const QString trash = trashDir();
    Files::makeDir(trash);
    Files::rename(*path, Files::freeName(trash, Files::baseName(*path)));
}

Note LibraryStorage::restoreFromTrash(const Note &note)
{
    if (!note.deletedAt)
        return note;
    const QString dir = dirFor(note.folderId);
    Files::makeDir(dir);

    // Only names the trash gave ("{id}__{name}") lose their prefix: a note whose file was already
    // missing when it was trashed still carries its own name, which may contain "__" itself.
    QString name = Files::baseName(note.filePath);
    const qsizetype sep = name.indexOf(kTrashSeparator);
    if (sep >= 0 && Files::parentDir(note.filePath) == trashDir())
        name = name.mid(sep + kTrashSeparator.size());

    // A free name even when the trashed file is gone, so the row never claims another file.
    const QString target = Files::freeName(dir, name);
    if (QFileInfo(note.filePath).isFile())
        Files::rename(note.filePath, target);

    Note restored = note.copyWith(
        {.filePath = target, .updatedAt = m_clock.nowMs(), .clearDeletedAt = true});
    // NOTE: a note restored into the root because its folder is gone no longer belongs to that
    // folder; keeping the stale id would make the foreign key refuse the row after the file has
    // already moved.
    if (note.folderId && !m_folders.byId(*note.folderId))
        restored.folderId.reset();
    m_notes.upsert(restored);
    record(QStringLiteral("restore"), restored.title,
                  {.noteId = restored.id, .folderPath = relDir(target)});
    try {
        indexNote(restored, readBody(restored));
    } catch (const Error &e) {
        // A trashed file that is not UTF-8 text comes back all the same; it just stays unfound.
        Log::line(QStringLiteral("[index] %1 not indexed: %2").arg(restored.filePath, e.text()));
    }
    return restored;
}

// NOTE: only a file inside the trash is deleted. A note trashed while its file was missing keeps
// its old path, and a file that later appears there belongs to someone else.
void LibraryStorage::destroyNote(const Note &note)
{
    if (Files::parentDir(note.filePath) == trashDir() && QFileInfo(note.filePath).isFile())
        QFile::remove(note.filePath);
    m_notes.deleteRow(note.id);
    record(QStringLiteral("destroy"), note.title, {.noteId = note.id});
    unindexNote(note.id);
}

int LibraryStorage::cleanupExpiredTrash()
{
    const qint64 threshold = m_clock.nowMs() - kTrashRetentionMs;
    int destroyed = 0;
    for (const Note &note : m_notes.listTrashed()) {
        if (note.deletedAt && *note.deletedAt < threshold) {
            destroyNote(note);
            ++destroyed;
        }
    }
    return destroyed;
}

int LibraryStorage::deleteFolderToTrash(const Folder &folder)
{
    // Deleting recursively is the one operation here that cannot be undone: a row whose path
    // would reach the root itself or outside it is refused before anything happens.
    const QString root = libraryRoot();
    QDir dir(QDir::cleanPath(Files::join(root, folder.path)));
    if (!QDir::toNativeSeparators(dir.path()).startsWith(root + QDir::separator()))
        throw Error(QStringLiteral("Cannot delete the folder %1").arg(folder.path));

    const QList<Folder> sub = m_folders.subtree(folder.path);
    QStringList ids;
    for (const Folder &f : sub)
        ids << f.id;
    const QList<Note> notes = m_notes.listInFolderIds(ids);
    for (const Note &note : notes)
        moveToTrash(note);

    if (dir.exists() && !dir.removeRecursively())
        throw Error(QStringLiteral("Cannot delete the folder %1")
                        .arg(QDir::toNativeSeparators(dir.path())));
    for (auto it = sub.crbegin(); it != sub.crend(); ++it)
        m_folders.deleteById(it->id);
    record(QStringLiteral("folder_delete"), folder.name, {.folderPath = folder.path});
    return int(notes.size());
}

Note LibraryStorage::importMarkdownFile(const QString &sourcePath,
                                        const std::optional<QString> &folderId)
{
    // Read (and validate) first: an import that fails leaves nothing behind.
    const auto source = Files::readText(sourcePath);
    if (!source)
        throw Error(QStringLiteral("Cannot read %1: no such file")
                        .arg(QDir::toNativeSeparators(sourcePath)));
    const QString &text = *source;

    const QString dir = dirFor(folderId);
    Files::makeDir(dir);
    const QString stem = Files::stem(Files::baseName(sourcePath));
    const QString target = Files::freeName(dir, stem + QStringLiteral(".md"));
    Files::writeText(target, text);

    const QString first = firstLine(text);
    const qint64 now = m_clock.nowMs();
    const Note note{uuidV4(), folderId, first.isEmpty() ? stem : first, first, target, now, now,
                    now,      false,    std::nullopt};
    addNote(note, text, QStringLiteral("import"));
    return note;
}

} // namespace Folivra::Core
