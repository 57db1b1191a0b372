#pragma once

#include "data/models.h"
#include "data/text_encoding.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace Folivra::Core {

class AppDb;
class CloudStorage;
class FoldersRepo;
class LibraryStorage;
class NotesRepo;
class SearchIndexService;

// Files and folders a connected cloud has in step with the library, for the list's marks.
struct SyncStatusIndex
{
    QHash<QString, qint64> files; // relative "/" path → local time of the baseline
    QSet<QString> folders;
};

// One listing of the library browser: a folder's subfolders and notes (or the notes a search
// found), with the marks the rows carry.
struct NotesListing
{
    QList<Folder> folders;
    QList<Note> notes;
    QSet<QString> notesWithAttachments;
    // While no cloud is connected there are no cloud marks at all.
    bool cloudsOn = false;
    QSet<QString> notesNotSynced;
    // Folder paths ("/"-separated) that carry a cloud folder marker.
    QSet<QString> syncedFolderPaths;
};

// What screens read of the library. It changes nothing; LibraryActions does.
class LibraryListing
{
public:
    struct Sources
    {
        AppDb &db;
        NotesRepo &notes;
        FoldersRepo &folders;
        SearchIndexService &searchIndex;
        LibraryStorage &library;
        // Google Drive first, then Yandex Disk.
        QList<CloudStorage *> clouds;
        // True while the user has a cloud connected (the settings' view, not the back ends').
        std::function<bool()> cloudsOn;
    };

    explicit LibraryListing(Sources sources);

    std::optional<Note> note(const QString &id);
    // The note file's text; throws when it cannot be read or is not UTF-8.
    QString readBody(const Note &note);
    // The note file's text in the encoding it looks like; throws only when it cannot be read.
    DecodedText readAnyBody(const Note &note);
    // The same, read and decoded on a worker thread: tens of megabytes would hold the window
    // for longer than a moment.
    static QCoro::Task<DecodedText> readAnyBodyInBackground(Note note);
    QList<Folder> allFolders();
    // Index hits first (newest change first), then metadata matches not already listed.
    QList<Note> search(const QString &query);
    SyncStatusIndex syncStatusIndex();
    // (files, bytes) below the library root, hidden ones included.
    std::pair<qint64, qint64> libraryStats();

    // The folder's listing, or the search's when the query is not empty (it is not trimmed: a
    // single space is a search of its own). Checking file times for the cloud marks lets the
    // event loop turn now and then; when `superseded` says so afterwards, the listing is
    // dropped and nothing is yielded. A failure to list throws; a failure to mark is logged and
    // leaves the marks out.
    QCoro::Task<std::optional<NotesListing>> list(std::optional<QString> folderId, QString query,
        std::function<bool()> superseded);

    // The folder path in the form of the sync engine's keys.
    static QString syncKey(const QString &path);

private:
    Sources m_s;
};

} // namespace Folivra::Core
