/*
 * Tests the Google sign-in flow and token refresh against an emulated Google OAuth service. Each
 * test builds an AuthWorld, whose emulator writes its settings into the AppConfig, and then runs
 * runGoogleAuth or refreshGoogleToken to the end with Fake::wait. The RecordingBrowser stands in
 * for the user: its onOpen hook hands the consent URL back to the emulator, which then calls the
 * app's loopback redirect. Assertions read the emulator's log of /token requests and the pages
 * served to the browser. They check PKCE, state handling, timeouts, error texts that leave out
 * secrets, and expiry arithmetic against the fake clock.
 */
#include "core/app_config.h"
#include "core/error.h"
#include "fakes/google_emulator.h"
#include "support/fake_clock.h"
#include "support/recording_browser.h"
#include "support/wait.h"
#include "sync/google_auth.h"
#include "sync/http.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using namespace Folivra;
using namespace std::chrono_literals;
namespace Fake = Folivra::Test;

namespace {

// Returns the first value whose name equals key, or an empty string when the key is absent, so a
// missing field fails an equality check instead of throwing.
QString valueOf(const Core::Http::Fields &fields, const QString &key)
{
    for (const auto &[name, value] : fields) {
        if (name == key)
            return value;
    }
    return {};
}

// Keeps names in order and with duplicates, so comparing the result with a QStringList checks both
// which fields were sent and their order.
QStringList keysOf(const Core::Http::Fields &fields)
{
    QStringList keys;
    for (const auto &[name, value] : fields)
        keys.append(name);
    return keys;
}

// Decodes the fully encoded query with the same form decoder used for request bodies, so values
// such as redirect_uri compare as the app's own text, with escapes undone.
Core::Http::Fields queryOf(const QUrl &url)
{
    return Core::Http::formDecode(url.query(QUrl::FullyEncoded).toUtf8());
}

// A connect that does not succeed within 2000 ms counts as closed, so each call can block for up
// to two seconds.
bool portIsClosed(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return !socket.waitForConnected(2000);
}

// An emulated Google and a browser the test drives.
struct AuthWorld
{
    // The emulator writes its settings into config before anything else reads it, so every
    // context() and every storage built from this config aims at the emulator.
    AuthWorld() { emulator.configure(config); }

    // A fresh context per call, bundling the shared network, config, clock and browser with a 5 s
    // redirect wait; tests that need a shorter wait change redirectTimeout on their copy.
    Core::GoogleAuthContext context() { return {network, config, clock, browser, 5s}; }
    // The user approves in the browser as soon as it opens.
    void approveOnOpen()
    {
        // The lambda captures this, so the hook relies on the world outliving every browser open.
        browser.onOpen = [this](const QUrl &url) { emulator.oauth().openInBrowser(url); };
    }
    // Filters the emulator's request log to /token; the code exchange and each refresh both land
    // there, so a count covers both kinds.
    QList<Fake::HttpRequest> tokenRequests() const
    {
        QList<Fake::HttpRequest> found;
        for (const Fake::HttpRequest &request : emulator.server().requests()) {
            if (request.path == QLatin1String("/token"))
                found.append(request);
        }
        return found;
    }

