// Reconciling the database with what is on disk: repairPaths and rescan.

#include "data/library_storage.h"

#include "core/clock.h"
#include "core/error.h"
#include "core/log.h"
#include "core/uuid.h"
#include "core/worker_thread.h"
#include "data/byte_key_table.h"
#include "data/db.h"
#include "data/folders_repo.h"
#include "data/library_files.h"
#include "data/notes_repo.h"
#include "data/search_index_aside.h"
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
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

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

// Room in the connection's page cache for what one batch changes: with the usual 2 MB, a large
// registration writes pages out and reads them back before each commit. The usual size comes
// back at the end, which frees the pages.
class LargerPageCache
{
public:
    explicit LargerPageCache(Sqlite::Database &db)
        : m_db(db)
    {
        Sqlite::Statement st = db.prepare(QStringLiteral("PRAGMA cache_size"));
        if (st.step())
            m_usual = st.int64(0);
        db.execScript(QStringLiteral("PRAGMA cache_size = -32768"));
    }
    ~LargerPageCache()
    {
        try {
            m_db.execScript(QStringLiteral("PRAGMA cache_size = %1").arg(m_usual));
        } catch (const Error &e) {
            Log::line(QStringLiteral("[rescan] page cache: %1").arg(e.text()));
        }
    }
    LargerPageCache(const LargerPageCache &) = delete;
    LargerPageCache &operator=(const LargerPageCache &) = delete;

private:
    Sqlite::Database &m_db;
    qint64 m_usual = -2000;
};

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

// New files go to the reading thread in batches of about this many, or this many bytes.
constexpr size_t kFoundPerBatch = 256;
constexpr qint64 kFoundBytesPerBatch = 4 << 20;
// Batches read ahead of the one being registered: the registration need not wait for a reading
// thread that the system let another thread's work hold up.
constexpr size_t kBatchesReadAhead = 2;

bool endsWithMd(QByteArrayView name)
{
    if (name.size() < 3)
        return false;
    const char *end = name.data() + name.size();
    return end[-3] == '.' && (end[-2] | 0x20) == 'm' && (end[-1] | 0x20) == 'd';
}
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
    std::optional<FileSystem::FileStamp> stamp;
    // Found by the walk.
    bool seen = false;

    // Whether the file, in this folder and with this time and size, is what the row describes,
    // so there is nothing to do. A file whose stamp is not known is never taken as unchanged.
    bool current(const std::optional<QString> &folder,
        const std::optional<FileSystem::FileStamp> &fileStamp) const
    {
        return folderId == folder && (!compare || (fileStamp && stamp == fileStamp));
    }
};

// A file the walk found and the rows lack, and what the reading thread made of it: the text
// and the time and size it had when it was opened (absent when it is gone or cannot be read),
// its first line and tags, and the text as the search index keeps it.
struct LibraryStorage::NewNote
{
    QString path;
    std::optional<QString> folderId;
    // Its time and size as its directory was listed.
    std::optional<FileSystem::FileStamp> listed;
    std::optional<ReadNote> read;
    QString first;
    QStringList tags;
    QByteArray lowered;

    // Reads the file and prepares what registering it takes besides the database; any thread.
    void readFile()
    {
        read = noteText(path);
        if (!read)
            return;
        first = LibraryStorage::firstLine(read->text);
        tags = TagsRepo::parseTags(read->text);
        lowered = SearchIndexService::lowerCasedUtf8(read->text);
    }
};

