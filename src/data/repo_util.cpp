/*
 * Maps result rows to the model structs by fixed column position, and builds placeholder lists for
 * IN clauses. The positions follow kNoteColumns and kFolderColumns, so a query must select those
 * columns in that order.
 */
#include "data/repo_util.h"

namespace Folivra::Core::RepoUtil {

Note readNote(const Sqlite::Statement &st)
{
    Note n;
    n.id = st.text(0);
    n.folderId = st.optText(1);
    n.title = st.text(2);
    n.firstLine = st.text(3);
    n.filePath = st.text(4);
    n.createdAt = st.int64(5);
    n.updatedAt = st.int64(6);
    n.openedAt = st.int64(7);
    // locked is stored as an integer, and any non-zero value reads as true.
    n.locked = st.int64(8) != 0;
    n.deletedAt = st.optInt64(9);
    return n;
}

Folder readFolder(const Sqlite::Statement &st)
{
    Folder f;
    f.id = st.text(0);
    f.parentId = st.optText(1);
    f.name = st.text(2);
    f.path = st.text(3);
    f.createdAt = st.int64(4);
    f.updatedAt = st.int64(5);
    return f;
}

Attachment readAttachment(const Sqlite::Statement &st)
{
    Attachment a;
    a.id = st.text(0);
    a.noteId = st.text(1);
    a.fileName = st.text(2);
    a.lastAccessedAt = st.int64(3);
    a.deletedAt = st.optInt64(4);
    return a;
}

QString placeholders(qsizetype count)
{
    QString out;
    // Each element needs at most "?" plus ",": count 3 gives "?,?,?", and a count of 0 gives the
    // empty string.
    out.reserve(count * 2);
    for (qsizetype i = 0; i < count; ++i) {
        if (i)
            out += QLatin1Char(',');
        out += QLatin1Char('?');
    }
    return out;
}

} // namespace Folivra::Core::RepoUtil