    Fake::FakeClock clock;
    Fake::GoogleEmulator emulator {&clock};
    QNetworkAccessManager network;
    Core::AppConfig config;
    Fake::RecordingBrowser browser;
};

class GoogleAuthTest : public ::testing::Test, public AuthWorld
{
};

// Runs one full approved sign-in and checks the consent URL, the code exchange and the resulting
// tokens against the fake clock.
TEST_F(GoogleAuthTest, BrowserLoopSignsInWithPkceAndTheSameRedirectUri)
{
    approveOnOpen();
    const std::optional<Core::GoogleTokens> tokens = Fake::wait(Core::runGoogleAuth(context()));

    ASSERT_TRUE(tokens);
    ASSERT_EQ(browser.opened().size(), 1);
    const QUrl authUrl = browser.opened().first();
    EXPECT_EQ(authUrl.toString(QUrl::RemoveQuery), config.googleAuthUrl);
    const Core::Http::Fields query = queryOf(authUrl);
    EXPECT_EQ(keysOf(query),
        QStringList({"client_id", "redirect_uri", "response_type", "scope", "code_challenge",
            "code_challenge_method", "access_type", "prompt", "state"}));
    EXPECT_EQ(valueOf(query, "client_id"), Fake::GoogleOAuthEmulator::kClientId);
    EXPECT_EQ(valueOf(query, "response_type"), "code");
    EXPECT_EQ(valueOf(query, "scope"), "https://www.googleapis.com/auth/drive.file");
    EXPECT_EQ(valueOf(query, "code_challenge_method"), "S256");
    EXPECT_EQ(valueOf(query, "access_type"), "offline");
    EXPECT_EQ(valueOf(query, "prompt"), "consent");
    // The state value must carry at least 32 characters.
    EXPECT_GE(valueOf(query, "state").size(), 32);
    const QString redirectUri = valueOf(query, "redirect_uri");
    // The listener's address is the bare loopback origin, with no path and no trailing slash; the
    // exchange must repeat exactly this text.
    EXPECT_TRUE(QRegularExpression("^http://127\\.0\\.0\\.1:\\d+$").match(redirectUri).hasMatch());

    // The exchange: fields in their order, the same redirect text, the verifier of the challenge.
    ASSERT_EQ(tokenRequests().size(), 1);
    const Core::Http::Fields form = Core::Http::formDecode(tokenRequests().first().body);
    EXPECT_EQ(keysOf(form),
        QStringList(
            {"code", "client_id", "client_secret", "redirect_uri", "grant_type", "code_verifier"}));
    EXPECT_EQ(valueOf(form, "redirect_uri"), redirectUri);
    EXPECT_EQ(valueOf(form, "grant_type"), "authorization_code");
    EXPECT_EQ(valueOf(form, "client_secret"), Fake::GoogleOAuthEmulator::kClientSecret);
    // PKCE check: hashing the verifier sent in the exchange must reproduce the challenge sent in
    // the consent URL.
    EXPECT_EQ(
        Core::codeChallenge(valueOf(form, "code_verifier")), valueOf(query, "code_challenge"));

    EXPECT_FALSE(tokens->accessToken.isEmpty());
    EXPECT_TRUE(tokens->refreshToken);
    // The emulator's default answer yields 3'599'000 ms (3599 s), one second short of the hour
    // that applies when expires_in is missing.
    EXPECT_EQ(tokens->expiresAtMs, clock.nowMs() + 3'599'000);

    // The browser got the done page, and the port is closed afterwards.
    ASSERT_TRUE(QTest::qWaitFor([&] { return emulator.oauth().browserPages().size() == 1; }));
    // The done page is served after the exchange, hence the wait above; the first served page must
    // have status 200 and carry the done text.
    EXPECT_EQ(emulator.oauth().browserPages().first().first, 200);
    EXPECT_TRUE(QString::fromUtf8(emulator.oauth().browserPages().first().second)
                    .contains(QStringLiteral("Готово. Можно вернуться в приложение.")));
    // The port is read back from redirect_uri, because the listener picks it at run time.
    EXPECT_TRUE(portIsClosed(QUrl(redirectUri).port()));
}

// Redirects whose state differs from the one sent, or that carry none, get a 200 page but no
// exchange; the real consent is delayed 50 ms so both forged redirects reach the listener first.
TEST_F(GoogleAuthTest, RedirectWithAnotherStateIsAnsweredButIgnored)
{
    browser.onOpen = [this](const QUrl &url) {
        const QString redirectUri = valueOf(queryOf(url), "redirect_uri");
        // A page elsewhere tries to plant its own code first; then the real consent comes.
        emulator.oauth().openInBrowser(QUrl(redirectUri + "/?code=planted&state=forged"));
        emulator.oauth().openInBrowser(QUrl(redirectUri + "/?code=planted"));
        // Using network as the timer's context ties the delayed consent to an object that lives as
        // long as the fixture.
        QTimer::singleShot(50, &network, [this, url] { emulator.oauth().openInBrowser(url); });
    };
    const std::optional<Core::GoogleTokens> tokens = Fake::wait(Core::runGoogleAuth(context()));

    ASSERT_TRUE(tokens);
    ASSERT_EQ(tokenRequests().size(), 1);
    // The single exchange carried the code from the real consent.
    EXPECT_NE(valueOf(Core::Http::formDecode(tokenRequests().first().body), "code"), "planted");
    // Three pages in all: one for each ignored redirect and the done page.
    ASSERT_TRUE(QTest::qWaitFor([&] { return emulator.oauth().browserPages().size() == 3; }));
    for (const auto &[status, page] : emulator.oauth().browserPages())
        EXPECT_EQ(status, 200);
}

// Each case gets its own AuthWorld, so browser hooks and request logs never leak between cases;
// pageServed is true only when the browser actually reaches the listener.
TEST_F(GoogleAuthTest, SignInThatDoesNotCompleteYieldsNothing)
{
    struct Case
    {
        const char *name;
        std::function<void(AuthWorld &)> arrange;
        bool pageServed;
    };
    const Case cases[] = {
        {"user denies access",
            [](AuthWorld &t) {
                // consent(url, false) yields the redirect for a refusal, which the browser then
                // follows to the listener.
                t.browser.onOpen = [&t](const QUrl &url) {
                    t.emulator.oauth().openInBrowser(
                        t.emulator.oauth().consent(url, /*approve=*/false));
                };
            },
            true},
        {"no browser can be opened", [](AuthWorld &t) { t.browser.setCanOpen(false); }, false},
        {"nobody comes back in time", [](AuthWorld &) {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AuthWorld t;
        c.arrange(t);
        Core::GoogleAuthContext context = t.context();
        // Shortened so the case where nobody comes back ends after 300 ms rather than 5 s.
        context.redirectTimeout = 300ms;

        EXPECT_FALSE(Fake::wait(Core::runGoogleAuth(context)));
        EXPECT_TRUE(t.tokenRequests().isEmpty());
        if (c.pageServed)
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return t.emulator.oauth().browserPages().size() == 1; }));
        else
            EXPECT_TRUE(t.emulator.oauth().browserPages().isEmpty());
        // The browser records the open attempt even when it cannot open, so there is always
        // exactly one URL to read the port from.
        ASSERT_EQ(t.browser.opened().size(), 1);
        EXPECT_TRUE(portIsClosed(
            QUrl(valueOf(queryOf(t.browser.opened().first()), "redirect_uri")).port()));
    }
}

