/*
 * Answers the library browser's read-only questions. Note lookups and body reads pass through to
 * the repositories and LibraryStorage, search merges index hits with metadata matches, and list
 * assembles one folder or search listing with its row marks. A note's cloud mark compares the
 * file's modification time with the baseline time the sync state recorded for its path. That loop
 * yields to the event loop every 256 notes and asks superseded whether to drop the result. Only
 * readAnyBodyInBackground leaves the calling thread, and there it touches only the file.
 */
#include "state/library_listing.h"

#include "cloud/cloud_storage.h"
#include "core/error.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/worker_thread.h"
#include "data/db.h"
#include "data/folders_repo.h"
#include "data/library_files.h"
#include "data/library_storage.h"
#include "data/notes_repo.h"
#include "data/search_index_service.h"
#include "sync/sync_state.h"

#include <QCoro/QCoroTimer>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStringList>

#include <chrono>
#include <memory>

namespace Folivra::Core {

namespace {
// A listing lets the window breathe after this many file times.
constexpr int kStatsPerSlice = 256;
} // namespace

LibraryListing::LibraryListing(Sources sources)
    : m_s(std::move(sources))
{ }

std::optional<Note> LibraryListing::note(const QString &id)
{
    return m_s.notes.byId(id);
}

QString LibraryListing::readBody(const Note &note)
{
    return m_s.library.readBody(note);
}

DecodedText LibraryListing::readAnyBody(const Note &note)
{
    return m_s.library.readAnyBody(note);
}

QCoro::Task<DecodedText> LibraryListing::readAnyBodyInBackground(Note note)
{
    // Filled by the thread (a caller that stops waiting waits for it to end). Only the file is
    // touched there, never the database.
    struct Outcome
    {
        DecodedText text;
        std::optional<QString> failure;
    };
    // Shared rather than kept on the frame because the worker thread writes it. An Error is
    // carried back as text and rethrown on the awaiting side, since the exception cannot cross
    // threads.
    auto outcome = std::make_shared<Outcome>();
    const QString path = note.filePath;
    WorkerThread reader([path, outcome] {
        try {
            const std::optional<QByteArray> bytes = LibraryFiles::readBytes(path);
            // When readBytes yields nothing, the text stays default-constructed and no error is
            // raised.
            if (bytes)
                outcome->text = decodeAny(*bytes);
        } catch (const Error &e) {
            outcome->failure = e.text();
        }
    });
    co_await reader.finished();
    if (outcome->failure)
        throw Error(*outcome->failure);
    co_return std::move(outcome->text);
}

QList<Folder> LibraryListing::allFolders()
{
    return m_s.folders.listAll();
}

QList<Note> LibraryListing::search(const QString &query)
{
    // The index order is kept; a metadata match is appended only if its id is not already among
    // the hits.
    QList<Note> result = m_s.notes.listByIds(m_s.searchIndex.search(query));
    QSet<QString> seen;
    for (const Note &n : result)
        seen.insert(n.id);
    // As many metadata matches as index hits at most: a common word would otherwise build a
    // note for most of the library.
    for (const Note &n : m_s.notes.listActive(query, SearchIndexService::kMaxResults)) {
        if (!seen.contains(n.id))
            result.append(n);
    }
    return result;
}

SyncStatusIndex LibraryListing::syncStatusIndex()
{
    SyncStatusIndex index;
    SyncState state(m_s.db);
    for (CloudStorage *cloud : m_s.clouds) {
        if (!cloud->isConnected())
            continue;
        // Each connected cloud adds its baselines; for a path held by more than one cloud, the
        // later cloud in the list overwrites the earlier one's time.
        const auto baselines = state.baselines(cloud->id());
        for (auto it = baselines.cbegin(); it != baselines.cend(); ++it)
            // A value that does not parse is in step with nothing: its time is 0.
            index.files.insert(it.key(), it.value() ? it.value()->localMs : 0);
        // Folder markers are united across all connected clouds.
        index.folders.unite(state.markerPaths(cloud->id()));
    }
    return index;
}

std::pair<qint64, qint64> LibraryListing::libraryStats()
{
    // libraryRoot() is dereferenced unchecked; a root that is not a directory yields {0, 0}.
    const QString root = *m_s.db.libraryRoot();
    if (!QFileInfo(root).isDir())
        return {0, 0};
    qint64 files = 0;
    qint64 bytes = 0;
    // Symlinks are neither followed nor counted; a negative size is clamped to 0.
    QDirIterator it(
        root, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++files;
        bytes += qMax<qint64>(0, it.fileInfo().size());
    }
    return {files, bytes};
}

// Example: "a\b\n.md" becomes "a/b/n.md"; a copy is taken because the parameter is const.
QString LibraryListing::syncKey(const QString &path)
{
    QString key = path;
    return key.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QCoro::Task<std::optional<NotesListing>> LibraryListing::list(
    std::optional<QString> folderId, QString query, std::function<bool()> superseded)
{
    NotesListing listing;
    if (!query.isEmpty()) {
        listing.notes = search(query);
    } else {
        listing.folders = m_s.folders.childrenOf(folderId);
        listing.notes = m_s.notes.listInFolder(folderId);
    }

    QStringList ids;
    for (const Note &note : std::as_const(listing.notes))
        ids.append(note.id);
    // The lookup runs over every listed note at once.
    try {
        listing.notesWithAttachments = m_s.notes.idsWithAttachments(ids);
    } catch (const Error &e) {
        // Only the paper clips are lost.
        Log::line(QStringLiteral("[listing] attachment marks left out: %1").arg(e.text()));
    }

    listing.cloudsOn = m_s.cloudsOn();
    if (!listing.cloudsOn)
        co_return listing;
    try {
        const SyncStatusIndex index = syncStatusIndex();
        listing.syncedFolderPaths = index.folders;
        const QDir root(m_s.library.libraryRoot());
        for (int i = 0; i < listing.notes.size(); ++i) {
            // i > 0 keeps the first slice from yielding at once. With 600 notes the loop yields
            // before notes 256 and 512, so a listing of 256 notes or fewer is never checked
            // against superseded.
            if (i > 0 && i % kStatsPerSlice == 0) {
                co_await QCoro::sleepFor(std::chrono::milliseconds(0));
                if (superseded())
                    co_return std::nullopt;
            }
            const Note &note = listing.notes[i];
            const auto recorded = index.files.constFind(syncKey(root.relativeFilePath(note.filePath)));
            // A file time of 0 means it could not be read: that cannot be in step either.
            const qint64 modified
                = recorded == index.files.cend() ? 0 : Paths::modifiedMs(note.filePath);
            if (modified == 0 || modified != *recorded)
                listing.notesNotSynced.insert(note.id);
        }
    } catch (const Error &e) {
        Log::line(QStringLiteral("[listing] cloud marks left out: %1").arg(e.text()));
        // Every cloud mark is dropped together, so rows show no marks rather than a partial set.
        listing.cloudsOn = false;
        listing.notesNotSynced.clear();
        listing.syncedFolderPaths.clear();
    }
    co_return listing;
}

} // namespace Folivra::Core
