#include "data/cloud_db_copy.h"

#include "cloud/cloud_storage.h"
#include "core/error.h"
#include "core/paths.h"
#include "data/db.h"
#include "data/sqlite.h"
#include "platform/file_system.h"

#include <QFile>

namespace Folivra::Core::CloudDbCopy {

namespace {
void writeFlushed(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Error(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw Error(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    // SQLite reads the file through its own handle, so the bytes must be on disk, not only in
    // our buffer.
    FileSystem::syncToDisk(file);
}

// True when every change is in the main file. The statement must be gone before the upload
// waits: a stepped statement keeps a read transaction open.
bool checkpoint(Sqlite::Database &db)
{
    Sqlite::Statement st = db.prepare(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    return st.step() && st.int64(0) == 0;
}

void removeWithSidecars(const QString &path)
{
    // A copy that was uploaded in write-ahead-log mode leaves "-wal" and "-shm" files once it
    // has been attached.
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}
} // namespace

std::shared_ptr<Sqlite::Database> openLocal(
    AppDb &appDb, const QString &fileName, const char *createSchema)
{
    constexpr int kSchemaVersion = 1;
    appDb.open();
    const QString dir = Paths::join(*appDb.libraryRoot(), QStringLiteral(".history"));
    auto db = Sqlite::Database::openShared(Paths::prepare(dir, fileName));
    // Write-ahead logging with normal synchronisation: a commit costs no flush to disk, which
    // matters because the editor logs and indexes on every save. The upload checkpoints first,
    // so the file it reads is complete.
    // A log that grew during a long run of commits is cut back to 4 MiB when it starts over.
    db->execScript(QStringLiteral("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; "
                                  "PRAGMA journal_size_limit = 4194304"));
    if (db->userVersion() < kSchemaVersion) {
        Sqlite::Transaction tx(*db);
        db->execScript(QString::fromUtf8(createSchema));
        db->setUserVersion(kSchemaVersion);
        tx.commit();
    }
    return db;
}

CloudStorage *firstConnected(const QList<CloudStorage *> &clouds)
{
    for (CloudStorage *cloud : clouds) {
        if (cloud && cloud->isConnected())
            return cloud;
    }
    return nullptr;
}

QString attachStatement(const QString &path)
{
    QString quoted = path;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QStringLiteral("ATTACH DATABASE '%1' AS remote").arg(quoted);
}

QCoro::Task<bool> merge(CloudStorage &cloud, Sqlite::Database &db, QString fileName,
    std::function<void(Sqlite::Database &)> mergeRows)
{
    try {
        const QByteArray bytes = co_await cloud.readFile(fileName);
        // From here to the detach nothing waits, so no other use of the connection sees the
        // remote copy attached.
        const QString remotePath = db.path() + QStringLiteral(".remote");
        writeFlushed(remotePath, bytes);
        db.execScript(attachStatement(remotePath));
        try {
            mergeRows(db);
        } catch (...) {
            db.execScript(QStringLiteral("DETACH DATABASE remote"));
            throw;
        }
        db.execScript(QStringLiteral("DETACH DATABASE remote"));
        removeWithSidecars(remotePath);
        co_return true;
    } catch (const std::exception &) {
        co_return false;
    }
}

QCoro::Task<bool> upload(CloudStorage &cloud, Sqlite::Database &db, QString fileName)
{
    try {
        // A checkpoint that could not copy everything back ("busy") would upload a file
        // without the latest changes.
        if (!checkpoint(db))
            co_return false;
        QFile file(db.path());
        if (!file.open(QIODevice::ReadOnly))
            co_return false;
        const QByteArray bytes = file.readAll();
        if (bytes.size() != file.size())
            co_return false;
        file.close();
        co_await cloud.writeFile(fileName, bytes);
        co_return true;
    } catch (const std::exception &) {
        co_return false;
    }
}

QCoro::Task<> sync(QList<CloudStorage *> clouds, std::function<Sqlite::Database &()> open,
    QString fileName, std::function<void(Sqlite::Database &)> mergeRows, DirtyFlag &dirty)
{
    Sqlite::Database *db = nullptr;
    try {
        db = &open();
    } catch (const std::exception &) {
        co_return;
    }
    CloudStorage *cloud = firstConnected(clouds);
    if (!cloud)
        co_return;
    if (co_await merge(*cloud, *db, fileName, std::move(mergeRows)))
        dirty.set();
    const quint64 uploadedChanges = dirty.changes();
    if (co_await upload(*cloud, *db, fileName))
        dirty.clearIfUnchangedSince(uploadedChanges);
}

} // namespace Folivra::Core::CloudDbCopy