struct LibraryStorage::RescanState
{
    QString root;
    // Every note row by the UTF-8 bytes of its file path (trashed rows included, as byFilePath
    // sees them). Paths are compared as the database and the file system give them, so a start
    // over an unchanged library makes no string per file.
    ByteKeyTable<KnownNote> notes;
    // Rows whose paths lay outside the root, for the repair, and what they knew.
    QList<RepairRow> outside;
    QHash<qint64, KnownNote> outsideKnown;
    // Folder row id by relative path.
    QHash<QString, QString> folderIds;
    // The library's directories, listed on a thread of their own while the rows are read.
    std::vector<Files::ListedDir> tree;
    // New files waiting to be read, and the batches threads read meanwhile, oldest first.
    std::vector<NewNote> found;
    qint64 foundBytes = 0;
    struct Reading
    {
        std::shared_ptr<std::vector<NewNote>> notes;
        std::unique_ptr<WorkerThread> reader;
    };
    std::deque<Reading> reading;
    QSet<QString> seenDirs;
    QElapsedTimer slice;
    QElapsedTimer batch;
    std::unique_ptr<TagsRepo::Linker> tags;
    // Once new notes are registered, their index rows are written on another thread for the
    // rest of the rescan: each slice's rows are handed over as it ends.
    std::unique_ptr<SearchIndexService::AsideWriter> index;
    std::vector<SearchIndexService::AsideWriter::Row> indexRows;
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
    if (m_rescanBatch) {
        const std::unique_ptr<Sqlite::Transaction> batch = std::move(m_rescanBatch);
        batch->commit();
    }
}

QCoro::Task<> LibraryStorage::pause(RescanState &state)
{
    // The index rows of the notes registered in the slice that ends here go to their writer,
    // which writes them while the registration goes on. The rows' batch stays open until it is a second old; whatever writes
    // meanwhile through this class commits it first.
    if (!state.indexRows.empty())
        co_await state.index->write(std::exchange(state.indexRows, {}));
    // The commit writes every page the batch touched: it gets a turn of its own rather than
    // lengthening the slice that ends here.
    const bool due = state.batch.elapsed() >= kBatchMs;
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (due) {
        commitRescanBatch();
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }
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
    const LargerPageCache cache(db);
    BatchScope scope(*this);
    m_rescanBatch = std::make_unique<Sqlite::Transaction>(db);
    state.batch.start();
    state.slice.start();
    state.tags = std::make_unique<TagsRepo::Linker>(m_tags);
    try {
        // Listing the tree is mostly waiting for the file system; it runs on a thread of its
        // own meanwhile, touching no database. A rescan dropped while it lists waits for the
        // thread to end.
        auto listed = std::make_shared<std::vector<Files::ListedDir>>();
        WorkerThread lister([root = state.root, listed] { *listed = Files::listTreeBytes(root); });
        co_await readKnownRows(state, repair);
        co_await lister.finished();
        state.tree = std::move(*listed);
        co_await walk(state);
        if (repair)
            co_await forgetGoneRows(state);
        co_await forgetMissingFolders(state);
        commitRescanBatch();
        // Rows are registered before their index rows are written: a rescan cut short leaves
        // notes the index check catches up with, never index rows of notes that are not there.
        if (state.index) {
            co_await state.index->write(std::exchange(state.indexRows, {}));
            co_await state.index->finish();
        }
    } catch (...) {
        m_rescanBatch.reset();
        throw;
    }
}

