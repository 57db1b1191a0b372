// Notes leaving and entering the library: the trash, folder deletion and import.

#include "data/library_storage.h"

#include "core/clock.h"
#include "core/error.h"
#include "core/log.h"
#include "core/uuid.h"
#include "data/attachments_repo.h"
#include "data/db.h"
#include "data/folders_repo.h"
#include "data/history_service.h"
#include "data/library_files.h"
#include "data/library_step.h"
#include "data/notes_repo.h"
#include "data/search_index_service.h"
#include "data/sqlite.h"
#include "data/tags_repo.h"

#include <QDir>
#include <QFile>
#include <QDirIterator>
#include <QFileInfo>

namespace Folivra::Core {

namespace Files = LibraryFiles;

namespace {
const QLatin1String kTrashSeparator("__");
// Where a note that left with its folder keeps its attachments: "{note id}__files".
const QLatin1String kFilesSuffix("__files");
// The longest file name the usual file systems take, in bytes of the encoded name, and the room
// kept for the "_{n}" a free name may add.
constexpr qsizetype kMaxNameBytes = 255;
constexpr qsizetype kFreeNameRoom = 8;

qsizetype nameBytes(const QString &name)
{
    return QFile::encodeName(name).size();
}

// The name cut (before its extension) to at most budget bytes.
QString fitName(const QString &name, qsizetype budget)
{
    if (nameBytes(name) <= budget)
        return name;
    const QString ext = Files::extension(name);
    QString stem = Files::stem(name);
    const qsizetype extBytes = nameBytes(ext);
    while (!stem.isEmpty() && nameBytes(stem) + extBytes > budget) {
        stem.chop(1);
        if (!stem.isEmpty() && stem.back().isHighSurrogate())
            stem.chop(1);
    }
    return stem + ext;
}

bool holdsAnyFile(const QString &dir)
{
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    return it.hasNext();
}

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
    commitRescanBatch();
    // A note reached through a link lies outside the library: its file is not ours to move.
    checkNoLink(Files::parentDir(note.filePath));
    const QString trash = trashDir();
    Files::makeDir(trash);
    Note trashed = note.copyWith({.deletedAt = m_clock.nowMs()});
    const bool hasFile = QFileInfo(note.filePath).isFile();
    // The trash name adds the id in front; a name that would not fit is shortened there, and the
    // row keeps the original for the restore.
    const QString original = Files::baseName(note.filePath);
    bool shortened = false;
    if (hasFile) {
        const QString prefix = note.id + kTrashSeparator;
        const QString fitted =
            fitName(original, kMaxNameBytes - kFreeNameRoom - nameBytes(prefix));
        shortened = fitted != original;
        trashed.filePath = Files::freeName(trash, prefix + fitted);
    }
    auto &db = m_db.open();
    runAsOneStep(
        db,
        [&] {
            m_notes.upsert(trashed);
            if (shortened)
                db.run(QStringLiteral("INSERT OR REPLACE INTO trash_names (note_id, name) "
                                      "VALUES (?, ?)"),
                       note.id, original);
        },
        [&] {
            if (hasFile)
                Files::rename(note.filePath, trashed.filePath);
        },
        [&] {
            if (hasFile)
                Files::rename(trashed.filePath, note.filePath);
        });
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
    checkNoLink(dir);
    Files::makeDir(dir);
    auto &db = m_db.open();

    // Only names the trash gave ("{id}__{name}") lose their prefix: a note whose file was already
    // missing when it was trashed still carries its own name, which may contain "__" itself.
    QString name = Files::baseName(note.filePath);
    const qsizetype sep = name.indexOf(kTrashSeparator);
    const bool inTrash = Files::parentDir(note.filePath) == trashDir();
    if (sep >= 0 && inTrash)
        name = name.mid(sep + kTrashSeparator.size());
    {
        Sqlite::Statement st =
            db.prepare(QStringLiteral("SELECT name FROM trash_names WHERE note_id = ?"));
        st.bind(1, note.id);
        if (st.step())
            name = st.text(0);
    }

