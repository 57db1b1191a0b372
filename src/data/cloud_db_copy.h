#pragma once

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>

#include <functional>

namespace Folivra::Core {

class CloudStorage;
namespace Sqlite {
class Database;
}

// The exchange of a local SQLite file with its copy at the cloud root, shared by the history log
// and the search index: download the copy next to the local file, attach it as "remote", merge
// it in, then upload the local file. Nothing here throws; each step yields whether it worked.
namespace CloudDbCopy {

// Write-ahead logging with normal synchronisation: a commit costs no flush to disk, which
// matters because the editor logs and indexes on every save. The upload checkpoints first, so
// the file it reads is complete.
void configure(Sqlite::Database &db);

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

// The ATTACH statement for a path, with the path quoted as an SQL literal.
QString attachStatement(const QString &path);

} // namespace CloudDbCopy
} // namespace Folivra::Core
