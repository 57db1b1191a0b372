#pragma once

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace Folivra::Core {

class AppDb;
class CloudStorage;
namespace Sqlite {
class Database;
}

// The exchange of a local SQLite file with its copy at the cloud root, shared by the history log
// and the search index: download the copy next to the local file, attach it as "remote", merge
// it in, then upload the local file. Nothing here throws; each step yields whether it worked.
namespace CloudDbCopy {

// Opens library root + ".history/" + fileName (creating the folder), at schema version 1: a
// new file gets `createSchema`. Throws Error.
std::shared_ptr<Sqlite::Database> openLocal(
    AppDb &appDb, const QString &fileName, const char *createSchema);

// The first connected cloud of the list, or nullptr.
CloudStorage *firstConnected(const QList<CloudStorage *> &clouds);

// Reads `fileName` from the cloud into db's path + ".remote", attaches it as "remote", runs
// `merge` (which may throw) and detaches it again; on success deletes the downloaded copy and
// yields true. A missing, unreadable or misshapen cloud copy yields false.
QCoro::Task<bool> merge(CloudStorage &cloud, Sqlite::Database &db, QString fileName,
    std::function<void(Sqlite::Database &)> merge);

// Checkpoints db, reads its file and writes it to the cloud as `fileName`; yields true once the
// cloud holds it.
QCoro::Task<bool> upload(CloudStorage &cloud, Sqlite::Database &db, QString fileName);

// "The local file has changes the cloud copy lacks". It counts changes, so an upload clears it
// only when nothing changed while the bytes were on their way.
class DirtyFlag
{
public:
    void set()
    {
        m_dirty = true;
        ++m_changes;
    }
    bool isSet() const { return m_dirty; }
    quint64 changes() const { return m_changes; }
    void clearIfUnchangedSince(quint64 changes)
    {
        if (m_changes == changes)
            m_dirty = false;
    }

private:
    bool m_dirty = false;
    quint64 m_changes = 0;
};

// The whole exchange: opens the file (`open` may throw), picks the first connected cloud,
// merges its copy in (setting `dirty` when that worked) and uploads the result (clearing it).
// Any failure only skips the steps it belongs to; nothing is thrown.
QCoro::Task<> sync(QList<CloudStorage *> clouds, std::function<Sqlite::Database &()> open,
    QString fileName, std::function<void(Sqlite::Database &)> mergeRows, DirtyFlag &dirty);

// The ATTACH statement for a path, with the path quoted as an SQL literal.
QString attachStatement(const QString &path);

} // namespace CloudDbCopy
} // namespace Folivra::Core