// The next /token call fails with 401 and a body that echoes the client secret; the error must
// begin with the step, status and body, yet must not contain the secret.
TEST_F(GoogleAuthTest, RefusedExchangeRaisesWithStatusAndBodyButNoSecrets)
{
    approveOnOpen();
    const QByteArray body = R"({"error":"invalid_client","error_description":"secret )"
        + Fake::GoogleOAuthEmulator::kClientSecret.toUtf8() + R"( is wrong"})";
    // One scripted fault, matched by path prefix.
    emulator.failNext(401, 1, "/token", body);
    try {
        Fake::wait(Core::runGoogleAuth(context()));
        FAIL() << "no error";
    } catch (const Core::Error &e) {
        EXPECT_TRUE(e.text().startsWith(R"(Google token exchange: 401 {"error":"invalid_client")"))
            << e.text().toStdString();
        EXPECT_FALSE(e.text().contains(Fake::GoogleOAuthEmulator::kClientSecret));
    }
}

// When the answer lacks expires_in, the expiry falls back to 3'600'000 ms from now.
TEST_F(GoogleAuthTest, ExchangeAnswerWithoutExpiryLastsAnHour)
{
    approveOnOpen();
    emulator.answerNext(200, R"({"access_token":"at-1","token_type":"Bearer"})", "/token");
    const auto tokens = Fake::wait(Core::runGoogleAuth(context()));
    ASSERT_TRUE(tokens);
    EXPECT_EQ(*tokens, (Core::GoogleTokens {"at-1", std::nullopt, clock.nowMs() + 3'600'000}));
}

