/*
 * Emulates an OAuth 2.0 sign-in for installed apps in memory. consent() checks the query of an
 * authorization URL and, on approval, stores a one-time code bound to its redirect URI and PKCE
 * challenge, then returns the loopback address to send the browser to; authorize() turns that into
 * a 302 or an HTML 400 page. token() checks the form POST and the client credentials, then either
 * redeems a stored code through exchangeCode() or renews against the set of known refresh tokens.
 * Each issued access token is stored with an expiry from the injected clock, so
 * acceptsAccessToken() can judge later requests.
 */
#include "fakes/google_oauth_emulator.h"

#include "sync/http.h"

#include <QCryptographicHash>
#include <QJsonObject>
#include <QNetworkReply>
#include <QUuid>

namespace Folivra::Test {

// consent() and token() compare the sent client_id and client_secret against these two strings
// exactly.
const QString GoogleOAuthEmulator::kClientId
    = QStringLiteral("123456789012-emulatoremulatoremulatoremulat.apps.googleusercontent.com");
const QString GoogleOAuthEmulator::kClientSecret
    = QStringLiteral("GOCSPX-emulator-secret-0123456789");

namespace {

// The only scope this emulator grants: consent refuses a request whose space-separated scope list
// lacks it, and every token answer reports it back.
const QString kDriveScope = QStringLiteral("https://www.googleapis.com/auth/drive.file");

QString randomText()
{
    // Id128 is the UUID as 32 hex digits without braces or hyphens, so codes and tokens differ on
    // every call and need no escaping in a URL or form.
    return QUuid::createUuid().toString(QUuid::Id128);
}

// Every rejection from the token endpoint uses this JSON shape, with the fields error and
// error_description.
HttpReply oauthError(int status, const QString &error, const QString &description)
{
    return HttpReply::json(status,
        {{QStringLiteral("error"), error}, {QStringLiteral("error_description"), description}});
}

// PKCE S256: SHA-256 of the verifier's Latin-1 bytes, base64url-encoded without padding;
// exchangeCode compares the result with the stored challenge.
QString s256(const QString &verifier)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

// now must return milliseconds; it is read on every issue and every token check, so a test clock
// can move tokens past their expiry.
GoogleOAuthEmulator::GoogleOAuthEmulator(std::function<qint64()> now)
    : m_now(std::move(now))
{ }

// The checks run in a fixed order; the first failing one stores its reason and returns an empty
// QUrl.
QUrl GoogleOAuthEmulator::consent(const QUrl &authUrl, bool approve)
{
    const Core::Http::Fields query
        = Core::Http::formDecode(authUrl.query(QUrl::FullyEncoded).toUtf8());
    // value() yields an optional, and an absent key compares unequal to any string, so a missing
    // client_id or response_type is refused like a wrong one.
    auto value = [&](const char *key) { return Core::Http::value(query, QLatin1String(key)); };
    auto refuse = [this](const QString &reason) {
        m_lastAuthError = reason;
        return QUrl();
    };
    if (authUrl.path() != QLatin1String("/o/oauth2/v2/auth"))
        return refuse(QStringLiteral("not the authorization endpoint"));
    if (value("client_id") != kClientId)
        return refuse(QStringLiteral("invalid_client"));
    const QString redirectUri = value("redirect_uri").value_or(QString());
    const QUrl redirect(redirectUri, QUrl::StrictMode);
    if (redirect.scheme() != QLatin1String("http") || redirect.host() != QLatin1String("127.0.0.1")
        || redirect.port() <= 0)
        return refuse(QStringLiteral("redirect_uri_mismatch"));
    if (value("response_type") != QLatin1String("code"))
        return refuse(QStringLiteral("invalid_request: response_type"));
    if (!value("scope").value_or(QString()).split(QLatin1Char(' ')).contains(kDriveScope))
        return refuse(QStringLiteral("invalid_scope"));
    // Without a method the challenge is treated as plain, so exchangeCode later compares the
    // verifier with it unchanged.
    const QString method = value("code_challenge_method").value_or(QStringLiteral("plain"));
    const QString challenge = value("code_challenge").value_or(QString());
    if (challenge.isEmpty()
        || (method != QLatin1String("S256") && method != QLatin1String("plain")))
        return refuse(QStringLiteral("invalid_grant: code_challenge"));
    // Cleared only after every check has passed, so lastAuthError() always describes the most
    // recent call.
    m_lastAuthError.clear();

    Core::Http::Fields back;
    if (const auto state = value("state"))
        back.append({QStringLiteral("state"), *state});
    if (approve) {
        const QString code = QStringLiteral("4/0A") + randomText();
        // The code remembers the redirect URI and challenge so that the exchange can demand the
        // same redirect URI and a matching verifier.
        m_codes.insert(code, {redirectUri, challenge, method});
        back.append({QStringLiteral("code"), code});
        back.append({QStringLiteral("scope"), kDriveScope});
    } else {
        // Prepended, so error comes before any echoed state; no code is stored on a denial.
        back.prepend({QStringLiteral("error"), QStringLiteral("access_denied")});
    }
    // Built from the redirect URI exactly as the client sent it, not from the parsed copy.
    return Core::Http::url(redirectUri, QStringLiteral("/"), back);
}

void GoogleOAuthEmulator::openInBrowser(const QUrl &url)
{
    // The reply is read only when finished fires, so a test must run the event loop before
    // browserPages() shows the page.
    QNetworkReply *reply = m_browser.get(QNetworkRequest(url));
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
        // The status is 0 when the load produced no HTTP response, for example when the connection
        // was refused.
        m_browserPages.append(
            {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()});
        // deleteLater, because the reply is still inside its own finished signal here.
        reply->deleteLater();
    });
}