    // A free name even when the trashed file is gone, so the row never claims another file.
    const QString target = Files::freeName(dir, name);
    const bool hasFile = QFileInfo(note.filePath).isFile();

    Note restored = note.copyWith(
        {.filePath = target, .updatedAt = m_clock.nowMs(), .clearDeletedAt = true});
    // NOTE: a note restored into the root because its folder is gone no longer belongs to that
    // folder; keeping the stale id would make the foreign key refuse the row.
    if (note.folderId && !m_folders.byId(*note.folderId))
        restored.folderId.reset();
    runAsOneStep(
        db,
        [&] {
            m_notes.upsert(restored);
            db.run(QStringLiteral("DELETE FROM trash_names WHERE note_id = ?"), note.id);
        },
        [&] {
            if (hasFile)
                Files::rename(note.filePath, target);
        },
        [&] {
            if (hasFile)
                Files::rename(target, note.filePath);
        });

    // Attachments that left with their folder come back beside the note.
    const QString files = Files::join(trashDir(), note.id + kFilesSuffix);
    if (QFileInfo(files).isDir()) {
        AttachmentsRepo attachments(m_db);
        moveAttachments(restored, files, attachments);
        QDir().rmdir(files);
    }

    record(QStringLiteral("restore"), restored.title,
           {.noteId = restored.id, .folderPath = relDir(target)});
    try {
        indexNote(restored, readAnyBody(restored).text);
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
    // The attachments it took along when its folder was deleted go with it.
    const QString files = Files::join(trashDir(), note.id + kFilesSuffix);
    if (QFileInfo(files).isDir() && !QFileInfo(files).isSymLink())
        QDir(files).removeRecursively();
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
    // Nothing of the folder is deleted: its notes go to the trash with their attachments, and
    // whatever else it holds (files that are no notes, notes that could not be read, hidden
    // entries) goes there as one directory. A row whose path would reach the root itself or
    // outside it, or a directory that is a link (its target is no part of the library), is
    // refused before anything happens.
    const QString root = libraryRoot();
    const QString dir = QDir::toNativeSeparators(QDir::cleanPath(Files::join(root, folder.path)));
    if (!dir.startsWith(root + QDir::separator()) || Files::passesLink(root, dir))
        throw Error(QStringLiteral("Cannot delete the folder %1").arg(folder.path));

    const QList<Folder> sub = m_folders.subtree(folder.path);
    QStringList ids;
    for (const Folder &f : sub)
        ids << f.id;
    const QList<Note> notes = m_notes.listInFolderIds(ids);
    AttachmentsRepo attachments(m_db);
    for (const Note &note : notes) {
        moveToTrash(note);
        trashAttachments(note, attachments);
    }

    const QString trash = trashDir();
    if (QFileInfo(dir).isDir()) {
        if (holdsAnyFile(dir)) {
            Files::makeDir(trash);
            Files::rename(dir, Files::freeName(trash, Files::baseName(dir)));
        } else if (!QDir(dir).removeRecursively()) {
            throw Error(QStringLiteral("Cannot delete the folder %1").arg(dir));
        }
    }
    Sqlite::Transaction tx(m_db.open());
    for (auto it = sub.crbegin(); it != sub.crend(); ++it)
        m_folders.deleteById(it->id);
    tx.commit();
    record(QStringLiteral("folder_delete"), folder.name, {.folderPath = folder.path});
    return int(notes.size());
}

// A file another note of the folder still uses is copied, the last user takes the file itself.
void LibraryStorage::trashAttachments(const Note &note, AttachmentsRepo &attachments)
{
    const QString oldDir = Files::parentDir(note.filePath);
    const QString files = Files::join(trashDir(), note.id + kFilesSuffix);
    for (const Attachment &a : attachments.forNote(note.id)) {
        if (a.deletedAt || a.fileName != Files::baseName(a.fileName))
            continue;
        const QString from = Files::join(oldDir, a.fileName);
        if (!QFileInfo(from).isFile() || QFileInfo(from).isSymLink())
            continue;
        Files::makeDir(files);
        const QString to = Files::join(files, a.fileName);
        if (Files::exists(to))
            continue;
        if (isSharedAttachment(a, oldDir, attachments))
            Files::copy(from, to);
        else
            Files::rename(from, to);
    }
}

Note LibraryStorage::importMarkdownFile(const QString &sourcePath,
                                        const std::optional<QString> &folderId,
                                        TextEncoding *decodedFrom)
{
    // Read first: an import that fails leaves nothing behind.
    const auto source = Files::readBytes(sourcePath);
    if (!source)
        throw Error(QStringLiteral("Cannot read %1: no such file")
                        .arg(QDir::toNativeSeparators(sourcePath)));
    const DecodedText decoded = decodeAny(*source);
    const QString &text = decoded.text;
    if (decodedFrom)
        *decodedFrom = decoded.encoding;

    const QString dir = targetDirFor(folderId);
    Files::makeDir(dir);
    // A hidden source (".todo.md") comes in under a visible name: a hidden note would never be
    // listed, and the rescan would never see it again.
    QString stem = Files::stem(Files::baseName(sourcePath));
    while (stem.startsWith(QLatin1Char('.')))
        stem.remove(0, 1);
    if (stem.isEmpty())
        stem = QStringLiteral("note");
    const QString target = Files::freeName(dir, stem + QStringLiteral(".md"));

    const QString first = firstLine(text);
    const qint64 now = m_clock.nowMs();
    const Note note{uuidV4(), folderId, first.isEmpty() ? stem : first, first, target, now, now,
                    now,      false,    std::nullopt};
    addNote(note, text, QStringLiteral("import"));
    return note;
}

} // namespace Folivra::Core

namespace Folivra::Core {

Note LibraryStorage::convertToUtf8(const Note &note, TextEncoding from)
{
    const std::optional<Note> current = m_notes.byId(note.id);
    if (!current)
        throw Error(QStringLiteral("The note \"%1\" no longer exists").arg(note.title));
    if (current->deletedAt)
        throw NoteInTrash(*current);
    const std::optional<QByteArray> bytes = Files::readBytes(current->filePath);
    if (!bytes || detectEncoding(*bytes) == TextEncoding::utf8)
        return *current;
    const QString text = decodeText(*bytes, from);
    checkNoLink(Files::parentDir(current->filePath));

    // The original bytes first, as a trashed copy a restore brings back unchanged.
    const QString trash = trashDir();
    Files::makeDir(trash);
    const qint64 now = m_clock.nowMs();
    const QString copyId = uuidV4();
    const QString prefix = copyId + kTrashSeparator;
    const QString original = Files::baseName(current->filePath);
    const QString fitted = fitName(original, kMaxNameBytes - kFreeNameRoom - nameBytes(prefix));
    const QString copyTitle
        = QStringLiteral("%1 (%2)").arg(current->title, encodingName(from));
    const Note copy {copyId, current->folderId, copyTitle, current->firstLine,
        Files::freeName(trash, prefix + fitted), current->createdAt, now, now, false, now};
    auto &db = m_db.open();
    runAsOneStep(
        db,
        [&] {
            m_notes.upsert(copy);
            if (fitted != original)
                db.run(QStringLiteral("INSERT OR REPLACE INTO trash_names (note_id, name) "
                                      "VALUES (?, ?)"),
                       copy.id, original);
        },
        [&] { Files::writeBytes(copy.filePath, *bytes); },
        [&] { QFile::remove(copy.filePath); });
    record(QStringLiteral("trash"), copy.title, {.noteId = copy.id});

    const QString first = firstLine(text);
    const Note converted
        = current->copyWith({.title = titleFor(first), .firstLine = first, .updatedAt = now});
    runAsOneStep(
        db,
        [&] {
            m_notes.upsert(converted);
            m_tags.replaceForNote(converted.id, TagsRepo::parseTags(text));
        },
        [&] {
            Files::writeText(converted.filePath, text);
            stampFile(converted.id, converted.filePath);
        },
        [&] { Files::writeBytes(converted.filePath, *bytes); });
    keepVersion(converted, text);
    indexNote(converted, text);
    return converted;
}

} // namespace Folivra::Core
