// Reconciling the database with what is on disk: repairPaths and rescan.

#include "data/library_storage.h"

#include "core/clock.h"
#include "core/error.h"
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
#include <memory>

namespace Folivra::Core {

namespace Files = LibraryFiles;

namespace {
// How long rescan works before it lets the event loop run.
constexpr qint64 kSliceMs = 40;

const char *const kRepairRows = "SELECT id, file_path, deleted_at IS NULL, created_at FROM notes";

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
// The file's text, or absent when it is gone or cannot be read. NOTE: a file in another
// encoding than UTF-8 is still a note: it is listed with the text read in the encoding it looks
// like, and the editor shows it read-only with an offer to convert it.
std::optional<QString> noteText(const QString &absPath)
{
    try {
        const std::optional<QByteArray> bytes = Files::readBytes(absPath);
        if (!bytes)
            return std::nullopt;
        return decodeAny(*bytes).text;
    } catch (const Error &) {
        return std::nullopt;
    }
}
} // namespace

void LibraryStorage::repairPaths()
{
    Files::DirListings listings;
    repairPaths(listings);
}

struct LibraryStorage::RepairRow
{
    QString id;
    QString filePath;
    bool live = true;
    qint64 createdAt = 0;
    bool gone = false;
};

void LibraryStorage::repairPaths(Files::DirListings &listings)
{
    QList<RepairRow> rows;
    auto &st = m_db.open().cached(QString::fromLatin1(kRepairRows));
    while (st.step())
        rows.append({st.text(0), st.text(1), st.int64(2) != 0, st.int64(3)});
    repairRows(rows, listings);
}

void LibraryStorage::repairRows(QList<RepairRow> &rows, Files::DirListings &listings)
{
    auto &db = m_db.open();
    const QString root = libraryRoot();
    const QChar sep = QDir::separator();
    const QString inside = root + sep;
    const QString libraryName = QFileInfo(root).fileName();

    QList<RepairRow *> outside;
    for (RepairRow &row : rows) {
        if (!row.filePath.startsWith(inside))
            outside.append(&row);
    }

    Sqlite::Transaction tx(db);
    if (!outside.isEmpty()) {
        // Rows that lie inside the root stay where they are; the others claim their new paths
        // live notes first, oldest first. Sorting just those here spares the database sorting
        // the whole table at every start.
        QSet<QString> taken;
        taken.reserve(rows.size());
        for (const RepairRow &row : rows) {
            if (row.filePath.startsWith(inside))
                taken.insert(row.filePath);
        }
        std::stable_sort(outside.begin(), outside.end(), [](const RepairRow *a, const RepairRow *b) {
            return std::pair(!a->live, a->createdAt) < std::pair(!b->live, b->createdAt);
        });
        for (RepairRow *row : outside) {
            const auto rest = partAfterLibraryName(row->filePath, libraryName);
            if (!rest)
                continue;
            const QString candidate = Files::join(root, *rest);
            if (taken.contains(candidate)) {
                m_notes.deleteRow(row->id);
                row->gone = true;
                continue;
            }
            db.run(QStringLiteral("UPDATE notes SET file_path = ? WHERE id = ?"), candidate,
                row->id);
            row->filePath = candidate;
            taken.insert(candidate);
        }
    }
    // A row whose file is reached through a link (its folder became one) counts as gone: the
    // file lies outside the library.
    QHash<QString, bool> linkedDirs;
    for (const RepairRow &row : rows) {
        if (!row.live || row.gone)
            continue;
        const qsizetype cut = row.filePath.lastIndexOf(sep);
        const QString dir = cut > 0 ? row.filePath.left(cut) : Files::parentDir(row.filePath);
        auto linked = linkedDirs.find(dir);
        if (linked == linkedDirs.end())
            linked = linkedDirs.insert(dir, Files::passesLink(root, dir));
        if (*linked || !listings.isFile(row.filePath))
            m_notes.deleteRow(row.id);
    }
    tx.commit();
}

// What the notes table knows of a note file: its folder and, for a live note, the time and
// size of the file as the library last wrote or read it (absent for a note recorded before the
// library kept them).
struct LibraryStorage::KnownNote
{
    std::optional<QString> folderId;
    bool hasStamp = false;
    std::optional<qint64> modifiedAt;
    std::optional<qint64> size;
};

struct LibraryStorage::RescanState
{
    QString root;
    // Every note row by file path (trashed rows included, as byFilePath sees them).
    QHash<QString, KnownNote> notes;
    // Folder row id by relative path.
    QHash<QString, QString> folderIds;
    QSet<QString> seenDirs;
};

QCoro::Task<> LibraryStorage::repairAndRescan()
{
    // One walk of the tree, in slices that let the event loop run: the repair checks its rows
    // against these listings, and the rescan goes through the same ones.
    auto listings = std::make_unique<Files::DirListings>();
    const QString root = libraryRoot();
    if (QFileInfo(root).isDir()) {
        const QChar sep = QDir::separator();
        QElapsedTimer slice;
        slice.start();
        QList<QString> dirs {root};
        while (!dirs.isEmpty()) {
            const QString dir = dirs.takeLast();
            for (const auto &entry : listings->entries(dir)) {
                if (entry.kind == Files::EntryKind::Dir && !entry.name.startsWith(QLatin1Char('.')))
                    dirs.append(dir + sep + entry.name);
            }
            if (slice.elapsed() >= kSliceMs) {
                co_await QCoro::sleepFor(std::chrono::milliseconds(0));
                slice.restart();
            }
        }
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }
    // The rows too are read in slices; a row that changes meanwhile is checked as read, and
    // a file that is not in the listings is looked for on disk.
    QList<RepairRow> rows;
    {
        Sqlite::Statement st = m_db.open().prepare(QString::fromLatin1(kRepairRows));
        QElapsedTimer slice;
        slice.start();
        while (st.step()) {
            rows.append({st.text(0), st.text(1), st.int64(2) != 0, st.int64(3)});
            if (slice.elapsed() >= kSliceMs) {
                co_await QCoro::sleepFor(std::chrono::milliseconds(0));
                slice.restart();
            }
        }
    }
    repairRows(rows, *listings);
    rows.clear();
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await rescanWith(std::move(listings));
}

QCoro::Task<> LibraryStorage::rescan()
{
    co_await rescanWith(std::make_unique<Files::DirListings>());
}

QCoro::Task<> LibraryStorage::rescanWith(std::unique_ptr<LibraryFiles::DirListings> listings)
{
    auto &db = m_db.open();
    RescanState state;
    state.root = libraryRoot();
    if (!QFileInfo(state.root).isDir())
        co_return;
    QElapsedTimer slice;
    slice.start();
    {
        // Read in slices: a large library's rows take longer than the window may stand still.
        // A row that changes meanwhile is seen as read; the database decides for a path it
        // lacks, and a stale time only reads the file again.
        Sqlite::Statement st = db.prepare(QStringLiteral(
            "SELECT n.file_path, n.folder_id, n.deleted_at IS NULL, f.modified_at, f.size "
            "FROM notes n LEFT JOIN note_files f ON f.note_id = n.id"));
        while (st.step()) {
            const bool live = st.int64(2) != 0;
            state.notes.insert(st.text(0),
                {st.optText(1), live, live ? st.optInt64(3) : std::nullopt,
                    live ? st.optInt64(4) : std::nullopt});
            if (slice.elapsed() >= kSliceMs) {
                co_await QCoro::sleepFor(std::chrono::milliseconds(0));
                slice.restart();
            }
        }
    }
    for (const Folder &f : m_folders.listAll())
        state.folderIds.insert(f.path, f.id);
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));

    // Writes are batched in short transactions; none is held open across a yield, so whatever
    // runs meanwhile (a save from the editor) never lands in a transaction of ours.
    slice.restart();
    auto tx = std::make_unique<Sqlite::Transaction>(db);
    // The search index's writes for new and changed notes go in batches alongside.
    auto indexTx = m_search.batch();
    // Directories still to list, as (relative, absolute) paths; built by appending so a large
    // walk does not pay for path clean-up per entry. Entries go in name order: the rows of a
    // first registration then land in the path index nearly in order, which keeps each batch's
    // commit small.
    const QChar sep = QDir::separator();
    QList<std::pair<QString, QString>> pending {{QString(), state.root}};
    while (!pending.isEmpty()) {
        const auto [rel, dir] = pending.takeLast();
        // The notes directly in this directory belong to its folder row.
        std::optional<QString> folderId;
        if (!rel.isEmpty()) {
            const auto f = state.folderIds.constFind(rel);
            if (f != state.folderIds.cend())
                folderId = *f;
        }
        const QList<Files::DirListings::Entry> entries = listings->take(dir);
        const qsizetype children = pending.size();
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
                registerFile(state, dir + sep + name, folderId, stamp);
            } else {
                continue;
            }
            if (slice.elapsed() >= kSliceMs) {
                tx->commit();
                tx.reset();
                indexTx->commit();
                indexTx.reset();
                co_await QCoro::sleepFor(std::chrono::milliseconds(0));
                tx = std::make_unique<Sqlite::Transaction>(m_db.open());
                indexTx = m_search.batch();
                slice.restart();
            }
        }
    }
    tx->commit();
    tx.reset();
    indexTx->commit();
    indexTx.reset();
    forgetMissingFolders(state);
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