QCoro::Task<> LibraryStorage::readKnownRows(RescanState &state, bool repair)
{
    const QByteArray inside = (state.root + QDir::separator()).toUtf8();
    for (const Folder &f : m_folders.listAll())
        state.folderIds.insert(f.path, f.id);
    // A row's folder id, as the one string the folders list already holds.
    ByteKeyTable<QString> folderIdOf;
    for (const QString &id : std::as_const(state.folderIds))
        folderIdOf.insert(id.toUtf8(), id);
    const auto folderOf = [&](const Sqlite::Statement &st, int col) -> std::optional<QString> {
        if (st.isNull(col))
            return std::nullopt;
        const QByteArrayView bytes = st.utf8(col);
        const QString *id = folderIdOf.find(bytes);
        return id ? *id : QString::fromUtf8(bytes);
    };

    // Room for every row at once, so the tables never grow on the way.
    ByteKeyTable<FileSystem::FileStamp> stamps;
    {
        Sqlite::Statement st = m_db.open().prepare(QStringLiteral(
            "SELECT (SELECT max(rowid) FROM notes), (SELECT max(rowid) FROM note_files)"));
        if (st.step()) {
            constexpr qint64 kMostReserved = 1 << 20;
            state.notes.reserve(std::min(st.int64(0), kMostReserved));
            stamps.reserve(std::min(st.int64(1), kMostReserved));
        }
    }
    // The files' times and sizes by note id, read on their own: a look-up in the file table for
    // every note costs more than the two plain reads.
    qint64 after = std::numeric_limits<qint64>::min();
    for (bool more = true; more;) {
        more = false;
        {
            auto &st = m_db.open().cached(
                QStringLiteral("SELECT rowid, note_id, modified_at, size FROM note_files "
                               "WHERE rowid > ? ORDER BY rowid LIMIT ?"));
            st.bindAll(after, kRowsPerRead);
            while (st.step()) {
                more = true;
                after = st.int64(0);
                stamps.insert(st.utf8(1), {st.int64(2), st.int64(3)});
            }
        }
        if (state.slice.elapsed() >= m_sliceMs)
            co_await pause(state);
    }

    after = std::numeric_limits<qint64>::min();
    for (bool more = true; more;) {
        more = false;
        {
            auto &st = m_db.open().cached(QStringLiteral(
                "SELECT rowid, id, file_path, folder_id, deleted_at IS NULL, created_at "
                "FROM notes WHERE rowid > ? ORDER BY rowid LIMIT ?"));
            st.bindAll(after, kRowsPerRead);
            while (st.step()) {
                more = true;
                after = st.int64(0);
                const QByteArrayView path = st.utf8(2);
                const bool live = st.int64(4) != 0;
                KnownNote known {after, folderOf(st, 3), live, live};
                if (live) {
                    if (const FileSystem::FileStamp *stamp = stamps.find(st.utf8(1)))
                        known.stamp = *stamp;
                }
                if (repair && !path.startsWith(inside)) {
                    state.outside.append({after, QString::fromUtf8(path), live, st.int64(5)});
                    state.outsideKnown.insert(after, std::move(known));
                    continue;
                }
                state.notes.insert(path, std::move(known));
            }
        }
        if (state.slice.elapsed() >= m_sliceMs)
            co_await pause(state);
    }
    if (repair) {
        QSet<QString> claimed;
        repointOutside(state.outside, [&](const QString &candidate) {
            if (state.notes.contains(candidate.toUtf8()) || claimed.contains(candidate))
                return true;
            claimed.insert(candidate);
            return false;
        });
        // Those that found no place stay outside: gone, unless their files are still there.
        for (const RepairRow &row : state.outside) {
            if (!row.gone)
                state.notes.insert(row.filePath.toUtf8(), state.outsideKnown.value(row.rowid));
        }
        state.outside.clear();
        state.outsideKnown.clear();
    }
    if (state.slice.elapsed() >= m_sliceMs)
        co_await pause(state);
}

QCoro::Task<> LibraryStorage::walk(RescanState &state)
{
    // The tree comes listed (listTreeBytes says in which order). Entries go in name order: the
    // rows of a first registration then land in the path index nearly in order, which keeps
    // each batch's commit small. A known file whose folder, time and size are as recorded
    // costs a look-up and no string.
    const QChar sep = QDir::separator();
    const char sepByte = char(sep.unicode());
    // Each file's path is built in this one buffer, so looking up a known file allocates
    // nothing.
    QByteArray path;
    for (const Files::ListedDir &dir : state.tree) {
        // The notes directly in this directory belong to its folder row.
        std::optional<QString> folderId;
        if (!dir.rel.isEmpty()) {
            const auto f = state.folderIds.constFind(dir.rel);
            if (f != state.folderIds.cend())
                folderId = *f;
        }
        path = dir.abs;
        path.append(sepByte);
        const qsizetype dirLength = path.size();
        for (const Files::ByteListing::Entry &entry : dir.listing.entries) {
            const QByteArrayView name = dir.listing.name(entry);
            if (name.startsWith('.'))
                continue;
            if (entry.kind == Files::EntryKind::Dir) {
                const QString decoded = QString::fromUtf8(name);
                registerDir(state, dir.rel.isEmpty() ? decoded : dir.rel + sep + decoded);
            } else if (entry.kind == Files::EntryKind::File && endsWithMd(name)) {
                path.truncate(dirLength);
                path.append(name);
                KnownNote *const known = state.notes.find(path);
                if (!known) {
                    state.found.push_back({QString::fromUtf8(path), folderId, entry.stamp});
                    state.foundBytes += entry.stamp ? entry.stamp->size : 0;
                    if (state.found.size() >= kFoundPerBatch
                        || state.foundBytes >= kFoundBytesPerBatch)
                        co_await registerFound(state, false);
                } else {
                    known->seen = true;
                    if (!known->current(folderId, entry.stamp))
                        checkKnown(*known, QString::fromUtf8(path), folderId, entry.stamp);
                }
            } else {
                continue;
            }
            if (state.slice.elapsed() >= m_sliceMs)
                co_await pause(state);
        }
    }
    co_await registerFound(state, true);
}

