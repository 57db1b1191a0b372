// Reconciling the database with what is on disk: repairPaths and rescan.

#include "data/library_storage.h"

#include "core/clock.h"
#include "core/error.h"
#include "core/log.h"
#include "core/uuid.h"
#include "data/db.h"
#include "data/folders_repo.h"
#include "data/library_files.h"
#include "data/notes_repo.h"
#include "data/search_index_service.h"
#include "data/sqlite.h"
#include "data/tags_repo.h"
#include "platform/file_system.h"

#include <QCoro/QCoroTimer>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <exception>
#include <limits>
#include <memory>

namespace Folivra::Core {

namespace Files = LibraryFiles;

namespace {
// How long the rescan's writes may stay uncommitted while it works on.
constexpr qint64 kBatchMs = 1000;
// Rows read per statement: each chunk is a statement of its own, so none stays open across a
// wait.
constexpr int kRowsPerRead = 2000;

// The part of a path after the last "{library folder name}/", or absent. Paths recorded on
// Windows use back-slashes, so those count as separators in a path that does not start at "/".
std::optional<QString> partAfterLibraryName(QString path, const QString &libraryName)
{
    if (!path.startsWith(QLatin1Char('/')))
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString marker = libraryName + QLatin1Char('/');
    const qsizetype at = path.lastIndexOf(marker);
    if (at < 0)
        return std::nullopt;
    return path.mid(at + marker.size());
}
struct ReadNote
{
    QString text;
    std::optional<FileSystem::FileStamp> stamp;
};
// The file's text and its time and size as it was opened, or absent when it is gone or cannot
// be read. NOTE: a file in another encoding than UTF-8 is still a note: it is listed with the
// text read in the encoding it looks like, and the editor shows it read-only with an offer to
// convert it.
std::optional<ReadNote> noteText(const QString &absPath)
{
    try {
        std::optional<Files::StampedBytes> read = Files::readBytesStamped(absPath);
        if (!read)
            return std::nullopt;
        return ReadNote {decodeAny(read->bytes).text, read->stamp};
    } catch (const Error &) {
        return std::nullopt;
    }
}

void deleteNoteRow(Sqlite::Database &db, qint64 rowid)
{
    db.run(QStringLiteral("DELETE FROM notes WHERE rowid = ?"), rowid);
}

// Whether the directory is reached through a link, asked once per directory.
class LinkedDirs
{
public:
    explicit LinkedDirs(QString root)
        : m_root(std::move(root))
    {
    }
    bool fileBehindLink(const QString &filePath)
    {
        const qsizetype cut = filePath.lastIndexOf(QDir::separator());
        const QString dir = cut > 0 ? filePath.left(cut) : Files::parentDir(filePath);
        auto linked = m_dirs.find(dir);
        if (linked == m_dirs.end())
            linked = m_dirs.insert(dir, Files::passesLink(m_root, dir));
        return *linked;
    }

private:
    QString m_root;
    QHash<QString, bool> m_dirs;
};
} // namespace

struct LibraryStorage::RepairRow
{
    qint64 rowid = 0;
    QString filePath;
    bool live = true;
    qint64 createdAt = 0;
    bool gone = false;
};

void LibraryStorage::repointOutside(
    QList<RepairRow> &rows, const std::function<bool(const QString &)> &taken)
{
    if (rows.isEmpty())
        return;
    auto &db = m_db.open();
    const QString root = libraryRoot();
    const QString libraryName = QFileInfo(root).fileName();
    // Rows inside the root stay where they are; the others claim their new paths live notes
    // first, oldest first. Sorting just those here spares the database sorting the whole table
    // at every start.
    std::stable_sort(rows.begin(), rows.end(), [](const RepairRow &a, const RepairRow &b) {
        return std::pair(!a.live, a.createdAt) < std::pair(!b.live, b.createdAt);
    });
    for (RepairRow &row : rows) {
        const auto rest = partAfterLibraryName(row.filePath, libraryName);
        if (!rest)
            continue;
        const QString candidate = Files::join(root, *rest);
        if (taken(candidate)) {
            deleteNoteRow(db, row.rowid);
            row.gone = true;
            continue;
        }
        db.run(QStringLiteral("UPDATE notes SET file_path = ? WHERE rowid = ?"), candidate,
            row.rowid);
        row.filePath = candidate;
    }
}

void LibraryStorage::repairPaths()
{
    auto &db = m_db.open();
    const QString root = libraryRoot();
    const QString inside = root + QDir::separator();
    QList<RepairRow> rows;
    QList<RepairRow> outside;
    QSet<QString> taken;
    {
        Sqlite::Statement st = db.prepare(
            QStringLiteral("SELECT rowid, file_path, deleted_at IS NULL, created_at FROM notes"));
        while (st.step()) {
            RepairRow row {st.int64(0), st.text(1), st.int64(2) != 0, st.int64(3)};
            if (row.filePath.startsWith(inside)) {
                taken.insert(row.filePath);
                rows.append(std::move(row));
            } else {
                outside.append(std::move(row));
            }
        }
    }
    Sqlite::Transaction tx(db);
    repointOutside(outside, [&](const QString &candidate) {
        if (taken.contains(candidate))
            return true;
        taken.insert(candidate);
        return false;
    });
    rows.append(outside);
    // A row whose file is reached through a link (its folder became one) counts as gone: the
    // file lies outside the library.
    Files::DirListings listings;
    LinkedDirs links(root);
    for (const RepairRow &row : rows) {
        if (row.live && !row.gone
            && (links.fileBehindLink(row.filePath) || !listings.isFile(row.filePath)))
            deleteNoteRow(db, row.rowid);
    }
    tx.commit();
}

// What the notes table knows of a note file: its folder and, for a live note, the time and
// size of the file as the library last wrote or read it (absent for a note recorded before the
// library kept them).
struct LibraryStorage::KnownNote
{
    qint64 rowid = 0;
    std::optional<QString> folderId;
    bool live = false;
    // False for a trashed row and for one that came in while the rescan waited: the file is
    // not compared with it.
    bool compare = false;
    std::optional<qint64> modifiedAt;
    std::optional<qint64> size;
    // Found by the walk.
    bool seen = false;
};

struct LibraryStorage::RescanState
{
    QString root;
    // Every note row by file path (trashed rows included, as byFilePath sees them).
    QHash<QString, KnownNote> notes;
    // Rows whose paths lay outside the root, for the repair, and what they knew.
    QList<RepairRow> outside;
    QHash<qint64, KnownNote> outsideKnown;
    // Folder row id by relative path.
    QHash<QString, QString> folderIds;
    QSet<QString> seenDirs;
    QElapsedTimer slice;
    QElapsedTimer batch;
    std::unique_ptr<TagsRepo::Linker> tags;
};

// Ends the rescan's transaction with the rescan: a rescan dropped while it waits (the program
// closing) keeps what it registered, each note whole, as it would have at its next commit.
class LibraryStorage::BatchScope
{
public:
    explicit BatchScope(LibraryStorage &storage)
        : m_storage(storage)
    {
    }
    ~BatchScope()
    {
        try {
            m_storage.commitRescanBatch();
        } catch (const Error &e) {
            Log::line(QStringLiteral("[rescan] cannot commit: %1").arg(e.text()));
            m_storage.m_rescanIndexBatch.reset();
            m_storage.m_rescanBatch.reset();
        }
    }
    BatchScope(const BatchScope &) = delete;
    BatchScope &operator=(const BatchScope &) = delete;

private:
    LibraryStorage &m_storage;
};

LibraryStorage::~LibraryStorage()
{
    try {
        commitRescanBatch();
    } catch (const Error &e) {
        Log::line(QStringLiteral("[rescan] cannot commit: %1").arg(e.text()));
    }
}

void LibraryStorage::commitRescanBatch()
{
    // The index is derived from the rows: it goes first, so a failure leaves notes the next
    // start's index check catches up with rather than index rows without notes.
    if (m_rescanIndexBatch) {
        const std::unique_ptr<Sqlite::Transaction> batch = std::move(m_rescanIndexBatch);
        batch->commit();
    }
    if (m_rescanBatch) {
        const std::unique_ptr<Sqlite::Transaction> batch = std::move(m_rescanBatch);
        batch->commit();
    }
}

QCoro::Task<> LibraryStorage::pause(RescanState &state)
{
    // The batches stay open across the wait until they are a second old; whatever writes
    // meanwhile through this class commits them first. (Another writer of the search index,
    // its start-up check, commits its own steps into ours then; they are written with ours.)
    if (state.batch.elapsed() >= kBatchMs)
        commitRescanBatch();
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!m_rescanBatch) {
        m_rescanBatch = std::make_unique<Sqlite::Transaction>(m_db.open());
        state.batch.restart();
    }
    state.slice.restart();
}

