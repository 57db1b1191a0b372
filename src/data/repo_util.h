#pragma once

#include "data/models.h"
#include "data/sqlite.h"

#include <QDir>
#include <QStringList>

namespace Folivra::Core::RepoUtil {

// The column list of the notes and folders tables, in table order.
inline constexpr const char *kNoteColumns =
    "id, folder_id, title, first_line, file_path, created_at, updated_at, opened_at, locked, "
    "deleted_at";
inline constexpr const char *kFolderColumns = "id, parent_id, name, path, created_at, updated_at";

Note readNote(const Sqlite::Statement &st);
Folder readFolder(const Sqlite::Statement &st);
Attachment readAttachment(const Sqlite::Statement &st);

// "?,?,?" with one placeholder per element.
QString placeholders(qsizetype count);

// Runs a query whose placeholders are bound to the given texts, mapping every row.
template<typename T, typename Map>
QList<T> queryTexts(Sqlite::Database &db, const QString &sql, const QStringList &args, Map map)
{
    Sqlite::Statement st = db.prepare(sql);
    for (int i = 0; i < args.size(); ++i)
        st.bind(i + 1, args[i]);
    QList<T> out;
    while (st.step())
        out.append(map(st));
    return out;
}

// Length in Unicode code points, which is what SQLite's length() and substr() count.
inline qint64 sqlLength(const QString &s)
{
    qint64 n = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (!(s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()))
            ++n;
    }
    return n;
}

inline QString separator()
{
    return QString(QDir::separator());
}

} // namespace Folivra::Core::RepoUtil