QCoro::Task<> LibraryStorage::registerFound(RescanState &state, bool last)
{
    // The batch just gathered is read on a thread of its own while earlier ones are registered.
    if (!state.found.empty()) {
        auto batch = std::make_shared<std::vector<NewNote>>(std::move(state.found));
        state.found.clear();
        state.foundBytes = 0;
        // Files only: the thread touches no database.
        auto reader = std::make_unique<WorkerThread>([batch] {
            for (NewNote &found : *batch)
                found.readFile();
        });
        state.reading.push_back({std::move(batch), std::move(reader)});
    }
    while (!state.reading.empty() && (last || state.reading.size() > kBatchesReadAhead)) {
        RescanState::Reading oldest = std::move(state.reading.front());
        state.reading.pop_front();
        co_await oldest.reader->finished();
        oldest.reader.reset();
        for (NewNote &found : *oldest.notes) {
            registerNew(state, found);
            found = {}; // its text is not needed any more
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
    const auto &rows = state.notes.entries();
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto &[key, known] = rows[i];
        if (!known.live || known.seen)
            continue;
        const QString path = QString::fromUtf8(key);
        if (links.fileBehindLink(path) || !QFileInfo(path).isFile())
            gone.append(known.rowid);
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

void LibraryStorage::registerNew(RescanState &state, NewNote &found)
{
    // The stamp is the opened file's: a file written after it was opened looks changed to the
    // next rescan, never the other way round. The file was read ahead on another thread; one
    // written or removed since is read again now, so what is registered is what is on disk.
    const std::optional<FileSystem::FileStamp> onDisk = FileSystem::fileStamp(found.path);
    const std::optional<FileSystem::FileStamp> read = found.read ? found.read->stamp : std::nullopt;
    if (!onDisk || read != onDisk)
        found.readFile();
    if (!found.read)
        return;
    const QString &absPath = found.path;
    const QString &first = found.first;
    const qint64 now = m_clock.nowMs();
    const Note fresh {uuidV4(), found.folderId, titleFor(first), first, absPath, now, now, now,
        false, std::nullopt};
    if (!m_notes.insertIfPathFree(fresh)) {
        // A note created while the rescan waited: the row is the one to keep.
        if (const auto note = m_notes.byFilePath(absPath)) {
            KnownNote &known = state.notes.insert(absPath.toUtf8(), {0, note->folderId});
            known.seen = true;
            checkKnown(known, absPath, found.folderId, found.listed);
        }
        return;
    }
    state.tags->link(fresh.id, found.tags);
    stampFile(fresh.id, found.read->stamp);
    // Searchable by the end of the rescan, not only after the index check that follows it.
    if (!state.index)
        state.index = m_search.writerAside();
    state.indexRows.push_back(
        {fresh.id, fresh.title, fresh.updatedAt, std::move(found.lowered)});
    KnownNote &known = state.notes.insert(absPath.toUtf8(), {0, found.folderId});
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
    if (now && known.stamp == now)
        return;
    if (!known.stamp) {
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
