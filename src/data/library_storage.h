#pragma once

#include "core/error.h"
#include "data/history_service.h"
#include "data/models.h"
#include "data/text_encoding.h"
#include "platform/file_system.h"

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace Folivra::Core {

class AppDb;
class AttachmentsRepo;
class Clock;
class FoldersRepo;
class HistoryService;
class NotesRepo;
class SearchIndexService;
class TagsRepo;
namespace LibraryFiles {
class DirListings;
}
namespace Sqlite {
class Transaction;
}

// Keeps the library's files on disk and the rows of the main database in step. A note is a
// Markdown file; its row only describes it.
//
// Every operation is a plain call (SQLite and local files run on the UI thread) except rescan,
// which yields to the event loop while it walks a large library. Failures throw Error and leave
// files and rows as they were: the rows are written in a transaction that commits only after the
// file step, and the file step is undone when the commit fails (library_step.h). Callers take
// the sync lock where the library's callers say so; nothing here locks.
//
// A rescan keeps its writes to the rows in one transaction for up to a second, across its
// waits, so that registering a large folder commits a few large transactions rather than
// hundreds of small ones (the search index's writes commit at every wait). The operations that run without the sync lock (createNote, saveBody, moveToTrash,
// createFolder) commit what the rescan has written so far before they write, so theirs never
// land in a transaction of the rescan's.
class LibraryStorage
{
public:
    static constexpr qint64 kTrashRetentionMs = 30LL * 24 * 60 * 60 * 1000;
    static constexpr int kMaxTaskEvents = 5;

    LibraryStorage(AppDb &db, NotesRepo &notes, FoldersRepo &folders, TagsRepo &tags,
                   HistoryService &history, SearchIndexService &search, Clock &clock);
    // Commits what a rescan that never finished has written.
    ~LibraryStorage();
    LibraryStorage(const LibraryStorage &) = delete;
    LibraryStorage &operator=(const LibraryStorage &) = delete;

    // The note file's text, "" when the file does not exist. Throws NotUtf8Text when it is not
    // valid UTF-8.
    QString readBody(const Note &note);
    // The note file's text in the encoding it looks like (see detectEncoding); "" in UTF-8 when
    // the file does not exist. Throws only when the file cannot be read.
    DecodedText readAnyBody(const Note &note);
    // Writes the text and updates title, tags, history ("edit" with a snapshot, up to five
    // "check"/"uncheck") and the search index. An unchanged text moves only the times. Throws
    // before writing anything when the old file is not valid UTF-8, and, when `readAs` (the text
    // the caller read from the file) is given, with NoteChangedOnDisk when the file exists and
    // holds another text by now.
    Note saveBody(const Note &note, const QString &text,
                  const std::optional<QString> &readAs = std::nullopt);
    // Keeps a text of the note in its history ("edit" with the text as snapshot) without
    // writing the file: the side a conflict did not keep in the file.
    void keepVersion(const Note &note, const QString &text);
    // Rewrites a note file that is in another encoding as UTF-8, reading it as `from`. The
    // original bytes go to the trash first, as a trashed copy of the note ("{title} ({from})"),
    // so nothing of it is lost; the converted text is recorded like a save. A file that is
    // UTF-8 already is left as it is.
    Note convertToUtf8(const Note &note, TextEncoding from);
    // Called after a note's file was read again because something else wrote it (a sync, or
    // another program as the rescan finds): refreshFromFile and what calls it.
    void setFileRefreshedListener(std::function<void(const Note &)> listener)
    {
        m_onFileRefreshed = std::move(listener);
    }
    // A new "{slug}_{stamp}.md" file in the folder (the root when the id is absent or unknown).
    Note createNote(const std::optional<QString> &folderId = std::nullopt,
                    const QString &initialText = {});
    // Moves the file and its attachments; attachments another note of the old folder uses are
    // copied. Yields the note unchanged when the target is the note's own directory. A file of
    // the target folder is never replaced: see the .cpp for how name clashes are settled.
    Note moveNote(const Note &note, const std::optional<QString> &targetFolderId,
                  AttachmentsRepo &attachments);
    // A new note with the same text in the same folder, sharing the source's attachment files.
    Note duplicateNote(const Note &note, AttachmentsRepo &attachments);

    Folder createFolder(const QString &name, const std::optional<QString> &parentId = std::nullopt);
    // Throws "\"{path}\" already exists" (also for the current name); nothing changes then.
    Folder renameFolder(const Folder &folder, const QString &newName);
    // Throws "target folder is gone", "cannot move a folder into its own subtree" or
    // "\"{path}\" already exists"; nothing changes then. Yields the folder unchanged when it
    // already is where it would go.
    Folder moveFolder(const Folder &folder, const std::optional<QString> &targetParentId);

    // Renames the file into the trash as "{id}__{name}" and marks the row deleted.
    Note moveToTrash(const Note &note);
    // For a file a sync removed: trashes the note at that "/"-separated path relative to the
    // root, or moves another file into the trash under a free name. A missing file is no error.
    void trashByRelPath(const QString &relPath);
    // For a file a sync rewrote: the live note at that absolute path takes its title, first line,
    // tags and search entry from the new text, and the time of the change. A file that is no
    // live note is left for the rescan. A file in another encoding is read in the one it looks
    // like.
    void refreshFromFile(const QString &absPath);
    // Back into its folder (the root when the folder is gone) under a free name.
    Note restoreFromTrash(const Note &note);
    // Deletes the file (a failure is ignored) and the row.
    void destroyNote(const Note &note);
    // Destroys notes trashed more than 30 days ago; yields how many.
    int cleanupExpiredTrash();
    // Trashes every live note of the folder and its subfolders, deletes the directory tree and
    // the folder rows; yields the number of notes trashed.
    int deleteFolderToTrash(const Folder &folder);
    // Copies an outside file into the folder as "{stem}.md" (or "{stem}_{n}.md"). A source in
    // another encoding comes in converted to UTF-8; `decodedFrom`, when given, receives the
    // encoding the source was read in.
    Note importMarkdownFile(const QString &sourcePath,
                            const std::optional<QString> &folderId = std::nullopt,
                            TextEncoding *decodedFrom = nullptr);

    // Points rows whose paths lie outside the library root (a library copied from another
    // computer) at the same place under this root, and deletes live rows whose files are gone.
    void repairPaths();
    // Registers folders and notes found on disk (and indexes them; a note in another encoding
    // than UTF-8 with its text read in the one it looks like), re-files notes whose folder
    // changed, refreshes notes whose files another program changed (their time or size differs
    // from what the library last wrote or read) and forgets folder rows whose directories are
    // gone or became links. Hidden entries and links are never followed. Writes no history.
    QCoro::Task<> rescan();
    // repairPaths, then rescan, over one walk of the tree.
    QCoro::Task<> repairAndRescan();
    // How long rescan works before it lets the event loop run (20 ms); tests shorten it to
    // make every file a step of its own.
    void setRescanSliceMs(qint64 ms) { m_sliceMs = ms; }

    // The library root and its trash; valid once the database is open.
    QString libraryRoot();
    QString trashDir();

private:
    struct RescanState;
    struct KnownNote;
    struct NewNote;
    struct RepairRow;
    class BatchScope;

    static QString firstLine(const QString &text);
    static QString slugForFile(const QString &text);
    static QString stamp(const QDateTime &localTime);
    static QString titleFor(const QString &first);
    // The history and the search index are derived from the notes: when writing them fails the
    // note operation still stands (and says nothing the caller could act on), so these log the
    // failure instead of raising it. The next start's index check catches up.
    void record(const QString &action, const QString &title, const HistoryDetails &details = {});
    void indexNote(const Note &note, const QString &text);
    void unindexNote(const QString &noteId);
    // Writes the row, tags, history event (with the text as snapshot) and index entry of a note
    // whose file was just written.
    void addNote(const Note &note, const QString &text, const QString &action);
    QString dirFor(const std::optional<QString> &folderId);
    // The directory a note is created in or moved to; throws "target folder is gone" for an id
    // without a row, and when the directory is reached through a link.
    QString targetDirFor(const std::optional<QString> &folderId);
    // Throws when a component of the path below the root is a symbolic link.
    void checkNoLink(const QString &path);
    // Records the note file's time and size as the library last wrote or read it.
    void stampFile(const QString &noteId, const QString &path);
    void stampFile(const QString &noteId, const std::optional<FileSystem::FileStamp> &stamp);
    QString relDir(const QString &filePath);
    Folder relocateFolder(const Folder &folder, const std::optional<QString> &newParentId,
                          const QString &newPath, const QString &newName);
    bool isSharedAttachment(const Attachment &attachment, const QString &dir,
                            AttachmentsRepo &attachments);
    void moveAttachments(const Note &moved, const QString &oldDir, AttachmentsRepo &attachments);
    // Takes along, or links to where they stay, the files the note links to that are no
    // attachment of it (library_storage_move.cpp).
    void carryLinkedFiles(const Note &moved, const QString &oldDir, AttachmentsRepo &attachments);
    // Takes the attachment files of a note that leaves with its folder into the trash.
    void trashAttachments(const Note &note, AttachmentsRepo &attachments);
    // Rows whose paths lie outside the root take the same place under it (see .cpp).
    void repointOutside(QList<RepairRow> &rows, const std::function<bool(const QString &)> &taken);
    // The rescan, with the repair when `repair` is set, over one walk of the tree.
    QCoro::Task<> reconcileWithDisk(bool repair);
    QCoro::Task<> readKnownRows(RescanState &state, bool repair);
    QCoro::Task<> walk(RescanState &state);
    QCoro::Task<> forgetGoneRows(RescanState &state);
    QCoro::Task<> forgetMissingFolders(RescanState &state);
    // Lets the event loop run (see the class comment for what stays open meanwhile).
    QCoro::Task<> pause(RescanState &state);
    void commitRescanBatch();
    // Files the walk found and the rows lack are read off the UI thread in batches, one batch
    // read while the one before is registered; `last` registers all that is left.
    QCoro::Task<> registerFound(RescanState &state, bool last);
    void registerNew(RescanState &state, NewNote &found);
    void checkKnown(KnownNote &known, const QString &absPath,
        const std::optional<QString> &folderId,
        const std::optional<FileSystem::FileStamp> &listed);
    void registerDir(RescanState &state, const QString &relPath);

    AppDb &m_db;
    NotesRepo &m_notes;
    FoldersRepo &m_folders;
    TagsRepo &m_tags;
    HistoryService &m_history;
    SearchIndexService &m_search;
    Clock &m_clock;
    std::function<void(const Note &)> m_onFileRefreshed;
    // The rescan's open transaction over the main database (across waits), if any.
    std::unique_ptr<Sqlite::Transaction> m_rescanBatch;
    qint64 m_sliceMs = 20;
};

} // namespace Folivra::Core
