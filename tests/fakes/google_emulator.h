#pragma once

#include "fakes/emulated_service.h"
#include "fakes/google_oauth_emulator.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace Folivra::Core {
struct AppConfig;
class Clock;
} // namespace Folivra::Core

namespace Folivra::Test {

// One item of the emulated My Drive.
struct DriveFile
{
    QString id;
    QString name;
    QString mimeType;
    QString parentId;
    bool explicitlyTrashed = false;
    QByteArray content;
    qint64 createdMs = 0;
    qint64 modifiedMs = 0;
    qint64 version = 1;

    bool isFolder() const;
};

// Google's OAuth 2.0 endpoints for installed apps and the Drive API v3, on one loopback port. It
// keeps My Drive in memory (ids, one parent each, trash as a flag, modification times), pages
// listings, parses search expressions and partial-response selections, and accepts only the
// request forms Google documents. Tests can make it fail requests and look at what it received.
class GoogleEmulator final : public EmulatedService
{
public:
    static const QString kFolderMime;

    explicit GoogleEmulator(Core::Clock *clock = nullptr);
    ~GoogleEmulator();

    // Points every Google address of the configuration at this emulator, with its OAuth client.
    void configure(Core::AppConfig &config) const;

    // The sign-in side: consent, tokens, the browser.
    GoogleOAuthEmulator &oauth() { return m_oauth; }

    // ---- My Drive
    QString rootId() const { return m_rootId; }
    QString addFolder(const QString &name, const QString &parentId);
    QString addFile(const QString &name, const QString &parentId, const QByteArray &content,
        const QString &mimeType = QStringLiteral("text/markdown"));
    // Creates the file at a "/"-separated path below My Drive, with the folders it needs.
    QString putFile(const QString &path, const QByteArray &content);
    void trash(const QString &id);
    // Replaces a file's content as an upload from elsewhere would (new time and version).
    void setContent(const QString &id, const QByteArray &content);
    void setModifiedMs(const QString &id, qint64 ms);
    // The first item that is not trashed at a "/"-separated path below My Drive.
    std::optional<DriveFile> fileAt(const QString &path) const;
    std::optional<DriveFile> file(const QString &id) const;
    QList<DriveFile> files() const;
    // Listing pages never hold more than this, whatever the client asks for.
    void setMaxPageSize(int size) { m_maxPageSize = size; }

private:
    struct PageCursor
    {
        QString query;
        qsizetype offset = 0;
    };

    HttpReply handle(const HttpRequest &request);
    HttpReply listFiles(const HttpRequest &request);
    HttpReply createFolder(const HttpRequest &request);
    HttpReply upload(const HttpRequest &request);
    HttpReply getFile(const HttpRequest &request, const QString &id);
    HttpReply patchFile(const HttpRequest &request, const QString &id);
    HttpReply updateMedia(const HttpRequest &request, const QString &id);
    HttpReply deleteFile(const QString &id);
    HttpReply fileReply(const HttpRequest &request, const DriveFile &file);

    bool isAuthorized(const HttpRequest &request) const;
    bool isTrashed(const DriveFile &file) const;
    QString resolveParent(const QString &id) const;
    QString newId();
    QString create(const QString &name, const QString &mimeType, const QString &parentId,
        const QByteArray &content);
    void touch(DriveFile &file);

    GoogleOAuthEmulator m_oauth;
    QString m_rootId;
    QList<DriveFile> m_files; // in creation order, which is also the listing order
    QHash<QString, PageCursor> m_pageTokens;
    int m_maxPageSize = 1000;
    int m_nextId = 1;
};

} // namespace Folivra::Test