QCoro::Task<> LibraryStorage::repairAndRescan()
{
    co_await reconcileWithDisk(true);
}

QCoro::Task<> LibraryStorage::rescan()
{
    co_await reconcileWithDisk(false);
}

QCoro::Task<> LibraryStorage::reconcileWithDisk(bool repair)
{
    RescanState state;
    state.root = libraryRoot();
    if (!QFileInfo(state.root).isDir())
        co_return;
    auto &db = m_db.open();
    // Everything runs in slices that let the event loop run; a large library takes longer
    // than the window may stand still. Rows and files that change meanwhile are seen as they
    // were read; the database decides for a path the rows lack, and a stale time only reads
    // the file again.
    commitRescanBatch();
    BatchScope scope(*this);
    m_rescanBatch = std::make_unique<Sqlite::Transaction>(db);
    state.batch.start();
    state.slice.start();
    state.tags = std::make_unique<TagsRepo::Linker>(m_tags);
    try {
        co_await readKnownRows(state, repair);
        co_await walk(state);
        if (repair)
            co_await forgetGoneRows(state);
        co_await forgetMissingFolders(state);
        commitRescanBatch();
    } catch (...) {
        m_rescanIndexBatch.reset();
        m_rescanBatch.reset();
        throw;
    }
}

QCoro::Task<> LibraryStorage::readKnownRows(RescanState &state, bool repair)
{
    const QString inside = state.root + QDir::separator();
    qint64 after = std::numeric_limits<qint64>::min();
    for (bool more = true; more;) {
        more = false;
        {
            auto &st = m_db.open().cached(QStringLiteral(
                "SELECT n.rowid, n.file_path, n.folder_id, n.deleted_at IS NULL, n.created_at, "
                "f.modified_at, f.size FROM notes n LEFT JOIN note_files f ON f.note_id = n.id "
                "WHERE n.rowid > ? ORDER BY n.rowid LIMIT ?"));
            st.bindAll(after, kRowsPerRead);
            while (st.step()) {
                more = true;
                after = st.int64(0);
                QString path = st.text(1);
                const bool live = st.int64(3) != 0;
                KnownNote known {after, st.optText(2), live, live,
                    live ? st.optInt64(5) : std::nullopt, live ? st.optInt64(6) : std::nullopt};
                if (repair && !path.startsWith(inside)) {
                    state.outside.append({after, std::move(path), live, st.int64(4)});
                    state.outsideKnown.insert(after, std::move(known));
                    continue;
                }
                state.notes.insert(std::move(path), std::move(known));
            }
        }
        if (state.slice.elapsed() >= m_sliceMs)
            co_await pause(state);
    }
    if (repair) {
        QSet<QString> claimed;
        repointOutside(state.outside, [&](const QString &candidate) {
            if (state.notes.contains(candidate) || claimed.contains(candidate))
                return true;
            claimed.insert(candidate);
            return false;
        });
        // Those that found no place stay outside: gone, unless their files are still there.
        for (const RepairRow &row : state.outside) {
            if (!row.gone)
                state.notes.insert(row.filePath, state.outsideKnown.value(row.rowid));
        }
        state.outside.clear();
        state.outsideKnown.clear();
    }
    for (const Folder &f : m_folders.listAll())
        state.folderIds.insert(f.path, f.id);
    if (state.slice.elapsed() >= m_sliceMs)
        co_await pause(state);
}