void LibraryStorage::registerFile(RescanState &state, const QString &absPath,
    const std::optional<QString> &folderId, const std::optional<FileSystem::FileStamp> &listed)
{
    // The preloaded map can miss a note created while rescan yielded; the database decides.
    auto known = state.notes.find(absPath);
    if (known == state.notes.end()) {
        if (const auto note = m_notes.byFilePath(absPath)) {
            known = state.notes.insert(absPath, {note->folderId});
        } else {
            const std::optional<QString> text = noteText(absPath);
            if (!text)
                return;
            const QString first = firstLine(*text);
            const qint64 now = m_clock.nowMs();
            const Note fresh {uuidV4(), folderId, titleFor(first), first, absPath, now, now, now,
                false, std::nullopt};
            m_notes.upsert(fresh);
            m_tags.replaceForNote(fresh.id, TagsRepo::parseTags(*text));
            stampFile(fresh.id, absPath);
            // Searchable at once, not only after the next start's index check.
            indexNote(fresh, *text);
            state.notes.insert(absPath, {folderId});
            return;
        }
    }
    if (known->folderId != folderId) {
        if (auto note = m_notes.byFilePath(absPath); note && note->folderId != folderId) {
            note->folderId = folderId;
            note->updatedAt = m_clock.nowMs();
            m_notes.upsert(*note);
        }
        known->folderId = folderId;
    }
    refreshIfChanged(*known, absPath, listed);
}

