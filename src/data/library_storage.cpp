/*
 * Carries out note and folder operations on both the database and the files of the library. Each
 * changing operation reads the current rows through the repositories and builds the changed Note
 * or Folder. It then hands the row writes, the file writes and their undo to runAsOneStep, so both
 * sides change together. History and search-index updates follow, and their failures are only
 * logged. saveBody also compares the disk with the text the editor read and derives task check and
 * uncheck events from a line-by-line comparison. Path helpers resolve folder ids to directories
 * under libraryRoot and refuse any route through a symbolic link.
 */
#include "data/library_storage.h"

#include "core/clock.h"
#include "core/error.h"
#include "core/log.h"
#include "core/uuid.h"
#include "data/attachments_repo.h"
#include "data/db.h"
#include "data/folder_name.h"
#include "data/folders_repo.h"
#include "data/history_service.h"
#include "data/library_files.h"
#include "data/library_step.h"
#include "data/notes_repo.h"
#include "data/search_index_service.h"
#include "data/sqlite.h"
#include "data/tags_repo.h"
#include "platform/file_system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace Folivra::Core {

namespace Files = LibraryFiles;

namespace {
// Longest first line kept for a title, in UTF-16 units.
constexpr int kFirstLineMax = 200;
// Longest history snippet before it is cut and given an ellipsis.
constexpr int kSnippetMax = 80;
// Slug building stops once this many units are collected, before runs of dashes are collapsed, so
// the final slug may be shorter.
constexpr int kSlugMin = 16;

// Leading whitespace as the product counts it: a byte-order mark at the start of a file is
// whitespace too, so it never ends up in a title.
QString trimmedStart(const QString &s)
{
    qsizetype i = 0;
    while (i < s.size() && (s[i].isSpace() || s[i] == QChar(0xFEFF)))
        ++i;
    return s.mid(i);
}

// Cuts to at most max UTF-16 units without leaving half of a surrogate pair behind.
QString cut(const QString &s, qsizetype max)
{
    if (s.size() <= max)
        return s;
    qsizetype n = max;
    // If the last unit to be kept is a high surrogate, one fewer is kept: with max 3, "ab😀" (four
    // units) becomes "ab".
    if (s[n - 1].isHighSurrogate())
        --n;
    return s.left(n);
}

bool isTaskOpen(const QString &line)
{
    // Callers strip indentation with trimmedStart first; the marker must then start the line
    // exactly.
    return line.startsWith(QLatin1String("- [ ]"));
}

bool isTaskDone(const QString &line)
{
    // Only a lowercase x counts as done; "- [X]" matches neither test.
    return line.startsWith(QLatin1String("- [x]"));
}
} // namespace

LibraryStorage::LibraryStorage(AppDb &db, NotesRepo &notes, FoldersRepo &folders, TagsRepo &tags,
                               HistoryService &history, SearchIndexService &search, Clock &clock)
    : m_db(db)
    , m_notes(notes)
    , m_folders(folders)
    , m_tags(tags)
    , m_history(history)
    , m_search(search)
    , m_clock(clock)
{
}

QString LibraryStorage::libraryRoot()
{
    // The database is opened first because the root is read from it; the result is dereferenced
    // unchecked, so a root must be set by then.
    m_db.open();
    return QDir::toNativeSeparators(*m_db.libraryRoot());
}

QString LibraryStorage::trashDir()
{
    // The name starts with '.', so listTreeBytes does not descend into the trash.
    return Files::join(libraryRoot(), QStringLiteral(".trash"));
}

QString LibraryStorage::firstLine(const QString &text)
{
    // One pattern per thread: a registration reads notes on a thread of its own.
    thread_local const QRegularExpression heading(QStringLiteral("^#+\\s*"));
    // Only the first line is copied: a rescan takes the first line of every note.
    qsizetype start = 0;
    // isSpace includes newlines, so blank lines are skipped as well and the first non-blank line
    // is taken.
    while (start < text.size() && (text[start].isSpace() || text[start] == QChar(0xFEFF)))
        ++start;
    const qsizetype nl = text.indexOf(QLatin1Char('\n'), start);
    // nl - start is the line's length; with no newline, the rest of the text is taken.
    QString line = text.mid(start, nl < 0 ? -1 : nl - start);
    // ^ anchors at the start of the line taken, so only a leading run of '#' and its spaces goes:
    // "## Plan" becomes "Plan".
    line.remove(heading);
    // Trimmed first, then cut to kFirstLineMax units, with surrogate pairs kept whole.
    return cut(line.trimmed(), kFirstLineMax);
}

