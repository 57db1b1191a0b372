#pragma once

#include <QCoro/QCoroTask>

#include <QString>

#include <chrono>
#include <optional>

class QNetworkAccessManager;

namespace Folivra::Core {

struct AppConfig;
class Browser;
class Clock;

// What a Google sign-in or token renewal yields.
struct GoogleTokens
{
    QString accessToken;
    std::optional<QString> refreshToken;
    qint64 expiresAtMs = 0; // when the access token stops being valid

    bool operator==(const GoogleTokens &) const = default;
};

// Everything the Google OAuth calls talk through. All referenced objects outlive the calls.
struct GoogleAuthContext
{
    QNetworkAccessManager &network;
    const AppConfig &config;
    Clock &clock;
    Browser &browser;
    // How long the sign-in waits for the browser to come back.
    std::chrono::milliseconds redirectTimeout = std::chrono::seconds(300);
};

// Signs in through the system browser (authorization code with PKCE and a loopback redirect) and
// exchanges the code for tokens. Nothing when the browser could not be opened, the user did not
// come back in time, or the redirect carried no code. Raises Error
// "Google token exchange: {status} {body}" when Google refuses the code.
QCoro::Task<std::optional<GoogleTokens>> runGoogleAuth(GoogleAuthContext context);

// Renews the access token. The answer's refresh token replaces the given one only when present.
// Raises Error "Google token refresh: {status} {body}" when Google refuses.
QCoro::Task<GoogleTokens> refreshGoogleToken(GoogleAuthContext context, QString refreshToken);

// PKCE pieces, exposed for their own tests: a fresh verifier of 96 characters from the unreserved
// set, drawn with the system's secure generator, and its S256 challenge.
QString makeCodeVerifier();
QString codeChallenge(const QString &verifier);

} // namespace Folivra::Core