// NOTE: the notes are plain files, and another editor may change one while the app is closed
// (or open). A time or size that differs from what the library last wrote or read means the
// title, tags and search text must be read again.
void LibraryStorage::refreshIfChanged(const KnownNote &known, const QString &absPath,
    const std::optional<FileSystem::FileStamp> &listed)
{
    if (!known.hasStamp)
        return; // a trashed row, or one that came in while rescan yielded
    const std::optional<FileSystem::FileStamp> now = listed ? listed : FileSystem::fileStamp(absPath);
    if (now && known.modifiedAt == now->modifiedMs && known.size == now->size)
        return;
    if (!known.modifiedAt) {
        // Recorded before the library kept times: take the file as the row describes it.
        if (const auto note = m_notes.byFilePath(absPath))
            stampFile(note->id, absPath);
        return;
    }
    refreshFromFile(absPath);
}

void LibraryStorage::refreshFromFile(const QString &absPath)
{
    const std::optional<Note> note = m_notes.byFilePath(absPath);
    if (!note || note->deletedAt)
        return;
    const std::optional<QString> text = noteText(absPath);
    if (!text)
        return;
    const QString first = firstLine(*text);
    const Note refreshed = note->copyWith(
        {.title = titleFor(first), .firstLine = first, .updatedAt = m_clock.nowMs()});
    Sqlite::Transaction tx(m_db.open());
    m_notes.upsert(refreshed);
    m_tags.replaceForNote(refreshed.id, TagsRepo::parseTags(*text));
    stampFile(refreshed.id, absPath);
    tx.commit();
    indexNote(refreshed, *text);
    if (m_onFileRefreshed)
        m_onFileRefreshed(refreshed);
}

void LibraryStorage::forgetMissingFolders(const RescanState &state)
{
    auto &db = m_db.open();
    const QList<Folder> all = m_folders.listAll();
    Sqlite::Transaction tx(db);
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        // A directory that has become a link is no folder of the library: its target lies
        // elsewhere, and deleting or moving "the folder" would reach into it.
        const QString dir = Files::join(state.root, it->path);
        if (Files::isHidden(it->path)
            || (!state.seenDirs.contains(it->path)
                && (!QFileInfo(dir).isDir() || Files::passesLink(state.root, dir))))
            m_folders.deleteById(it->id);
    }
    tx.commit();
}

} // namespace Folivra::Core