// A refresh answer without refresh_token keeps the old one; an answer carrying rt-2 replaces it,
// and expires_in 120.7 loses its fraction: 120.7 s becomes 120'000 ms.
TEST_F(GoogleAuthTest, RefreshKeepsTheRefreshTokenUnlessANewOneComes)
{
    const Fake::GoogleTokenSet signedIn = emulator.oauth().issueTokens();
    // Advancing 10 s shows that the expiry is counted from the refresh, not from the sign-in.
    clock.advance(10'000);

    const Core::GoogleTokens renewed
        = Fake::wait(Core::refreshGoogleToken(context(), signedIn.refreshToken));
    EXPECT_NE(renewed.accessToken, signedIn.accessToken);
    EXPECT_EQ(renewed.refreshToken, signedIn.refreshToken);
    EXPECT_EQ(renewed.expiresAtMs, clock.nowMs() + 3'599'000);
    // The refresh form has its own field order, without code, redirect_uri or code_verifier.
    const Core::Http::Fields form = Core::Http::formDecode(tokenRequests().last().body);
    EXPECT_EQ(
        keysOf(form), QStringList({"client_id", "client_secret", "refresh_token", "grant_type"}));

    emulator.answerNext(
        200, R"({"access_token":"at-2","refresh_token":"rt-2","expires_in":120.7})", "/token");
    const Core::GoogleTokens rotated
        = Fake::wait(Core::refreshGoogleToken(context(), signedIn.refreshToken));
    EXPECT_EQ(rotated, (Core::GoogleTokens {"at-2", "rt-2", clock.nowMs() + 120'000}));
}

// The scripted refusal echoes the refresh token in its body; the error text must leave it out.
TEST_F(GoogleAuthTest, RefusedRefreshRaisesWithoutTheToken)
{
    const QString refreshToken = QStringLiteral("1//revoked-token");
    emulator.answerNext(
        400, R"({"error":"invalid_grant","error_description":"1//revoked-token"})", "/token");
    try {
        Fake::wait(Core::refreshGoogleToken(context(), refreshToken));
        FAIL() << "no error";
    } catch (const Core::Error &e) {
        EXPECT_TRUE(e.text().startsWith(R"(Google token refresh: 400 {"error":"invalid_grant")"));
        EXPECT_FALSE(e.text().contains(refreshToken));
    }
    // And the real endpoint's own refusal of an unknown token.
    EXPECT_THROW(Fake::wait(Core::refreshGoogleToken(context(), refreshToken)), Core::Error);
}

// Draws 200 verifiers: each has 96 characters from the 66 unreserved ones, none repeats, and
// together they use every character; each challenge is the base64url SHA-256 of its verifier.
TEST(PkceTest, VerifierIsNinetySixUnreservedCharactersAndChallengeIsS256)
{
    const QString unreserved
        = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~");
    QSet<QString> seen;
    QSet<QChar> used;
    for (int i = 0; i < 200; ++i) {
        const QString verifier = Core::makeCodeVerifier();
        ASSERT_EQ(verifier.size(), 96);
        for (QChar c : verifier) {
            ASSERT_TRUE(unreserved.contains(c)) << verifier.toStdString();
            used.insert(c);
        }
        seen.insert(verifier);

        const QString challenge = Core::codeChallenge(verifier);
        // A 32-byte digest in unpadded base64url is 43 characters, with no '=', '+' or '/'.
        EXPECT_FALSE(challenge.contains('=') || challenge.contains('+') || challenge.contains('/'));
        EXPECT_EQ(QByteArray::fromBase64(challenge.toLatin1(), QByteArray::Base64UrlEncoding),
            QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256));
    }
    EXPECT_EQ(seen.size(), 200);
    EXPECT_EQ(used.size(), unreserved.size()); // every character turns up in 19 200 draws
}

} // namespace