QCoro::Task<> LibraryStorage::walk(RescanState &state)
{
    // Directories still to list, as (relative, absolute) paths; built by appending so a large
    // walk does not pay for path clean-up per entry. Entries go in name order: the rows of a
    // first registration then land in the path index nearly in order, which keeps each batch's
    // commit small.
    const QChar sep = QDir::separator();
    QList<std::pair<QString, QString>> pending {{QString(), state.root}};
    // Each file's path is built in this one buffer, so looking up a known file allocates
    // nothing.
    QString path;
    while (!pending.isEmpty()) {
        const auto [rel, dir] = pending.takeLast();
        // The notes directly in this directory belong to its folder row.
        std::optional<QString> folderId;
        if (!rel.isEmpty()) {
            const auto f = state.folderIds.constFind(rel);
            if (f != state.folderIds.cend())
                folderId = *f;
        }
        const QList<Files::DirEntry> entries = Files::listStamped(dir);
        const qsizetype children = pending.size();
        path = dir;
        path += sep;
        const qsizetype dirLength = path.size();
        for (const auto &[name, kind, stamp] : entries) {
            if (name.startsWith(QLatin1Char('.')))
                continue;
            if (kind == Files::EntryKind::Dir) {
                const QString childRel = rel.isEmpty() ? name : rel + sep + name;
                registerDir(state, childRel);
                // Inserted in front of the siblings pushed before, so they are listed in order.
                pending.insert(children, {childRel, dir + sep + name});
            } else if (kind == Files::EntryKind::File
                && name.endsWith(QLatin1String(".md"), Qt::CaseInsensitive)) {
                path.truncate(dirLength);
                path += name;
                const auto known = state.notes.find(path);
                if (known != state.notes.end()) {
                    known->seen = true;
                    checkKnown(*known, path, folderId, stamp);
                } else {
                    registerNew(state, path, folderId, stamp);
                }
            } else {
                continue;
            }
            if (state.slice.elapsed() >= m_sliceMs)
                co_await pause(state);
        }
    }
}

