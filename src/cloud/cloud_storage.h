#pragma once

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace Folivra::Core {

// One child of a listed cloud folder.
struct RemoteEntry
{
    QString path; // relative to the cloud root, "/"-separated
    bool isDir = false;
    std::optional<qint64> modifiedMs;

    bool operator==(const RemoteEntry &) const = default;
};

// A small file-system view of the one library folder in a cloud drive. Paths are relative to
// that folder, use "/", have no leading or trailing "/"; the empty path is the folder itself.
// Every operation that touches the cloud throws CloudAuthRequired when no token is held, and
// Error for any refused request.
class CloudStorage
{
public:
    virtual ~CloudStorage();

    // "google-drive" or "yandex-disk"; never changes.
    virtual QString id() const = 0;
    // True while an access token is held; makes no request.
    virtual bool isConnected() const = 0;

    // Creates the cloud root folder when missing and yields its name.
    virtual QCoro::Task<QString> ensureRootFolder() = 0;
    // Direct children in the cloud's order, all pages joined; trashed children are left out.
    virtual QCoro::Task<QList<RemoteEntry>> list(QString folderPath) = 0;
    // The whole content; a missing file is an error.
    virtual QCoro::Task<QByteArray> readFile(QString path) = 0;
    // Creates or replaces the file, creating missing parent folders first.
    virtual QCoro::Task<> writeFile(QString path, QByteArray bytes) = 0;
    // Moves the file or folder to the cloud's trash; a missing path is not an error.
    virtual QCoro::Task<> deleteFile(QString path) = 0;
    // Absent when the file does not exist or the time cannot be read.
    virtual QCoro::Task<std::optional<qint64>> lastModified(QString path) = 0;
    // Creates every missing folder along the path, outermost first.
    virtual QCoro::Task<> ensureDir(QString folderPath) = 0;
    // Forgets the token and cached lookups; never fails, makes no request.
    virtual void disconnect() = 0;
};

} // namespace Folivra::Core
