/*
 * Reads and writes the notes table through the application database. Each query is built on the
 * shared note column list, so readNote can map every row by position. Lookups and listings with
 * fixed SQL use cached statements that are rebound on each call; queries whose placeholder count
 * depends on the input are prepared per call through queryTexts. Live listings test deleted_at IS
 * NULL, and listTrashed takes the opposite set.
 */
#include "data/notes_repo.h"

#include "data/db.h"
#include "data/repo_util.h"

#include <QHash>

namespace Folivra::Core {

using namespace RepoUtil;

namespace {
QString select(const char *where)
{
    // The column list comes first so readNote's fixed indices match; where is pasted in as raw SQL
    // text.
    return QStringLiteral("SELECT %1 FROM notes WHERE %2")
        .arg(QLatin1String(kNoteColumns), QLatin1String(where));
}

QList<Note> collect(Sqlite::Statement &st)
{
    QList<Note> out;
    while (st.step())
        out.append(readNote(st));
    return out;
}
} // namespace

NotesRepo::NotesRepo(AppDb &db)
    : m_db(db)
{
}

void NotesRepo::upsert(const Note &n)
{
    auto &db = m_db.open();
    const int changed = db.run(
        QStringLiteral("UPDATE notes SET folder_id = ?, title = ?, first_line = ?, file_path = ?, "
                       "created_at = ?, updated_at = ?, opened_at = ?, locked = ?, deleted_at = ? "
                       "WHERE id = ?"),
        n.folderId, n.title, n.firstLine, n.filePath, n.createdAt, n.updatedAt, n.openedAt,
        n.locked, n.deletedAt, n.id);
    // The UPDATE by id comes first, and only when it changed no row is the note inserted with
    // every column.
    if (changed == 0) {
        db.run(QStringLiteral("INSERT INTO notes (%1) VALUES (?,?,?,?,?,?,?,?,?,?)")
                   .arg(QLatin1String(kNoteColumns)),
               n.id, n.folderId, n.title, n.firstLine, n.filePath, n.createdAt, n.updatedAt,
               n.openedAt, n.locked, n.deletedAt);
    }
}

bool NotesRepo::insertIfPathFree(const Note &n)
{
    auto &db = m_db.open();
    // ON CONFLICT DO NOTHING turns a clash on a unique constraint into zero changed rows, so the
    // result is false rather than an error.
    return db.run(QStringLiteral("INSERT INTO notes (%1) VALUES (?,?,?,?,?,?,?,?,?,?) "
                                 "ON CONFLICT DO NOTHING")
                      .arg(QLatin1String(kNoteColumns)),
               n.id, n.folderId, n.title, n.firstLine, n.filePath, n.createdAt, n.updatedAt,
               n.openedAt, n.locked, n.deletedAt)
        > 0;
}

std::optional<Note> NotesRepo::byId(const QString &id)
{
    auto &st = m_db.open().cached(select("id = ?"));
    st.bind(1, id);
    if (!st.step())
        return std::nullopt;
    Note n = readNote(st);
    // After a found row the statement is reset explicitly, since it would otherwise stay on that
    // row for its next use.
    st.reset();
    return n;
}

std::optional<Note> NotesRepo::byFilePath(const QString &path)
{
    auto &st = m_db.open().cached(select("file_path = ? LIMIT 1"));
    st.bind(1, path);
    if (!st.step())
        return std::nullopt;
    Note n = readNote(st);
    st.reset();
    return n;
}

QList<Note> NotesRepo::listActive(const QString &query, int limit)
{
    auto &db = m_db.open();
    if (query.isEmpty()) {
        auto &st = db.cached(select("deleted_at IS NULL ORDER BY opened_at DESC, id DESC LIMIT ?"));
        // SQLite treats a negative LIMIT as no limit, so the default of -1 lists every live note.
        st.bind(1, limit);
        return collect(st);
    }
    // The live notes' index by opening time holds the title and first line: the test runs on
    // the index alone, newest first, and stops at the limit; only the rows found are read. A
    // title is its first line unless that is empty, and a first line equal to the title that
    // did not match need not be matched again: comparing them costs less than a LIKE.
    auto &st = db.cached(QStringLiteral(
        "SELECT %1 FROM notes INDEXED BY idx_notes_live_opened WHERE deleted_at IS NULL "
        "AND (title LIKE ?1 OR (first_line <> title AND first_line LIKE ?2) "
        "OR id IN (SELECT note_id FROM note_tags "
        "WHERE tag_id IN (SELECT id FROM tags WHERE name LIKE ?3))) "
        "ORDER BY opened_at DESC, id DESC LIMIT ?4")
            .arg(QLatin1String(kNoteColumns)));
    // A leading "#" is dropped only for the tag test: "#work" matches tag names containing "work",
    // lowered, while the title and first line are searched for "#work" itself.
    const QString tag = query.startsWith(QLatin1Char('#')) ? query.mid(1) : query;
    // The query is wrapped in "%" on both sides for a substring match, and the user's own "%" and
    // "_" stay wildcards.
    const QString like = QStringLiteral("%%1%").arg(query);
    st.bindAll(like, like, QStringLiteral("%%1%").arg(tag.toLower()), limit);
    return collect(st);
}

QList<std::pair<QString, qint64>> NotesRepo::liveUpdateTimes()
{
    Sqlite::Statement st = m_db.open().prepare(
        QStringLiteral("SELECT id, updated_at FROM notes WHERE deleted_at IS NULL"));
    QList<std::pair<QString, qint64>> out;
    while (st.step())
        out.append({st.text(0), st.int64(1)});
    return out;
}

QList<Note> NotesRepo::listByIds(const QStringList &ids)
{
    if (ids.isEmpty())
        return {};
    // "+deleted_at": the ids pick the rows; the index of trash times would walk every live note.
    const QString sql = select("+deleted_at IS NULL AND id IN (") + placeholders(ids.size())
        + QLatin1Char(')');
    QHash<QString, Note> byId;
    for (Note &n : queryTexts<Note>(m_db.open(), sql, ids, readNote))
        byId.insert(n.id, std::move(n));
    // SQLite returns rows in its own order; rebuilding the list from ids restores the caller's
    // order, and a repeated id yields its note twice.
    QList<Note> out;
    for (const QString &id : ids) {
        auto it = byId.constFind(id);
        if (it != byId.cend())
            out.append(*it);
    }
    return out;
}

QList<Note> NotesRepo::listInFolder(const std::optional<QString> &folderId)
{
    auto &db = m_db.open();
    // A missing folderId selects the notes at the library root through IS NULL, since folder_id =
    // NULL matches no row in SQL.
    if (!folderId) {
        auto &st = db.cached(
            select("deleted_at IS NULL AND folder_id IS NULL ORDER BY opened_at DESC"));
        return collect(st);
    }
    auto &st = db.cached(select("deleted_at IS NULL AND folder_id = ? ORDER BY opened_at DESC"));
    st.bind(1, *folderId);
    return collect(st);
}

QList<Note> NotesRepo::listInFolderIds(const QStringList &folderIds)
{
    if (folderIds.isEmpty())
        return {};
    // Unlike listInFolder, this query sets no ORDER BY, so the rows come in whatever order SQLite
    // yields them.
    const QString sql = select("deleted_at IS NULL AND folder_id IN (")
        + placeholders(folderIds.size()) + QLatin1Char(')');
    return queryTexts<Note>(m_db.open(), sql, folderIds, readNote);
}

QList<Note> NotesRepo::listTrashed()
{
    auto &st = m_db.open().cached(select("deleted_at IS NOT NULL ORDER BY deleted_at DESC"));
    return collect(st);
}

QSet<QString> NotesRepo::idsWithAttachments(const QStringList &noteIds)
{
    if (noteIds.isEmpty())
        return {};
    // DISTINCT keeps one row per note however many live attachments it has.
    const QString sql = QStringLiteral("SELECT DISTINCT note_id FROM attachments WHERE deleted_at "
                                       "IS NULL AND note_id IN (%1)")
                            .arg(placeholders(noteIds.size()));
    const auto ids = queryTexts<QString>(m_db.open(), sql, noteIds,
                                         [](const Sqlite::Statement &st) { return st.text(0); });
    return QSet<QString>(ids.begin(), ids.end());
}

void NotesRepo::rebasePaths(const QString &oldDir, const QString &newDir)
{
    // The prefix is compared exactly: LIKE would treat "%" and "_" in folder names as
    // wildcards and ignore ASCII case, re-pointing notes of unrelated folders.
    const QString prefix = oldDir + separator();
    // With "/" as separator, oldDir "/a/b" and a note at "/a/b/c.md", the prefix "/a/b/" matches
    // its first 5 code points and substr from 5 keeps "/c.md", giving newDir + "/c.md";
    // "/a/bc/x.md" fails the prefix test.
    m_db.open().run(QStringLiteral("UPDATE notes SET file_path = ? || substr(file_path, ?) "
                                   "WHERE substr(file_path, 1, ?) = ?"),
                    newDir, sqlLength(oldDir) + 1, sqlLength(prefix), prefix);
}

void NotesRepo::deleteRow(const QString &id)
{
    m_db.open().run(QStringLiteral("DELETE FROM notes WHERE id = ?"), id);
}

} // namespace Folivra::Core
