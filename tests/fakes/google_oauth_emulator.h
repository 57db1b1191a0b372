#pragma once

#include "fakes/loopback_http_server.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>

namespace Folivra::Test {

// Tokens as the token endpoint hands them out.
struct GoogleTokenSet
{
    QString accessToken;
    QString refreshToken;
    qint64 expiresAtMs = 0;
};

// Google's OAuth 2.0 for installed apps: the consent step (with PKCE and a loopback redirect),
// the token endpoint, and the access tokens the Drive API accepts. It has no server of its own;
// GoogleEmulator routes the two endpoints here. It also plays the user's browser.
class GoogleOAuthEmulator
{
public:
    static const QString kClientId;
    static const QString kClientSecret;

    explicit GoogleOAuthEmulator(std::function<qint64()> now);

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

    bool acceptsAccessToken(const QString &token) const;

    // The two endpoints: a browser at the authorization address (the full URL) and a POST to
    // the token endpoint.
    HttpReply authorize(const QUrl &authUrl);
    HttpReply token(const HttpRequest &request);

private:
    struct PendingCode
    {
        QString redirectUri;
        QString challenge;
        QString method;
    };

    HttpReply exchangeCode(const QList<std::pair<QString, QString>> &form);

    std::function<qint64()> m_now;
    QNetworkAccessManager m_browser;
    QList<std::pair<int, QByteArray>> m_browserPages;
    QString m_lastAuthError;
    QHash<QString, PendingCode> m_codes;
    QHash<QString, qint64> m_accessTokens; // token → expiry
    QSet<QString> m_refreshTokens;
    int m_tokenLifetimeS = 3599;
    bool m_issuesRefreshToken = true;
};

} // namespace Folivra::Test
