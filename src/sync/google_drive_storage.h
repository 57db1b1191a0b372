#pragma once

#include "cloud/cloud_storage.h"
#include "core/app_config.h"
#include "core/error.h"
#include "sync/google_auth.h"
#include "sync/http.h"

#include <QHash>
#include <QJsonObject>
#include <QList>

#include <functional>

class QNetworkAccessManager;

namespace Folivra::Core {

class Browser;
class Clock;

// The Google Drive back end over Drive API v3. Drive names items by opaque ids and lets names
// repeat within a folder, so paths are resolved folder by folder and the answers cached until
// disconnect. Requests go out as they come; there is no lock and no retry.
class GoogleDriveStorage final : public CloudStorage
{
public:
    // Called with every new token set (after sign-in and after each renewal) so it can be stored.
    using TokenCallback = std::function<void(const QString &accessToken,
        const std::optional<QString> &refreshToken, qint64 expiresAtMs)>;

    // All referenced objects outlive the storage.
    GoogleDriveStorage(
        QNetworkAccessManager &network, AppConfig config, Clock &clock, Browser &browser);

    QString id() const override { return QStringLiteral("google-drive"); }
    bool isConnected() const override { return m_accessToken.has_value(); }

    QCoro::Task<QString> ensureRootFolder() override;
    QCoro::Task<QList<RemoteEntry>> list(QString folderPath) override;
    QCoro::Task<QByteArray> readFile(QString path) override;
    QCoro::Task<> writeFile(QString path, QByteArray bytes) override;
    QCoro::Task<> deleteFile(QString path) override;
    QCoro::Task<std::optional<qint64>> lastModified(QString path) override;
    QCoro::Task<> ensureDir(QString folderPath) override;
    void disconnect() override;
    QCoro::Task<std::optional<RemoteEntry>> stat(QString path) override;
    // Every item below the library folder in one query of up to 1 000 items a page.
    QCoro::Task<std::optional<QList<RemoteEntry>>> listTree() override;
    // The library folder's Drive id.
    QString folderIdentity() const override { return m_rootId.value_or(QString()); }

    // Signs in through the browser, keeps the tokens and reports them to the callback. Raises
    // CloudAuthRequired when the sign-in yields nothing.
    QCoro::Task<> connect();
    // Restores stored tokens without any check or callback (expiry 0 when none was stored).
    void setTokens(
        const QString &accessToken, const std::optional<QString> &refreshToken, qint64 expiresAtMs);
    void setTokenCallback(TokenCallback callback) { m_onTokens = std::move(callback); }

    // How long the sign-in waits for the browser; tests shorten it.
    void setRedirectTimeout(std::chrono::milliseconds timeout) { m_redirectTimeout = timeout; }
    // How long a request may stay silent before it is given up; tests shorten it.
    void setTransferTimeout(std::chrono::milliseconds timeout) { m_transferTimeout = timeout; }

private:
    GoogleAuthContext authContext();
    void checkToken() const;
    QCoro::Task<QString> token();
    QCoro::Task<Http::Response> request(QString what, QByteArray verb, QString path,
        Http::Fields query, QByteArray body = {}, QString contentType = {});
    QCoro::Task<> ensureRoot();
    QCoro::Task<QString> createFolder(QString name, QString parentId);
    // With `live`, a cached id is first asked whether it is still there and not trashed (another
    // device may have deleted it); one that is not is looked up again by name.
    QCoro::Task<std::optional<QString>> resolve(
        QString path, bool createDirs = false, bool live = false);
    QCoro::Task<bool> isLive(QString id);
    // Gives every file that shares its name with an older one in the same folder a numbered
    // name of its own, in the cloud and in the list.
    QCoro::Task<> renameDuplicates(QList<QJsonObject> &siblings);
    // Makes the folders of one name among a folder's children one: the oldest keeps the name and
    // takes in the items of the others, which go to the trash empty. `children` maps a folder's
    // id to its items and is updated to match.
    QCoro::Task<> mergeDuplicateFolders(
        QHash<QString, QList<QJsonObject>> &children, QString parentId);
    // The child of that name in the folder, by a search (cached when found).
    QCoro::Task<std::optional<QString>> lookup(QString path, QString parentId);
    void forget(const QString &path);
    Error refused(const QString &what, const Http::Response &response) const;
    Error unreadable(const QString &what, const Http::Response &response) const;

    QNetworkAccessManager &m_network;
    AppConfig m_config;
    Clock &m_clock;
    Browser &m_browser;
    std::chrono::milliseconds m_redirectTimeout = std::chrono::seconds(300);
    std::chrono::milliseconds m_transferTimeout {Http::kTransferTimeoutMs};

    std::optional<QString> m_accessToken;
    std::optional<QString> m_refreshToken;
    qint64 m_expiresAtMs = 0;
    TokenCallback m_onTokens;

    QString m_rootName;
    std::optional<QString> m_rootId;
    QHash<QString, QString> m_ids; // cloud path → Drive id; "" is the root folder
};

} // namespace Folivra::Core
