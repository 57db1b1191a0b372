/*
 * Reads and writes rows of the folders table through the shared AppDb connection, which each
 * method opens on first use. Queries are built by select from a WHERE fragment and taken from the
 * connection's statement cache. Their rows become Folder values through collect, which takes every
 * row, or first, which takes one row.
 */
#include "data/folders_repo.h"

#include "data/db.h"
#include "data/repo_util.h"

namespace Folivra::Core {

using namespace RepoUtil;

namespace {
// The fragment is pasted into the SQL as it stands, so callers pass only fixed SQL; values go
// through "?" bindings.
QString select(const char *where)
{
    return QStringLiteral("SELECT %1 FROM folders WHERE %2")
        .arg(QLatin1String(kFolderColumns), QLatin1String(where));
}

QList<Folder> collect(Sqlite::Statement &st)
{
    QList<Folder> out;
    while (st.step())
        out.append(readFolder(st));
    return out;
}

std::optional<Folder> first(Sqlite::Statement &st)
{
    if (!st.step())
        return std::nullopt;
    Folder f = readFolder(st);
    // The statement stays in the cache after a single row is read, so it is reset rather than left
    // partway through its results for its next use.
    st.reset();
    return f;
}
} // namespace

FoldersRepo::FoldersRepo(AppDb &db)
    : m_db(db)
{
}

QList<Folder> FoldersRepo::listAll()
{
    // The constant 1 fills the WHERE slot so listAll can share select's shape.
    return collect(m_db.open().cached(select("1 ORDER BY path ASC")));
}

std::optional<Folder> FoldersRepo::byId(const QString &id)
{
    auto &st = m_db.open().cached(select("id = ?"));
    st.bind(1, id);
    return first(st);
}

std::optional<Folder> FoldersRepo::byPath(const QString &path)
{
    auto &st = m_db.open().cached(select("path = ?"));
    st.bind(1, path);
    return first(st);
}

QList<Folder> FoldersRepo::childrenOf(const std::optional<QString> &parentId)
{
    auto &db = m_db.open();
    // A top-level folder needs "IS NULL", because "parent_id = ?" never matches a NULL; that is
    // why there are two statements.
    if (!parentId) {
        return collect(db.cached(select(
            "parent_id IS NULL AND name NOT LIKE '.%' ORDER BY name COLLATE NOCASE ASC")));
    }
    auto &st = db.cached(
        select("parent_id = ? AND name NOT LIKE '.%' ORDER BY name COLLATE NOCASE ASC"));
    st.bind(1, *parentId);
    return collect(st);
}

QList<Folder> FoldersRepo::subtree(const QString &path)
{
    // Exact prefix comparison: LIKE would let "%"/"_" in names act as wildcards and fold case.
    const QString prefix = path + separator();
    auto &st = m_db.open().cached(
        select("path = ? OR substr(path, 1, ?) = ? ORDER BY path ASC"));
    st.bindAll(path, sqlLength(prefix), prefix);
    return collect(st);
}

void FoldersRepo::upsert(const Folder &f)
{
    auto &db = m_db.open();
    // The UPDATE is tried first; zero changed rows means no folder had this id, so one is
    // inserted. The INSERT binds in kFolderColumns order, so that list must run id, parent_id,
    // name, path, created_at, updated_at.
    const int changed = db.run(QStringLiteral("UPDATE folders SET parent_id = ?, name = ?, "
                                              "path = ?, created_at = ?, updated_at = ? "
                                              "WHERE id = ?"),
                               f.parentId, f.name, f.path, f.createdAt, f.updatedAt, f.id);
    if (changed == 0) {
        db.run(QStringLiteral("INSERT INTO folders (%1) VALUES (?,?,?,?,?,?)")
                   .arg(QLatin1String(kFolderColumns)),
               f.id, f.parentId, f.name, f.path, f.createdAt, f.updatedAt);
    }
}

void FoldersRepo::deleteById(const QString &id)
{
    // Under the schema's ON DELETE SET NULL, child folders and notes keep their rows with a null
    // parent or folder.
    m_db.open().run(QStringLiteral("DELETE FROM folders WHERE id = ?"), id);
}

} // namespace Folivra::Core