QCoro::Task<> LibraryStorage::forgetGoneRows(RescanState &state)
{
    // A live row the walk did not find is looked for on disk (a file system that ignores case,
    // a link to a file, a hidden folder); it goes when its file is gone or reached through a
    // link, since the file then lies outside the library.
    LinkedDirs links(state.root);
    QList<qint64> gone;
    for (auto it = state.notes.cbegin(); it != state.notes.cend(); ++it) {
        if (!it->live || it->seen)
            continue;
        if (links.fileBehindLink(it.key()) || !QFileInfo(it.key()).isFile())
            gone.append(it->rowid);
        if (state.slice.elapsed() >= m_sliceMs) {
            // The walk of the table waits too: nothing else sees this state.
            co_await pause(state);
        }
    }
    for (const qint64 rowid : gone) {
        deleteNoteRow(m_db.open(), rowid);
        if (state.slice.elapsed() >= m_sliceMs)
            co_await pause(state);
    }
}

void LibraryStorage::registerDir(RescanState &state, const QString &relPath)
{
    state.seenDirs.insert(relPath);
    if (state.folderIds.contains(relPath))
        return;
    const qsizetype cut = relPath.lastIndexOf(QDir::separator());
    std::optional<QString> parentId;
    if (cut >= 0) {
        const auto parent = state.folderIds.constFind(relPath.left(cut));
        if (parent != state.folderIds.cend())
            parentId = *parent;
    }
    const qint64 now = m_clock.nowMs();
    const Folder folder {uuidV4(), parentId, relPath.mid(cut + 1), relPath, now, now};
    m_folders.upsert(folder);
    state.folderIds.insert(relPath, folder.id);
}

