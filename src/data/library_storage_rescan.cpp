// Reconciling the database with what is on disk: repairPaths and rescan.

#include "data/library_storage.h"

#include "core/clock.h"
#include "core/error.h"
#include "core/uuid.h"
#include "data/db.h"
#include "data/folders_repo.h"
#include "data/library_files.h"
#include "data/notes_repo.h"
#include "data/sqlite.h"
#include "data/tags_repo.h"

#include <QCoro/QCoroTimer>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <chrono>
#include <memory>

namespace Folivra::Core {

namespace Files = LibraryFiles;

namespace {
// How long rescan works before it lets the event loop run.
constexpr qint64 kSliceMs = 12;

struct NoteRow
{
    QString id;
    QString filePath;
    bool live = true;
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
} // namespace

void LibraryStorage::repairPaths()
{
    auto &db = m_db.open();
    const QString root = libraryRoot();
    const QString inside = root + QDir::separator();
    const QString libraryName = QFileInfo(root).fileName();

    QList<NoteRow> rows;
    auto &st = db.cached(QStringLiteral("SELECT id, file_path, deleted_at IS NULL FROM notes "
                                        "ORDER BY deleted_at IS NOT NULL, created_at ASC"));
    while (st.step())
        rows.append({st.text(0), st.text(1), st.int64(2) != 0});

    QSet<QString> taken;
    for (const NoteRow &row : rows) {
        if (row.filePath.startsWith(inside))
            taken.insert(row.filePath);
    }

    Sqlite::Transaction tx(db);
    for (NoteRow &row : rows) {
        if (row.filePath.startsWith(inside))
            continue;
        const auto rest = partAfterLibraryName(row.filePath, libraryName);
        if (!rest)
            continue;
        const QString candidate = Files::join(root, *rest);
        if (taken.contains(candidate)) {
            m_notes.deleteRow(row.id);
            row.gone = true;
            continue;
        }
        db.run(QStringLiteral("UPDATE notes SET file_path = ? WHERE id = ?"), candidate, row.id);
        row.filePath = candidate;
        taken.insert(candidate);
    }
    for (const NoteRow &row : rows) {
        if (row.live && !row.gone && !QFileInfo(row.filePath).isFile())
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
    for (const Folder &f : m_folders.listAll())
        state.folderIds.insert(f.path, f.id);

    // Writes are batched in short transactions; none is held open across a yield, so whatever
    // runs meanwhile (a save from the editor) never lands in a transaction of ours.
    QElapsedTimer slice;
    slice.start();
    auto tx = std::make_unique<Sqlite::Transaction>(db);
    QStringList pending{QString()};
    while (!pending.isEmpty()) {
        const QString rel = pending.takeLast();
        const QString dir = rel.isEmpty() ? state.root : Files::join(state.root, rel);
        QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            it.next();
            const QFileInfo fi = it.fileInfo();
            const QString name = fi.fileName();
            if (name.startsWith(QLatin1Char('.')) || fi.isSymLink())
                continue;
            const QString childRel = rel.isEmpty() ? name : rel + QDir::separator() + name;
            if (fi.isDir()) {
                registerDir(state, childRel);
                pending.append(childRel);
            } else if (fi.isFile() && name.endsWith(QLatin1String(".md"), Qt::CaseInsensitive)) {
                registerFile(state, Files::join(state.root, childRel), rel);
            }
        }
        if (slice.elapsed() >= kSliceMs) {
            tx->commit();
            tx.reset();
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            tx = std::make_unique<Sqlite::Transaction>(m_db.open());
            slice.restart();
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
    const Folder folder{uuidV4(), parentId, relPath.mid(cut + 1), relPath, now, now};
    m_folders.upsert(folder);
    state.folderIds.insert(relPath, folder.id);
}

void LibraryStorage::registerFile(RescanState &state, const QString &absPath,
                                  const QString &relDirPath)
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
            std::optional<QString> text;
            try {
                text = Files::readText(absPath);
            } catch (const Error &) {
                // NOTE: a file that is not UTF-8 text is no note we could show or save; leaving
                // it unregistered lets the rest of the library come in.
                return;
            }
            if (!text)
                return;
            const QString first = firstLine(*text);
            const qint64 now = m_clock.nowMs();
            const Note fresh{uuidV4(), folderId, titleFor(first), first, absPath,
                             now,      now,      now,             false, std::nullopt};
            m_notes.upsert(fresh);
            m_tags.replaceForNote(fresh.id, TagsRepo::parseTags(*text));
            state.noteFolders.insert(absPath, folderId);
            return;
        }
    }
    if (*known == folderId)
        return;
    if (auto note = m_notes.byFilePath(absPath); note && note->folderId != folderId) {
        note->folderId = folderId;
        note->updatedAt = m_clock.nowMs();
        m_notes.upsert(*note);
    }
    *known = folderId;
}

void LibraryStorage::forgetMissingFolders(const RescanState &state)
{
    auto &db = m_db.open();
    const QList<Folder> all = m_folders.listAll();
    Sqlite::Transaction tx(db);
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        if (Files::isHidden(it->path)
            || (!state.seenDirs.contains(it->path)
                && !QFileInfo(Files::join(state.root, it->path)).isDir()))
            m_folders.deleteById(it->id);
    }
    tx.commit();
}

} // namespace Folivra::Core
