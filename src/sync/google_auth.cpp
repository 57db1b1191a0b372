/*
 * Implements Google's OAuth authorization-code flow with PKCE for a desktop app. runGoogleAuth
 * makes a verifier and a random state, listens on a loopback port and opens the consent page in
 * the system browser. It then waits for the redirect carrying the code and trades the code and
 * verifier at the token endpoint. refreshGoogleToken trades a refresh token for a new access token
 * at the same endpoint. Both post through postForm and read through readTokens; a refused answer
 * becomes an Error whose text goes through Http::redacted with the secrets that were sent.
 */
#include "sync/google_auth.h"

#include "core/app_config.h"
#include "core/clock.h"
#include "core/error.h"
#include "platform/browser.h"
#include "sync/http.h"
#include "sync/loopback_redirect_server.h"

#include <QCryptographicHash>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QRandomGenerator>

namespace Folivra::Core {

namespace {

// The 66 characters a PKCE verifier may use; sizeof also counts the terminating zero, which
// makeCodeVerifier subtracts.
constexpr char kUnreserved[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
// 96 lies within the 43 to 128 characters PKCE allows for a verifier.
constexpr int kVerifierLength = 96;
// Google's scope for the files the app itself created or opened. It names a permission, not a
// host, so it stays the same whichever endpoints are configured.
constexpr char kDriveFileScope[] = "https://www.googleapis.com/auth/drive.file";

// The page the loopback server answers the browser with; its text is converted to UTF-8 to match
// the declared charset.
const QByteArray kDonePage
    = QByteArrayLiteral(
          "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Folivra</title></head>"
          "<body style=\"font-family:sans-serif;text-align:center;padding-top:60px\">"
          "<h2>Folivra</h2><p>")
    + QStringLiteral("Готово. Можно вернуться в приложение.").toUtf8()
    + QByteArrayLiteral("</p></body></html>");

// URL-safe Base64 without padding, the form both the S256 challenge and the state take.
QString base64Url(const QByteArray &bytes)
{
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// An unguessable value that ties the redirect to this sign-in.
QString makeState()
{
    // 32 random bytes, filled as 8 words of 32 bits, which encode to 43 characters.
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(
        reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / int(sizeof(quint32)));
    return base64Url(bytes);
}

// Posts form-encoded fields to the configured token URL; the client credentials travel in the
// body, not in a header.
QCoro::Task<Http::Response> postForm(GoogleAuthContext &context, const Http::Fields &fields)
{
    QNetworkRequest request(QUrl(context.config.googleTokenUrl));
    request.setHeader(
        QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    co_return co_await Http::send(
        context.network, request, "POST", Http::formEncode(fields).toLatin1());
}

// Reads a 200 answer of the token endpoint; `what` names the call in the error texts.
GoogleTokens readTokens(const Http::Response &response, qint64 nowMs, const QString &what)
{
    // A missing or non-string access_token is the only case that fails here.
    const QJsonObject json = response.json();
    const QJsonValue access = json.value(QLatin1String("access_token"));
    if (!access.isString())
        throw Error(QStringLiteral("%1: no access token in the answer").arg(what));
    GoogleTokens tokens {.accessToken = access.toString()};
    const QJsonValue refresh = json.value(QLatin1String("refresh_token"));
    // Left empty when the answer has none, which refreshGoogleToken relies on to keep the old one.
    if (refresh.isString())
        tokens.refreshToken = refresh.toString();
    const QJsonValue expiresIn = json.value(QLatin1String("expires_in"));
    // Without a numeric expires_in, one hour is assumed. For example, expires_in 3599 at nowMs
    // 1,000,000 gives expiresAtMs 4,599,000.
    const qint64 seconds = expiresIn.isDouble() ? qint64(expiresIn.toDouble()) : 3600;
    tokens.expiresAtMs = nowMs + seconds * 1000;
    return tokens;
}

// The message carries the response body, so the secrets sent in the request are passed for
// redaction along with it.
Error refused(const QString &what, const Http::Response &response, const QStringList &secrets)
{
    return Error(Http::redacted(
        QStringLiteral("%1: %2 %3").arg(what).arg(response.status).arg(response.text()), secrets));
}

} // namespace

QString makeCodeVerifier()
{
    // bounded(66) returns 0 to 65, an index into the set without its terminating zero.
    constexpr int alphabet = int(sizeof(kUnreserved)) - 1;
    QString verifier(kVerifierLength, Qt::Uninitialized);
    for (QChar &c : verifier)
        c = QLatin1Char(kUnreserved[QRandomGenerator::system()->bounded(alphabet)]);
    return verifier;
}

QString codeChallenge(const QString &verifier)
{
    // SHA-256 of the verifier's ASCII bytes, in URL-safe Base64 without padding: 43 characters for
    // the 32-byte hash.
    return base64Url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256));
}

QCoro::Task<std::optional<GoogleTokens>> runGoogleAuth(GoogleAuthContext context)
{
    const AppConfig &config = context.config;
    const QString verifier = makeCodeVerifier();
    const QString state = makeState();

    // The server must listen before the URL is built, because its port goes into redirect_uri.
    LoopbackRedirectServer server(state, kDonePage);
    server.listen();
    // The exchange below sends this exact string again, as the authorization-code flow requires.
    const QString redirectUri = QStringLiteral("http://127.0.0.1:%1").arg(server.port());

    // NOTE: `state` is not in Google's minimal parameter list, but without it any page the user
    // visits could post a code of the attacker's account to the loopback port.
    const QUrl authUrl = Http::url(config.googleAuthUrl, QString(),
        {
            {QStringLiteral("client_id"), config.googleClientId},
            {QStringLiteral("redirect_uri"), redirectUri},
            {QStringLiteral("response_type"), QStringLiteral("code")},
            {QStringLiteral("scope"), QLatin1String(kDriveFileScope)},
            {QStringLiteral("code_challenge"), codeChallenge(verifier)},
            {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
            {QStringLiteral("access_type"), QStringLiteral("offline")},
            {QStringLiteral("prompt"), QStringLiteral("consent")},
            {QStringLiteral("state"), state},
        });
    // If the browser cannot be opened, the sign-in ends with nothing, and the server is destroyed
    // as the coroutine returns.
    if (!context.browser.openUrl(authUrl))
        co_return std::nullopt;

    // Waits at most redirectTimeout; nothing back means the user did not return in time.
    const std::optional<Http::Fields> redirect
        = co_await server.waitForRedirect(context.redirectTimeout);
    if (!redirect)
        co_return std::nullopt;
    // A redirect without a code, such as after a denied consent, ends with nothing rather than an
    // error.
    const QString code = Http::value(*redirect, QStringLiteral("code")).value_or(QString());
    if (code.isEmpty())
        co_return std::nullopt;

    // The verifier proves the exchange comes from the client that asked for the code.
    const Http::Fields exchange {
        {QStringLiteral("code"), code},
        {QStringLiteral("client_id"), config.googleClientId},
        {QStringLiteral("client_secret"), config.googleClientSecret},
        {QStringLiteral("redirect_uri"), redirectUri},
        {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
        {QStringLiteral("code_verifier"), verifier},
    };
    const Http::Response response = co_await postForm(context, exchange);
    const QString what = QStringLiteral("Google token exchange");
    // Any status but 200 throws, with the code, verifier and client secret listed for redaction in
    // case the answer echoes them.
    if (response.status != 200)
        throw refused(what, response, {code, verifier, config.googleClientSecret});
    // Expiry is counted from the clock's time after the answer arrived.
    co_return readTokens(response, context.clock.nowMs(), what);
}

// Needs no browser or loopback server: only the stored refresh token and the client credentials
// are sent.
QCoro::Task<GoogleTokens> refreshGoogleToken(GoogleAuthContext context, QString refreshToken)
{
    const AppConfig &config = context.config;
    const Http::Fields refresh {
        {QStringLiteral("client_id"), config.googleClientId},
        {QStringLiteral("client_secret"), config.googleClientSecret},
        {QStringLiteral("refresh_token"), refreshToken},
        {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
    };
    const Http::Response response = co_await postForm(context, refresh);
    const QString what = QStringLiteral("Google token refresh");
    if (response.status != 200)
        throw refused(what, response, {refreshToken, config.googleClientSecret});
    GoogleTokens tokens = readTokens(response, context.clock.nowMs(), what);
    // An answer without refresh_token keeps the one sent, so the result always carries a refresh
    // token.
    if (!tokens.refreshToken)
        tokens.refreshToken = refreshToken;
    co_return tokens;
}

} // namespace Folivra::Core
