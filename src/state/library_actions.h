#pragma once

#include "data/models.h"
#include "data/text_encoding.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace Folivra::Core {

class AppDb;
class AttachmentsRepo;
class Clock;
class CloudStorage;
class FoldersRepo;
class HistoryService;
class LibraryStorage;
class MediaCleaner;
class NotesRepo;
class SearchIndexService;
class SyncManager;

// A file that came in by import, and the encoding it was read in (other than UTF-8: it was
// converted).
struct ImportedNote
{
    Note note;
    TextEncoding decodedFrom = TextEncoding::utf8;
};

// The one way a user's change reaches the library. Screens call it and listen to its signals;
// none of them touches the storage, a repository or the sync engine.
//
// The library lock: whatever moves or deletes files that a sync pass may be walking (renaming,
// moving, deleting and duplicating, restoring and destroying, importing, the rescan) runs
// under the sync engine's lock, so it never interleaves with a pass. What the editor does to
// its own note (creating it, saving it, locking it, sending it to the trash) does not wait for
// a pass to finish: the pass already copes with a note that changes under it. Creating a
// folder does not take the lock either.
//
// Every change is announced once it has happened, by a signal named for what happened, so a
// listener reloads only for what concerns it. Failures propagate as Error; nothing is
// announced then.
class LibraryActions : public QObject
{
    Q_OBJECT

public:
    struct Services
    {
        AppDb &db;
        NotesRepo &notes;
        FoldersRepo &folders;
        AttachmentsRepo &attachments;
        HistoryService &history;
        SearchIndexService &searchIndex;
        LibraryStorage &library;
        MediaCleaner &mediaCleaner;
        SyncManager &sync;
        Clock &clock;
        // Google Drive first, then Yandex Disk.
        QList<CloudStorage *> clouds;
    };

    explicit LibraryActions(Services services, QObject *parent = nullptr);
    ~LibraryActions() override;

    // From the editor, without the lock.
    Note createNote(const std::optional<QString> &folderId = std::nullopt,
                    const QString &initialText = {});
    // With `readAs` (the text the editor read from the file, or last wrote), a file that holds
    // another text by now is not overwritten: NoteChangedOnDisk, and nothing is announced.
    Note saveNote(const Note &note, const QString &text,
                  const std::optional<QString> &readAs = std::nullopt);
    // Keeps a text of the note in its history without writing the file (the side of a conflict
    // that did not stay in the file, or a text that could not be saved).
    void keepVersion(const Note &note, const QString &text);
    Note setLocked(const Note &note, bool locked);
    Note moveToTrash(const Note &note);
    // Writes the "open" event of the history.
    void recordOpened(const Note &note);
    // Refuses an invalid name with InvalidFolderName, before anything changes.
    Folder createFolder(const QString &name, const std::optional<QString> &parentId);

    // Under the lock.
    QCoro::Task<Folder> renameFolder(Folder folder, QString newName);
    QCoro::Task<Folder> moveFolder(Folder folder, std::optional<QString> targetParentId);
    // Yields the number of notes trashed with it.
    QCoro::Task<int> trashFolder(Folder folder);
    QCoro::Task<Note> moveNote(Note note, std::optional<QString> folderId);
    QCoro::Task<Note> duplicateNote(Note note);
    QCoro::Task<Note> restoreNote(Note note);
    QCoro::Task<> destroyNote(Note note);
    // A source in another encoding than UTF-8 comes in converted.
    QCoro::Task<ImportedNote> importMarkdownFile(QString path, std::optional<QString> folderId);
    // Rewrites a note file in another encoding as UTF-8, read as `from`; the original goes to
    // the trash as a copy of the note. Announced as a save.
    QCoro::Task<Note> convertToUtf8(Note note, TextEncoding from);
    // Repairs paths a copied library brought along, then registers what is on disk.
    QCoro::Task<> rescan();
    // The start-up's rescan: queued under the lock at once, started on the next turn of the
    // event loop (never once these actions are gone). A failure is logged; what the rescan
    // registered before it stays, and is announced.
    QCoro::Task<> rescanOnNextTurn();

    // A pass of the sync engine, then the history and search index uploads (not waited for);
    // its failure reaches the caller.
    QCoro::Task<> manualSync();
    // After connecting a cloud: the rescan, then a manual sync.
    QCoro::Task<> mergeLocalIntoCloud();
    // History and search-index uploads a pass started and did not wait for.
    int pendingIndexPushes() const { return m_pendingIndexPushes; }

    // The attachment's path in a cloud: relative to the library root, "/"-separated.
    QString cloudPathFor(const Note &note, const QString &fileName);
    // Every connected cloud gets the file; a cloud that refuses is logged and skipped.
    QCoro::Task<> uploadAttachmentToClouds(Note note, QString fileName);
    // Fetches missing attachment files from the first cloud that has them; touches every
    // attachment. Yields how many files were fetched.
    QCoro::Task<int> ensureAttachmentsLocal(Note note);
    // Attaching to a note (library_actions_attach.cpp), without the lock like the editor's
    // other changes. Each registers the file and starts its upload to the clouds without
    // waiting; each yields the file name to link, relative to the note's folder.
    //
    // Copies the picked file next to the note. A file of the same name there (another
    // attachment, a note, an attachment whose local copy was evicted) is never replaced: the
    // copy takes the first free name "photo_1.jpg", "photo_2.jpg", … When the picked file
    // already is that file, it is only linked.
    QString attachFile(const Note &note, const QString &pickedPath);
    // Writes a drawing as "drawing_<ms>.svg" next to the note.
    QString addDrawing(const Note &note, const QString &svg);
    // The note's attachment rows, as sharing wants them.
    QList<Attachment> attachmentsOf(const Note &note);

    // Deletes the local copies of attachments a cloud provably holds, whatever their age;
    // yields the bytes freed.
    QCoro::Task<qint64> clearMediaCache();

signals:
    void noteCreated(const Core::Note &note);
    void noteSaved(const Core::Note &note);
    void noteTrashed(const Core::Note &note);
    void noteMoved(const Core::Note &note);
    void noteRestored(const Core::Note &note);
    void noteDestroyed(const QString &noteId);
    // Something else wrote the note's file (a sync, or another program as the rescan found) and
    // the library read it again; the note as it is now.
    void noteChangedOnDisk(const Core::Note &note);
    // A folder was created, renamed, moved or trashed (with its notes).
    void folderChanged();
    // The rescan registered what is on disk.
    void libraryRescanned();
    // A pass finished at that time (the clock's); a failed pass announces nothing.
    void syncFinished(qint64 atMs);
    void attachmentsFetched(const Core::Note &note, int count);
    void mediaCacheCleared(qint64 bytes);

private:
    void pushIndexes();
    // Fetches the evicted attachments of every live note in the folder and below; throws when a
    // cloud holds one that could not be fetched. Runs under the sync lock before the folder is
    // renamed, moved or deleted: the sync then removes the cloud folder that held their only copy.
    QCoro::Task<> bringBackAttachmentsBelow(Folder folder);
    // Registers a file that now lies next to the note and starts its upload.
    void registerAttachment(const Note &note, const QString &fileName);
    // True when the name is taken next to the note: on disk, or by a live attachment row of a
    // note in the same folder (its local copy may have been evicted).
    bool nameTaken(const Note &note, const QString &fileName);

    Services m_s;
    int m_pendingIndexPushes = 0;
};

} // namespace Folivra::Core