void LibraryStorage::registerNew(RescanState &state, const QString &absPath,
    const std::optional<QString> &folderId, const std::optional<FileSystem::FileStamp> &listed)
{
    // The stamp is the opened file's: a file written after it was opened looks changed to the
    // next rescan, never the other way round.
    const std::optional<ReadNote> read = noteText(absPath);
    if (!read)
        return;
    const QString *text = &read->text;
    const QString first = firstLine(*text);
    const qint64 now = m_clock.nowMs();
    const Note fresh {uuidV4(), folderId, titleFor(first), first, absPath, now, now, now, false,
        std::nullopt};
    if (!m_notes.insertIfPathFree(fresh)) {
        // A note created while the rescan waited: the row is the one to keep.
        if (const auto note = m_notes.byFilePath(absPath)) {
            KnownNote &known = *state.notes.insert(absPath, {0, note->folderId});
            known.seen = true;
            checkKnown(known, absPath, folderId, listed);
        }
        return;
    }
    state.tags->link(fresh.id, TagsRepo::parseTags(*text));
    stampFile(fresh.id, read->stamp);
    // Searchable at once, not only after the next start's index check.
    if (!m_rescanIndexBatch)
        m_rescanIndexBatch = m_search.batch();
    indexNote(fresh, *text);
    KnownNote &known = *state.notes.insert(absPath, {0, folderId});
    known.seen = true;
}

// NOTE: the notes are plain files, and another editor may change one while the app is closed
// (or open). A time or size that differs from what the library last wrote or read means the
// title, tags and search text must be read again.
void LibraryStorage::checkKnown(KnownNote &known, const QString &absPath,
    const std::optional<QString> &folderId, const std::optional<FileSystem::FileStamp> &listed)
{
    if (known.folderId != folderId) {
        if (auto note = m_notes.byFilePath(absPath); note && note->folderId != folderId) {
            note->folderId = folderId;
            note->updatedAt = m_clock.nowMs();
            m_notes.upsert(*note);
        }
        known.folderId = folderId;
    }
    if (!known.compare)
        return; // a trashed row, or one that came in while rescan yielded
    const std::optional<FileSystem::FileStamp> now = listed ? listed : FileSystem::fileStamp(absPath);
    if (now && known.modifiedAt == now->modifiedMs && known.size == now->size)
        return;
    if (!known.modifiedAt) {
        // Recorded before the library kept times: take the file as the row describes it.
        if (const auto note = m_notes.byFilePath(absPath))
            stampFile(note->id, now);
        return;
    }
    refreshFromFile(absPath);
}

void LibraryStorage::refreshFromFile(const QString &absPath)
{
    const std::optional<Note> note = m_notes.byFilePath(absPath);
    if (!note || note->deletedAt)
        return;
    // Stamped as the file was opened, as registerNew does.
    const std::optional<ReadNote> read = noteText(absPath);
    if (!read)
        return;
    const QString *text = &read->text;
    const std::optional<FileSystem::FileStamp> &stamp = read->stamp;
    const QString first = firstLine(*text);
    const Note refreshed = note->copyWith(
        {.title = titleFor(first), .firstLine = first, .updatedAt = m_clock.nowMs()});
    Sqlite::Transaction tx(m_db.open());
    m_notes.upsert(refreshed);
    m_tags.replaceForNote(refreshed.id, TagsRepo::parseTags(*text));
    stampFile(refreshed.id, stamp);
    tx.commit();
    indexNote(refreshed, *text);
    if (m_onFileRefreshed)
        m_onFileRefreshed(refreshed);
}

QCoro::Task<> LibraryStorage::forgetMissingFolders(RescanState &state)
{
    const QList<Folder> all = m_folders.listAll();
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        // A directory that has become a link is no folder of the library: its target lies
        // elsewhere, and deleting or moving "the folder" would reach into it.
        const QString dir = Files::join(state.root, it->path);
        if (Files::isHidden(it->path)
            || (!state.seenDirs.contains(it->path)
                && (!QFileInfo(dir).isDir() || Files::passesLink(state.root, dir))))
            m_folders.deleteById(it->id);
        if (state.slice.elapsed() >= m_sliceMs)
            co_await pause(state);
    }
}

} // namespace Folivra::Core
