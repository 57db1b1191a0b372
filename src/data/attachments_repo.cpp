/*
 * Reads and writes rows of the attachments table through the database's open connection. Queries
 * share one column list and one loop that turns each stepped row into an Attachment; reads go
 * through cached statements, while writes run one-off statements. New ids are random version 4
 * UUIDs.
 */
#include "data/attachments_repo.h"

#include "core/uuid.h"
#include "data/db.h"
#include "data/repo_util.h"

namespace Folivra::Core {

using namespace RepoUtil;

namespace {
// Every query selects the same five columns in this order; the condition is spliced in as raw
// text, so only fixed clauses with ? placeholders are passed here.
QString select(const char *where)
{
    return QStringLiteral("SELECT id, note_id, file_name, last_accessed_at, deleted_at "
                          "FROM attachments WHERE %1")
        .arg(QLatin1String(where));
}

QList<Attachment> collect(Sqlite::Statement &st)
{
    QList<Attachment> out;
    // Steps until no row is left; no match gives an empty list.
    while (st.step())
        out.append(readAttachment(st));
    return out;
}
} // namespace

AttachmentsRepo::AttachmentsRepo(AppDb &db)
    : m_db(db)
{
}

Attachment AttachmentsRepo::create(const QString &fileName, const QString &noteId,
                                   qint64 accessedAt)
{
    // A new row starts live, with no deletion time, and the returned value mirrors exactly what
    // was inserted.
    Attachment a{uuidV4(), noteId, fileName, accessedAt, std::nullopt};
    m_db.open().run(QStringLiteral("INSERT INTO attachments (id, note_id, file_name, "
                                   "last_accessed_at, deleted_at) VALUES (?, ?, ?, ?, NULL)"),
                    a.id, a.noteId, a.fileName, a.lastAccessedAt);
    return a;
}

QList<Attachment> AttachmentsRepo::forNote(const QString &noteId)
{
    auto &st = m_db.open().cached(select("note_id = ?"));
    st.bind(1, noteId);
    return collect(st);
}

QList<Attachment> AttachmentsRepo::byFileName(const QString &fileName)
{
    auto &st = m_db.open().cached(select("file_name = ?"));
    st.bind(1, fileName);
    return collect(st);
}

QList<Attachment> AttachmentsRepo::olderThan(qint64 timeMs)
{
    // Rows already marked deleted are left out, and the comparison is strict: a row accessed
    // exactly at timeMs is not returned.
    auto &st = m_db.open().cached(select("deleted_at IS NULL AND last_accessed_at < ?"));
    st.bind(1, timeMs);
    return collect(st);
}

void AttachmentsRepo::touch(const QString &id, qint64 timeMs)
{
    // An id that matches no row changes nothing.
    m_db.open().run(QStringLiteral("UPDATE attachments SET last_accessed_at = ? WHERE id = ?"),
                    timeMs, id);
}

void AttachmentsRepo::rename(const QString &id, const QString &fileName)
{
    m_db.open().run(QStringLiteral("UPDATE attachments SET file_name = ? WHERE id = ?"), fileName,
                    id);
}

} // namespace Folivra::Core
