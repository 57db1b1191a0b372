#pragma once

#include "data/models.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace Folivra::Core {

class AppDb;

// Typed access to the notes table. Touches no files.
class NotesRepo
{
public:
    explicit NotesRepo(AppDb &db);

    void upsert(const Note &note);
    // Adds the row unless a row has its id or file path already; yields whether it was added.
    bool insertIfPathFree(const Note &note);
    std::optional<Note> byId(const QString &id);
    std::optional<Note> byFilePath(const QString &path);
    // Live notes, most recently opened first; a non-empty query matches title, first line or
    // tag name with SQLite's LIKE (the user's "%" and "_" are wildcards). Notes opened at the
    // same time come by id, last first. A negative limit lists them all.
    QList<Note> listActive(const QString &query = {}, int limit = -1);
    // Live notes in the order of the given ids; ids without a live row are skipped.
    QList<Note> listByIds(const QStringList &ids);
    // Every live note's id and time of last change: for checks that need no more of the row.
    QList<std::pair<QString, qint64>> liveUpdateTimes();
    QList<Note> listInFolder(const std::optional<QString> &folderId);
    QList<Note> listInFolderIds(const QStringList &folderIds);
    QList<Note> listTrashed();
    QSet<QString> idsWithAttachments(const QStringList &noteIds);
    // Every note path below oldDir (both absolute) gets newDir in front of its remainder.
    void rebasePaths(const QString &oldDir, const QString &newDir);
    void deleteRow(const QString &id);

private:
    AppDb &m_db;
};

} // namespace Folivra::Core
