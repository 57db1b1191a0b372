#pragma once

#include "fakes/emulated_service.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace Folivra::Core {
struct AppConfig;
class Clock;
} // namespace Folivra::Core

namespace Folivra::Test {

// One file or folder of the emulated Disk.
struct DiskResource
{
    bool isDir = false;
    QByteArray content;
    qint64 createdMs = 0;
    qint64 modifiedMs = 0;
    std::optional<QString> modifiedText; // overrides the timestamp the API shows, when set
    QString resourceId;
};

// The Yandex Disk REST API v1 on a loopback port: resources by path, listings paged by
// offset/limit with folders first, folder creation that is not recursive, two-step uploads and
// downloads through one-time links on another path, deletion into the Trash (asynchronous for a
// folder with content), partial responses by `fields`, and errors in Yandex's own shape. Tests
// can make it fail requests and look at what it received.
//
// Paths given to the test-facing calls are "/"-separated below the Disk root, without "disk:/".
class YandexEmulator final : public EmulatedService
{
public:
    static const QString kClientId;

    explicit YandexEmulator(Core::Clock *clock = nullptr);
    ~YandexEmulator();

    // Points the Yandex addresses of the configuration at this emulator, with its OAuth client.
    void configure(Core::AppConfig &config) const;

    // A token the API accepts (the one the user would paste after Yandex's authorization page).
    QString token() const { return m_token; }
    void revokeToken() { m_token = QStringLiteral("revoked"); }

    void putFile(const QString &path, const QByteArray &content);
    void makeDir(const QString &path);
    void setModifiedText(const QString &path, const QString &text);
    // Moves the file or folder (with everything in it) to the Trash, as the web page does.
    void remove(const QString &path);
    std::optional<DiskResource> resource(const QString &path) const;
    std::optional<QByteArray> content(const QString &path) const;
    // Every path on the Disk, sorted; the Trash is separate.
    QStringList paths() const { return m_items.keys(); }
    // The original paths of what was moved to the Trash, in order.
    const QStringList &trashed() const { return m_trash; }
    // The content of every file moved to the Trash, in order.
    const QList<QByteArray> &trashedContents() const { return m_trashedContents; }
    // Listing pages never hold more than this, whatever the client asks for.
    void setMaxPageSize(int size) { m_maxPageSize = size; }

private:
    HttpReply handle(const HttpRequest &request);
    HttpReply getResource(const HttpRequest &request, const QString &path);
    HttpReply createFolder(const QString &path);
    HttpReply uploadLink(const HttpRequest &request, const QString &path);
    HttpReply downloadLink(const QString &path);
    HttpReply remove(const HttpRequest &request, const QString &path);
    HttpReply operation(const QString &id);
    HttpReply upload(const HttpRequest &request, const QString &linkId);
    HttpReply download(const QString &linkId);

    QJsonObject resourceJson(const QString &path, const DiskResource &item) const;
    QStringList childrenOf(const QString &path) const;
    QString newId();

    QString m_token;
    QMap<QString, DiskResource> m_items; // "" is the Disk root
    QStringList m_trash;
    QList<QByteArray> m_trashedContents;
    int m_maxPageSize = 10'000;
    QHash<QString, QString> m_uploadLinks; // one-time link id → path
    QHash<QString, QString> m_downloadLinks; // link id → path
    QHash<QString, int> m_operations; // id → polls left before "success"
    int m_nextId = 1;
};

} // namespace Folivra::Test