QString LibraryStorage::slugForFile(const QString &text)
{
    const QString lower = text.toLower();
    QString out;
    // Iterates code points of the lowercased text; only Latin letters, Cyrillic letters, digits
    // and separators are kept.
    for (const char32_t c : lower.toUcs4()) {
        // ё (U+0451) lies outside the range а..я (U+0430–U+044F), so it is listed on its own.
        if ((c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9') || (c >= U'а' && c <= U'я')
            || c == U'ё')
            out += QString::fromUcs4(&c, 1);
        else if (c == U' ' || c == U'-' || c == U'_')
            out += QLatin1Char('-');
        else
            continue;
        // Dashes count toward the limit too, because the size is checked after each character is
        // kept.
        if (out.size() >= kSlugMin)
            break;
    }
    static const QRegularExpression dashes(QStringLiteral("-+"));
    // Example: "Hello,  World!" keeps "hello--world" (12 units, under the limit), which collapses
    // to "hello-world".
    out.replace(dashes, QStringLiteral("-"));
    if (out.startsWith(QLatin1Char('-')))
        out.remove(0, 1);
    if (out.endsWith(QLatin1Char('-')))
        out.chop(1);
    // A text with no usable characters, punctuation only for instance, yields "note".
    return out.isEmpty() ? QStringLiteral("note") : out;
}

QString LibraryStorage::stamp(const QDateTime &t)
{
    const QDate d = t.date();
    const QTime h = t.time();
    // The year is unpadded and the other fields take two digits each; minutes are the finest unit,
    // so two notes made in the same minute get the same name and rely on freeName.
    return QStringLiteral("%1%2%3_%4%5")
        .arg(d.year())
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(h.hour(), 2, 10, QLatin1Char('0'))
        .arg(h.minute(), 2, 10, QLatin1Char('0'));
}

QString LibraryStorage::titleFor(const QString &first)
{
    return first.isEmpty() ? QStringLiteral("Untitled") : first;
}

QString LibraryStorage::dirFor(const std::optional<QString> &folderId)
{
    const QString root = libraryRoot();
    if (!folderId)
        return root;
    const auto folder = m_folders.byId(*folderId);
    // An unknown folder id falls back to the root here, whereas targetDirFor throws.
    return folder ? Files::join(root, folder->path) : root;
}

QString LibraryStorage::targetDirFor(const std::optional<QString> &folderId)
{
    const QString root = libraryRoot();
    if (!folderId)
        return root;
    const auto folder = m_folders.byId(*folderId);
    if (!folder)
        throw Error(QStringLiteral("target folder is gone"));
    const QString dir = Files::join(root, folder->path);
    // Refuses a target reached through a link, so new notes are not written through a symbolic
    // link.
    checkNoLink(dir);
    return dir;
}

void LibraryStorage::checkNoLink(const QString &path)
{
    // Only components below the root are examined, so the root itself may be a link.
    if (Files::passesLink(libraryRoot(), path))
        throw Error(QStringLiteral("%1 is a link, not a folder of the library")
                        .arg(QDir::toNativeSeparators(path)));
}

void LibraryStorage::stampFile(const QString &noteId, const QString &path)
{
    stampFile(noteId, FileSystem::fileStamp(path));
}

void LibraryStorage::stampFile(
    const QString &noteId, const std::optional<FileSystem::FileStamp> &stamp)
{
    // With no stamp, an existing row for the note is left as it was.
    if (!stamp)
        return;
    // An upsert rather than INSERT OR REPLACE: a replacing statement keeps a journal of its own
    // of every page it changes, which a registration would pay for every note.
    m_db.open().run(QStringLiteral("INSERT INTO note_files (note_id, modified_at, size) "
                                   "VALUES (?, ?, ?) ON CONFLICT (note_id) DO UPDATE SET "
                                   "modified_at = excluded.modified_at, size = excluded.size"),
                    noteId, stamp->modifiedMs, stamp->size);
}

QString LibraryStorage::relDir(const QString &filePath)
{
    const QString root = libraryRoot();
    const QString dir = Files::parentDir(filePath);
    // A file directly in the root has an empty folder path.
    if (dir == root)
        return {};
    const QString prefix = root + QDir::separator();
    // A directory outside the root comes back as its full path.
    return dir.startsWith(prefix) ? dir.mid(prefix.size()) : dir;
}

QString LibraryStorage::readBody(const Note &note)
{
    // A missing file reads as empty text; NotUtf8Text and read errors still propagate.
    return Files::readText(note.filePath).value_or(QString());
}

DecodedText LibraryStorage::readAnyBody(const Note &note)
{
    const std::optional<QByteArray> bytes = Files::readBytes(note.filePath);
    // decodeAny accepts bytes in any encoding; a missing file gives a default DecodedText.
    return bytes ? decodeAny(*bytes) : DecodedText {};
}

void LibraryStorage::keepVersion(const Note &note, const QString &text)
{
    record(QStringLiteral("edit"), note.title,
           {.noteId = note.id, .folderPath = relDir(note.filePath), .body = text});
}

Note LibraryStorage::saveBody(const Note &note, const QString &text,
                              const std::optional<QString> &readAs)
{
    commitRescanBatch();
    // The editor's copy may be stale: a sync may have moved or trashed the note since it was
    // opened. The text goes where the note is now, and a trashed note stays in the trash.
    const std::optional<Note> current = m_notes.byId(note.id);
    if (!current)
        throw Error(QStringLiteral("The note \"%1\" no longer exists").arg(note.title));
    if (current->deletedAt)
        throw NoteInTrash(*current);
    // Whether a file existed decides both the conflict check and the undo: rewrite the old text,
    // or remove the new file.
    const bool hadFile = QFileInfo(current->filePath).isFile();
    QString old;
    try {
        old = readBody(*current);
    } catch (const NotUtf8Text &) {
        // Someone wrote the file in another encoding since the caller read it.
        if (readAs && hadFile)
            throw NoteChangedOnDisk(*current, std::nullopt);
        throw;
    }
    // NOTE: a sync or another program may have written the file since the editor read it;
    // writing over it would lose that text without a word.
    if (readAs && hadFile && old != *readAs)
        throw NoteChangedOnDisk(*current, old);

    const QString first = firstLine(text);
    const qint64 now = m_clock.nowMs();
    // Built from current rather than the caller's note, so the file path is where the note is now.
    const Note saved = current->copyWith(
        {.title = titleFor(first), .firstLine = first, .updatedAt = now, .openedAt = now});
    runAsOneStep(
        m_db.open(),
        [&] {
            m_notes.upsert(saved);
            m_tags.replaceForNote(saved.id, TagsRepo::parseTags(text));
        },
        [&] {
            // The note's directory may be absent; it is created before the write.
            Files::makeDir(Files::parentDir(saved.filePath));
            Files::writeText(saved.filePath, text);
            // The stamp is taken after the write and inside the transaction, so it records the new
            // file's time and size.
            stampFile(saved.id, saved.filePath);
        },
        [&] {
            if (hadFile)
                Files::writeText(saved.filePath, old);
            else
                QFile::remove(saved.filePath);
        });
    // Unchanged text still refreshes the index but records no history.
    if (old == text) {
        indexNote(saved, text);
        return saved;
    }

    const QString folderPath = relDir(saved.filePath);
    const QStringList oldLines = old.split(QLatin1Char('\n'));
    const QStringList newLines = text.split(QLatin1Char('\n'));
    // Lines are compared by index, and lines past the old end read as empty.
    const auto oldLine = [&](qsizetype j) { return j < oldLines.size() ? oldLines[j] : QString(); };

    int taskEvents = 0;
    // At most kMaxTaskEvents check or uncheck events are recorded per save; further ones are not
    // recorded.
    for (qsizetype j = 0; j < newLines.size() && taskEvents < kMaxTaskEvents; ++j) {
        const QString n = trimmedStart(newLines[j]);
        const QString o = trimmedStart(oldLine(j));
        QString action;
        if (isTaskOpen(o) && isTaskDone(n))
            action = QStringLiteral("check");
        else if (isTaskDone(o) && isTaskOpen(n))
            action = QStringLiteral("uncheck");
        else
            continue;
        // mid(5) drops the five-character marker "- [x]" or "- [ ]", leaving the task's text.
        record(action, saved.title,
                      {.noteId = saved.id, .folderPath = folderPath, .snippet = n.mid(5).trimmed()});
        ++taskEvents;
    }

    QString snippet;
    // The snippet is the first line that differs by position; if lines were only removed from the
    // end, none differs and the snippet stays empty.
    for (qsizetype j = 0; j < newLines.size(); ++j) {
        if (newLines[j] != oldLine(j)) {
            snippet = newLines[j].trimmed();
            break;
        }
    }
    // Cut to 80 units plus an ellipsis, so a snippet has at most 81 units.
    if (snippet.size() > kSnippetMax)
        snippet = cut(snippet, kSnippetMax) + QChar(0x2026);
    record(QStringLiteral("edit"), saved.title,
                  {.noteId = saved.id, .folderPath = folderPath, .snippet = snippet, .body = text});
    indexNote(saved, text);
    return saved;
}

Note LibraryStorage::createNote(const std::optional<QString> &folderId, const QString &initialText)
{
    commitRescanBatch();
    const QString first = firstLine(initialText);
    const qint64 now = m_clock.nowMs();
    const QString slug = slugForFile(first.isEmpty() ? QStringLiteral("note") : first);
    // The file name is the slug, an underscore, the local-time minute stamp and ".md".
    const QString name = QStringLiteral("%1_%2.md").arg(
        slug, stamp(QDateTime::fromMSecsSinceEpoch(now, Qt::LocalTime)));

    // Throws when the folder is gone or reached through a link, before any directory is made.
    const QString dir = targetDirFor(folderId);
    Files::makeDir(dir);
    // A taken name gets "_1", "_2" and so on before its extension.
    const QString path = Files::freeName(dir, name);
    const Note note{uuidV4(), folderId, titleFor(first), first, path, now, now, now,
                    false,    std::nullopt};
    addNote(note, initialText, QStringLiteral("create"));
    return note;
}

void LibraryStorage::record(const QString &action, const QString &title,
                            const HistoryDetails &details)
{
    try {
        // History is best effort: a failure is logged and the calling operation still succeeds.
        m_history.log(action, title, details);
    } catch (const std::exception &e) {
        Log::line(QStringLiteral("[history] \"%1\" of \"%2\" not recorded: %3")
                      .arg(action, title, errorText(e)));
    }
}

void LibraryStorage::indexNote(const Note &note, const QString &text)
{
    try {
        // Indexing is best effort too; the note is already saved whatever happens here.
        m_search.upsert(note, text);
    } catch (const std::exception &e) {
        Log::line(QStringLiteral("[index] %1 not indexed: %2").arg(note.filePath, errorText(e)));
    }
}

void LibraryStorage::unindexNote(const QString &noteId)
{
    try {
        m_search.remove(noteId);
    } catch (const std::exception &e) {
        Log::line(QStringLiteral("[index] %1 not removed: %2").arg(noteId, errorText(e)));
    }
}

void LibraryStorage::addNote(const Note &note, const QString &text, const QString &action)
{
    runAsOneStep(
        m_db.open(),
        [&] {
            m_notes.upsert(note);
            m_tags.replaceForNote(note.id, TagsRepo::parseTags(text));
        },
        [&] {
            Files::writeText(note.filePath, text);
            stampFile(note.id, note.filePath);
        },
        [&] { QFile::remove(note.filePath); });
    record(action, note.title,
           {.noteId = note.id, .folderPath = relDir(note.filePath), .body = text});
    indexNote(note, text);
}

Note LibraryStorage::duplicateNote(const Note &note, AttachmentsRepo &attachments)
{
    // Only the body is copied; the title and file name are derived anew by createNote, so the copy
    // gets a file of its own.
    const Note copy = createNote(note.folderId, readBody(note));
    const qint64 now = m_clock.nowMs();
    // Trashed attachments are not carried over; each live one gets a new row with the same file
    // name for the copy.
    for (const Attachment &a : attachments.forNote(note.id)) {
        if (!a.deletedAt)
            attachments.create(a.fileName, copy.id, now);
    }
    return copy;
}

Folder LibraryStorage::createFolder(const QString &name, const std::optional<QString> &parentId)
{
    commitRescanBatch();
    checkFolderName(name);
    // An unknown parent id puts the folder at the root path, while the row still stores parentId
    // as given.
    const auto parent = parentId ? m_folders.byId(*parentId) : std::nullopt;
    const QString path = parent ? parent->path + QDir::separator() + name : name;
    // The directory is made before the row is written, outside any transaction.
    Files::makeDir(Files::join(libraryRoot(), path));

    const qint64 now = m_clock.nowMs();
    const Folder folder{uuidV4(), parentId, name, path, now, now};
    m_folders.upsert(folder);
    record(QStringLiteral("folder_create"), name, {.folderPath = path});
    return folder;
}

Folder LibraryStorage::renameFolder(const Folder &folder, const QString &newName)
{
    checkFolderName(newName);
    // Only the last component changes: "a/b" renamed to "c" gives "a/c", and a top-level folder's
    // path is just the new name.
    const qsizetype cut = folder.path.lastIndexOf(QDir::separator());
    const QString newPath =
        cut < 0 ? newName : folder.path.left(cut) + QDir::separator() + newName;
    const Folder renamed = relocateFolder(folder, folder.parentId, newPath, newName);
    record(QStringLiteral("folder_rename"),
                  QStringLiteral("%1 \u2192 %2").arg(folder.name, newName),
                  {.folderPath = newPath});
    return renamed;
}

Folder LibraryStorage::moveFolder(const Folder &folder, const std::optional<QString> &targetParentId)
{
    std::optional<Folder> target;
    if (targetParentId) {
        target = m_folders.byId(*targetParentId);
        if (!target)
            throw Error(QStringLiteral("target folder is gone"));
        // Refuses the folder itself and any descendant; the separator in the prefix keeps a
        // sibling such as "ab" from matching "a".
        if (target->id == folder.id || target->path == folder.path
            || target->path.startsWith(folder.path + QDir::separator()))
            throw Error(QStringLiteral("cannot move a folder into its own subtree"));
    }
    const QString newPath =
        target ? target->path + QDir::separator() + folder.name : folder.name;
    // Moving to the current parent changes nothing and records no history.
    if (newPath == folder.path)
        return folder;
    const Folder moved = relocateFolder(folder, targetParentId, newPath, folder.name);
    record(QStringLiteral("folder_move"), folder.name, {.folderPath = newPath});
    return moved;
}

Folder LibraryStorage::relocateFolder(const Folder &folder, const std::optional<QString> &newParentId,
                                      const QString &newPath, const QString &newName)
{
    const QString root = libraryRoot();
    const QString from = Files::join(root, folder.path);
    const QString to = Files::join(root, newPath);
    // A row left behind by a directory that is gone would clash with the moved rows after the
    // directory had moved; it counts as taken until a rescan forgets it.
    if (Files::exists(to) || !m_folders.subtree(newPath).isEmpty())
        throw Error(QStringLiteral("\"%1\" already exists").arg(newPath));
    // The source may not be a link, and the target's parent may not be reached through one.
    checkNoLink(from);
    checkNoLink(Files::parentDir(to));

    const qint64 now = m_clock.nowMs();
    Folder relocated = folder;
    relocated.parentId = newParentId;
    relocated.name = newName;
    relocated.path = newPath;
    relocated.updatedAt = now;
    runAsOneStep(
        m_db.open(),
        [&] {
            // The moved folder's row is replaced by relocated, while each descendant keeps its row
            // and changes only its path and time.
            for (Folder f : m_folders.subtree(folder.path)) {
                if (f.id == folder.id) {
                    f = relocated;
                } else {
                    // The old prefix is swapped for the new one: "a/b/c", moved with "a/b" to
                    // "x/b", becomes "x/b/c".
                    f.path = newPath + f.path.mid(folder.path.size());
                    f.updatedAt = now;
                }
                m_folders.upsert(f);
            }
            // Notes under the old directory get their file paths rebased to the new one in the
            // same transaction.
            m_notes.rebasePaths(from, to);
        },
        [&] {
            Files::makeDir(Files::parentDir(to));
            // The directory moves in one rename after its parent is ensured; a failure throws and
            // rolls the rows back.
            if (!QDir().rename(from, to))
                throw Error(QStringLiteral("Cannot move %1 to %2").arg(from, to));
        },
        [&] { QDir().rename(to, from); });
    return relocated;
}

NoteInTrash::NoteInTrash(Note note)
    : Error(QStringLiteral("\"%1\" is in the trash").arg(note.title))
    , m_note(std::move(note))
{
}

NoteChangedOnDisk::NoteChangedOnDisk(Note note, std::optional<QString> diskText)
    : Error(QStringLiteral("\"%1\" was changed on disk since it was read").arg(note.title))
    , m_note(std::move(note))
    , m_diskText(std::move(diskText))
{
}

} // namespace Folivra::Core
