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

struct NoteRow
{
    QString id;
    QString filePath;
    bool live = true;
    qint64 createdAt = 0;
    bool gone = false;
};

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
    auto &db = m_db.open();
    const QString root = libraryRoot();
    const QString inside = root + QDir::separator();
    const QString libraryName = QFileInfo(root).fileName();

    QList<NoteRow> rows;
    auto &st = db.cached(QStringLiteral("SELECT id, file_path, deleted_at IS NULL, created_at "
                                        "FROM notes"));
    while (st.step())
        rows.append({st.text(0), st.text(1), st.int64(2) != 0, st.int64(3)});

    // Rows that lie inside the root stay where they are; the others claim their new paths
    // live notes first, oldest first. Sorting just those here spares the database sorting the
    // whole table at every start.
    QSet<QString> taken;
    QList<NoteRow *> outside;
    for (NoteRow &row : rows) {
        if (row.filePath.startsWith(inside))
            taken.insert(row.filePath);
        else
            outside.append(&row);
    }
    std::stable_sort(outside.begin(), outside.end(), [](const NoteRow *a, const NoteRow *b) {
        return std::pair(!a->live, a->createdAt) < std::pair(!b->live, b->createdAt);
    });

    Sqlite::Transaction tx(db);
    for (NoteRow *row : outside) {
        const auto rest = partAfterLibraryName(row->filePath, libraryName);
        if (!rest)
            continue;
        const QString candidate = Files::join(root, *rest);
        if (taken.contains(candidate)) {
            m_notes.deleteRow(row->id);
            row->gone = true;
            continue;
        }
        db.run(QStringLiteral("UPDATE notes SET file_path = ? WHERE id = ?"), candidate, row->id);
        row->filePath = candidate;
        taken.insert(candidate);
    }
    // A row whose file is reached through a link (its folder became one) counts as gone: the
    // file lies outside the library.
    Files::FileLookup files;
    QHash<QString, bool> linkedDirs;
    for (const NoteRow &row : rows) {
        if (!row.live || row.gone)
            continue;
        const QString dir = Files::parentDir(row.filePath);
        auto linked = linkedDirs.find(dir);
        if (linked == linkedDirs.end())
            linked = linkedDirs.insert(dir, Files::passesLink(root, dir));
        if (*linked || !files.isFile(row.filePath))
            m_notes.deleteRow(row.id);
    }
    tx.commit();
}

struct LibraryStorage::RescanState
{
    QString root;
    // Folder id of every note row by file path (trashed rows included, as byFilePath sees them).
    QHash<QString, std::optional<QString>> noteFolders;
    // Folder row id by relative path.
    QHash<QString, QString> folderIds;
    QSet<QString> seenDirs;
    // Time and size of every live note file as the library last wrote or read it, by path;
    // absent values for a note recorded before the library kept them.
    struct Stamp
    {
        std::optional<qint64> modifiedAt;
        std::optional<qint64> size;
    };
    QHash<QString, Stamp> stamps;
};

QCoro::Task<> LibraryStorage::rescan()
{
    auto &db = m_db.open();
    RescanState state;
    state.root = libraryRoot();
    if (!QFileInfo(state.root).isDir())
        co_return;
    {
        auto &st = db.cached(QStringLiteral("SELECT file_path, folder_id FROM notes"));
        while (st.step())
            state.noteFolders.insert(st.text(0), st.optText(1));
    }
    {
        auto &st = db.cached(QStringLiteral(
            "SELECT n.file_path, f.modified_at, f.size FROM notes n "
            "LEFT JOIN note_files f ON f.note_id = n.id WHERE n.deleted_at IS NULL"));
        while (st.step())
            state.stamps.insert(st.text(0), {st.optInt64(1), st.optInt64(2)});
    }
    for (const Folder &f : m_folders.listAll())
        state.folderIds.insert(f.path, f.id);

    // Writes are batched in short transactions; none is held open across a yield, so whatever
    // runs meanwhile (a save from the editor) never lands in a transaction of ours.
    QElapsedTimer slice;
    slice.start();
    auto tx = std::make_unique<Sqlite::Transaction>(db);
    // Directories still to list, as (relative, absolute) paths; built by appending so a large
    // walk does not pay for path clean-up per entry. Entries go in name order: the rows of a
    // first registration then land in the path index nearly in order, which keeps each batch's
    // commit small.
    const QChar sep = QDir::separator();
    QList<std::pair<QString, QString>> pending {{QString(), state.root}};
    while (!pending.isEmpty()) {
        const auto [rel, dir] = pending.takeLast();
        QList<std::pair<QString, Files::EntryKind>> entries;
        Files::listDir(dir, [&](const QString &name, Files::EntryKind kind) {
            if (name.startsWith(QLatin1Char('.')))
                return;
            if (kind == Files::EntryKind::Dir
                || (kind == Files::EntryKind::File
                    && name.endsWith(QLatin1String(".md"), Qt::CaseInsensitive)))
                entries.append({name, kind});
        });
        std::sort(entries.begin(), entries.end());

        const qsizetype children = pending.size();
        for (const auto &[name, kind] : entries) {
            const QString childRel = rel.isEmpty() ? name : rel + sep + name;
            if (kind == Files::EntryKind::Dir) {
                registerDir(state, childRel);
                // Inserted in front of the siblings pushed before, so they are listed in order.
                pending.insert(children, {childRel, dir + sep + name});
            } else {
                registerFile(state, dir + sep + name, rel);
            }
            if (slice.elapsed() >= kSliceMs) {
                tx->commit();
                tx.reset();
                co_await QCoro::sleepFor(std::chrono::milliseconds(0));
                tx = std::make_unique<Sqlite::Transaction>(m_db.open());
                slice.restart();
            }
        }
    }
    tx->commit();
    tx.reset();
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

void LibraryStorage::registerFile(
    RescanState &state, const QString &absPath, const QString &relDirPath)
{
    std::optional<QString> folderId;
    if (!relDirPath.isEmpty()) {
        const auto f = state.folderIds.constFind(relDirPath);
        if (f != state.folderIds.cend())
            folderId = *f;
    }

    // The preloaded map can miss a note created while rescan yielded; the database decides.
    auto known = state.noteFolders.find(absPath);
    if (known == state.noteFolders.end()) {
        if (const auto note = m_notes.byFilePath(absPath)) {
            known = state.noteFolders.insert(absPath, note->folderId);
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
            state.noteFolders.insert(absPath, folderId);
            return;
        }
    }
    if (*known != folderId) {
        if (auto note = m_notes.byFilePath(absPath); note && note->folderId != folderId) {
            note->folderId = folderId;
            note->updatedAt = m_clock.nowMs();
            m_notes.upsert(*note);
        }
        *known = folderId;
    }
    refreshIfChanged(state, absPath);
}

// NOTE: the notes are plain files, and another editor may change one while the app is closed
// (or open). A time or size that differs from what the library last wrote or read means the
// title, tags and search text must be read again.
void LibraryStorage::refreshIfChanged(RescanState &state, const QString &absPath)
{
    const auto stamp = state.stamps.constFind(absPath);
    if (stamp == state.stamps.cend())
        return; // a trashed row, or one that came in while rescan yielded
    const QFileInfo info(absPath);
    const qint64 modifiedAt = info.lastModified().toMSecsSinceEpoch();
    if (stamp->modifiedAt == modifiedAt && stamp->size == info.size())
        return;
    if (!stamp->modifiedAt) {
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