HttpReply GoogleOAuthEmulator::authorize(const QUrl &authUrl)
{
    // Approval is the default argument here, so this endpoint never produces access_denied.
    const QUrl redirect = consent(authUrl);
    if (!redirect.isValid())
        return HttpReply::bytes(400, "Error 400: " + m_lastAuthError.toUtf8(), "text/html");
    HttpReply reply {.status = 302};
    reply.headers.append({"Location", redirect.toEncoded()});
    return reply;
}

GoogleTokenSet GoogleOAuthEmulator::issueTokens()
{
    // Expiry is now plus the lifetime in milliseconds: at now = 1,000,000 with the default 3599 s
    // it is 4,599,000.
    GoogleTokenSet tokens {.accessToken = QStringLiteral("ya29.") + randomText(),
        .refreshToken = QStringLiteral("1//") + randomText(),
        .expiresAtMs = m_now() + qint64(m_tokenLifetimeS) * 1000};
    m_accessTokens.insert(tokens.accessToken, tokens.expiresAtMs);
    m_refreshTokens.insert(tokens.refreshToken);
    return tokens;
}

bool GoogleOAuthEmulator::acceptsAccessToken(const QString &token) const
{
    const auto expiry = m_accessTokens.constFind(token);
    // The comparison is strict, so a token is refused from its exact expiry millisecond onward.
    return expiry != m_accessTokens.cend() && *expiry > m_now();
}

HttpReply GoogleOAuthEmulator::token(const HttpRequest &request)
{
    if (request.method != "POST")
        return HttpReply::bytes(405, "Method Not Allowed", "text/plain");
    // Header names are stored lower-cased; startsWith also lets a trailing charset parameter pass.
    if (!request.header("content-type").startsWith("application/x-www-form-urlencoded"))
        return oauthError(
            400, QStringLiteral("invalid_request"), QStringLiteral("Invalid Content-Type"));
    const Core::Http::Fields form = Core::Http::formDecode(request.body);
    auto field = [&](const char *key) { return Core::Http::value(form, QLatin1String(key)); };
    // Both credentials must match, and a missing one counts as wrong, giving 401.
    if (field("client_id") != kClientId || field("client_secret") != kClientSecret)
        return oauthError(401, QStringLiteral("invalid_client"), QStringLiteral("Unauthorized"));

    const QString grant = field("grant_type").value_or(QString());
    if (grant == QLatin1String("authorization_code"))
        return exchangeCode(form);
    if (grant != QLatin1String("refresh_token"))
        return oauthError(400, QStringLiteral("unsupported_grant_type"),
            QStringLiteral("Invalid grant_type: ") + grant);
    // The refresh token is only looked up, never removed, so it renews any number of times until
    // revokeRefreshTokens().
    if (!m_refreshTokens.contains(field("refresh_token").value_or(QString())))
        return oauthError(400, QStringLiteral("invalid_grant"),
            QStringLiteral("Token has been expired or revoked."));
    // A renewal answer carries no refresh token; the old one stays valid.
    return HttpReply::json(200,
        {{QStringLiteral("access_token"), issueTokens().accessToken},
            {QStringLiteral("expires_in"), m_tokenLifetimeS},
            {QStringLiteral("scope"), kDriveScope},
            {QStringLiteral("token_type"), QStringLiteral("Bearer")}});
}

HttpReply GoogleOAuthEmulator::exchangeCode(const QList<std::pair<QString, QString>> &form)
{
    auto field = [&](const char *key) { return Core::Http::value(form, QLatin1String(key)); };
    const auto code = field("code");
    if (!code)
        return oauthError(400, QStringLiteral("invalid_request"),
            QStringLiteral("Missing required parameter: code"));
    if (!m_codes.contains(*code))
        return oauthError(400, QStringLiteral("invalid_grant"), QStringLiteral("Bad Request"));
    // The code is removed before the redirect and verifier checks, so a failed exchange also uses
    // it up and a retry gets invalid_grant.
    const PendingCode pending = m_codes.take(*code); // codes are single-use
    if (field("redirect_uri") != pending.redirectUri)
        return oauthError(
            400, QStringLiteral("redirect_uri_mismatch"), QStringLiteral("Bad Request"));
    const auto verifier = field("code_verifier");
    if (!verifier)
        return oauthError(
            400, QStringLiteral("invalid_grant"), QStringLiteral("Missing code verifier."));
    // With S256 the verifier is hashed first; with plain it must equal the challenge as stored.
    const QString expected = pending.method == QLatin1String("S256") ? s256(*verifier) : *verifier;
    if (expected != pending.challenge)
        return oauthError(
            400, QStringLiteral("invalid_grant"), QStringLiteral("Invalid code verifier."));

    const GoogleTokenSet issued = issueTokens();
    QJsonObject answer {{QStringLiteral("access_token"), issued.accessToken},
        {QStringLiteral("expires_in"), m_tokenLifetimeS}, {QStringLiteral("scope"), kDriveScope},
        {QStringLiteral("token_type"), QStringLiteral("Bearer")}};
    // When switched off, the new refresh token is still registered but is left out of the answer.
    if (m_issuesRefreshToken)
        answer.insert(QStringLiteral("refresh_token"), issued.refreshToken);
    return HttpReply::json(200, answer);
}

} // namespace Folivra::Test
