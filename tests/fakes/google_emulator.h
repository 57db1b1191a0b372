#pragma once

#include "fakes/emulated_service.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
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

// Tokens as the token endpoint hands them out.
struct GoogleTokenSet
{
    QString accessToken;
    QString refreshToken;
    qint64 expiresAtMs = 0;
};

// Google's OAuth 2.0 endpoints for installed apps and the Drive API v3, on a loopback port. It
// keeps My Drive in memory (ids, one parent each, trash as a flag, modification times), pages
// listings, parses search expressions and partial-response selections, and accepts only the
// request forms Google documents. Tests can make it fail requests and look at what it received.
class GoogleEmulator final : public EmulatedService
{
public:
    static const QString kFolderMime;
    static const QString kClientId;
    static const QString kClientSecret;

    explicit GoogleEmulator(Core::Clock *clock = nullptr);
    ~GoogleEmulator();

    // Points every Google address of the configuration at this emulator, with its OAuth client.
    void configure(Core::AppConfig &config) const;

    // ---- OAuth
    // The address the consent page sends the browser to: the redirect URI with `code` and the
    // echoed `state` (or `error=access_denied` when not approved). An invalid URL when Google
    // would show its own error page instead; the reason is then in lastAuthError().
    QUrl consent(const QUrl &authUrl, bool approve = true);
    QString lastAuthError() const { return m_lastAuthError; }
    // Plays the user's browser: loads the address (following redirects) without waiting.
    void openInBrowser(const QUrl &url);
    // What the browser got back, one entry per finished load: HTTP status and page.
    const QList<std::pair<int, QByteArray>> &browserPages() const { return m_browserPages; }

    // Tokens of a finished sign-in, for tests that start signed in.
    GoogleTokenSet issueTokens();
    void setAccessTokenLifetimeSeconds(int seconds) { m_tokenLifetimeS = seconds; }
    // As after an earlier consent: the code exchange then returns no refresh token.
    void setIssuesRefreshToken(bool issues) { m_issuesRefreshToken = issues; }
    // Every access token stops working at once (as after a password change).
    void revokeAccessTokens() { m_accessTokens.clear(); }
    void revokeRefreshTokens() { m_refreshTokens.clear(); }

    // ---- My Drive
    QString rootId() const { return m_rootId; }
    QString addFolder(const QString &name, const QString &parentId);
    QString addFile(const QString &name, const QString &parentId, const QByteArray &content,
        const QString &mimeType = QStringLiteral("text/markdown"));
    // Creates the file at a "/"-separated path below My Drive, with the folders it needs.
    QString putFile(const QString &path, const QByteArray &content);
    void trash(const QString &id);
    void setModifiedMs(const QString &id, qint64 ms);
    // The first item that is not trashed at a "/"-separated path below My Drive.
    std::optional<DriveFile> fileAt(const QString &path) const;
    std::optional<DriveFile> file(const QString &id) const;
    QList<DriveFile> files() const;
    // Listing pages never hold more than this, whatever the client asks for.
    void setMaxPageSize(int size) { m_maxPageSize = size; }

private:
    struct PendingCode
    {
        QString redirectUri;
        QString challenge;
        QString method;
    };
    struct PageCursor
    {
        QString query;
        qsizetype offset = 0;
    };

    HttpReply handle(const HttpRequest &request);
    HttpReply authorize(const HttpRequest &request);
    HttpReply token(const HttpRequest &request);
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

    QNetworkAccessManager m_browser;
    QList<std::pair<int, QByteArray>> m_browserPages;

    QString m_lastAuthError;
    QHash<QString, PendingCode> m_codes;
    QHash<QString, qint64> m_accessTokens; // token → expiry
    QSet<QString> m_refreshTokens;
    int m_tokenLifetimeS = 3599;
    bool m_issuesRefreshToken = true;

    QString m_rootId;
    QList<DriveFile> m_files; // in creation order, which is also the listing order
    QHash<QString, PageCursor> m_pageTokens;
    int m_maxPageSize = 1000;
    int m_nextId = 1;
};

} // namespace Folivra::Test
