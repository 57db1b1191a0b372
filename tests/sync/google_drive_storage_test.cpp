/*
 * Tests GoogleDriveStorage against an emulated Google. A DriveWorld configures the emulator,
 * builds a storage, takes tokens straight from the emulator so no sign-in traffic is logged, and
 * records every token change the storage reports. Tests drive the storage through Fake::wait. They
 * then inspect the emulator's request log, through traffic and lastRequest, and its file tree by
 * path under the root folder. The cases cover folder creation, uploads, rewrites, separators,
 * query escaping, paging, trashing, error texts, token renewal and browser sign-in.
 */
#include "cloud_checks.h"
#include "core/app_config.h"
#include "core/error.h"
#include "fakes/google_emulator.h"
#include "remote_entry_print.h"
#include "support/fake_clock.h"
#include "support/recording_browser.h"
#include "support/wait.h"
#include "sync/google_drive_storage.h"
#include "sync/http.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QNetworkAccessManager>

using namespace Folivra;
namespace Fake = Folivra::Test;

namespace {

// One call of the storage's token callback: the access token, the refresh token if one came, and
// the expiry in clock milliseconds.
struct TokenReport
{
    QString access;
    std::optional<QString> refresh;
    qint64 expiresAtMs = 0;
};

// A signed-in Drive back end over an emulated Google.
struct DriveWorld
{
    // The order matters: config must hold the emulator's settings before the storage is built from
    // it, and the callback must be installed before any call that could renew a token.
    DriveWorld()
    {
        emulator.configure(config);
        storage = std::make_unique<Core::GoogleDriveStorage>(network, config, clock, browser);
        storage->setTokenCallback([this](const QString &access,
                                      const std::optional<QString> &refresh, qint64 expiresAtMs) {
            reports.append({access, refresh, expiresAtMs});
        });
        // issueTokens makes no HTTP request, so the request log starts empty and the storage
        // starts signed in.
        signedIn = emulator.oauth().issueTokens();
        storage->setTokens(signedIn.accessToken, signedIn.refreshToken, signedIn.expiresAtMs);
    }

    // "METHOD /path" of every request after the first `from`.
    QStringList traffic(qsizetype from = 0) const
    {
        // Passing a requestCount() taken earlier as from skips the requests made during setup.
        QStringList lines;
        const auto &requests = emulator.server().requests();
        for (qsizetype i = from; i < requests.size(); ++i)
            lines.append(QString::fromLatin1(requests[i].method) + ' ' + requests[i].path);
        return lines;
    }
    qsizetype requestCount() const { return emulator.server().requests().size(); }
    const Fake::HttpRequest &lastRequest() const { return emulator.server().requests().last(); }

    Fake::FakeClock clock;
    Fake::GoogleEmulator emulator {&clock};
    QNetworkAccessManager network;
    Core::AppConfig config;
    Fake::RecordingBrowser browser;
    std::unique_ptr<Core::GoogleDriveStorage> storage;
    Fake::GoogleTokenSet signedIn;
    QList<TokenReport> reports;
};

class GoogleDriveTest : public ::testing::Test, public DriveWorld
{
};

// Each missing folder costs a lookup GET and then a create POST, first for a and then for b; a
// last GET finds no note.md, so the file is created with one multipart upload.
TEST_F(GoogleDriveTest, NestedWriteCreatesEachFolderInTurnThenUploadsMultipart)
{
    // The root folder is ensured first, so the traffic below holds no requests for the root.
    EXPECT_EQ(Fake::wait(storage->ensureRootFolder()), "Folivra");
    const qsizetype before = requestCount();
    Fake::wait(storage->writeFile("a/b/note.md", "# Hi\n"));

    EXPECT_EQ(traffic(before),
        QStringList({"GET /drive/v3/files", "POST /drive/v3/files", "GET /drive/v3/files",
            "POST /drive/v3/files", "GET /drive/v3/files", "POST /upload/drive/v3/files"}));
    const auto a = emulator.fileAt("Folivra/a");
    const auto b = emulator.fileAt("Folivra/a/b");
    const auto note = emulator.fileAt("Folivra/a/b/note.md");
    ASSERT_TRUE(a && b && note);
    EXPECT_TRUE(a->isFolder() && b->isFolder());
    EXPECT_EQ(note->content, "# Hi\n");
    EXPECT_EQ(note->mimeType, "text/markdown");

    const Fake::HttpRequest &upload = lastRequest();
    // fields=id keeps the answer of the upload down to the new file's id.
    EXPECT_EQ(upload.rawQuery, "uploadType=multipart&fields=id");
    EXPECT_EQ(upload.header("content-type"), "multipart/related; boundary=folivra_boundary_7c3f");
    // The body has two parts: JSON metadata that names the file and its parent b, then the content
    // typed text/markdown, and finally the closing boundary.
    EXPECT_EQ(upload.body,
        "--folivra_boundary_7c3f\r\nContent-Type: application/json; charset=UTF-8"
        "\r\n\r\n{\"name\":\"note.md\",\"parents\":[\""
            + b->id.toUtf8()
            + "\"]}\r\n--folivra_boundary_7c3f\r\nContent-Type: text/markdown"
              "\r\n\r\n# Hi\n\r\n--folivra_boundary_7c3f--");
    // The folder body keeps its documented member order.
    const Fake::HttpRequest &createB = emulator.server().requests()[before + 3];
    // Request before+3 is the fourth request after setup, the POST that creates b inside a.
    EXPECT_EQ(createB.body,
        "{\"name\":\"b\",\"mimeType\":\"application/vnd.google-apps.folder\","
        "\"parents\":[\""
            + a->id.toUtf8() + "\"]}");
    EXPECT_EQ(createB.header("content-type"), "application/json; charset=utf-8");

    EXPECT_EQ(Fake::wait(storage->readFile("a/b/note.md")), "# Hi\n");
    // Listing the root gives only direct children, with paths relative to the root; a folder entry
    // has no size and no hash.
    EXPECT_EQ(
        Fake::wait(storage->list("")), QList<Core::RemoteEntry>({{"a", true, a->modifiedMs}}));
    // A file entry carries its size (5 bytes) and the hex MD5 of its content.
    EXPECT_EQ(Fake::wait(storage->list("a/b")),
        QList<Core::RemoteEntry>({{"a/b/note.md", false, note->modifiedMs, 5,
            QCryptographicHash::hash("# Hi\n", QCryptographicHash::Md5).toHex()}}));
    EXPECT_EQ(Fake::wait(storage->lastModified("a/b/note.md")), note->modifiedMs);
}

// The second write finds the existing file, so it sends one PATCH to the upload endpoint with the
// bare bytes; content that looks like a boundary ("\r\n--x") must arrive unchanged.
TEST_F(GoogleDriveTest, RewritingAFileSendsOnePatchWithTheRawBytes)
{
    Fake::wait(storage->writeFile("note.md", "one"));
    const qsizetype before = requestCount();
    // Moving the clock 5 s shows that lastModified reports the rewrite's time, not the creation's.
    clock.advance(5'000);
    Fake::wait(storage->writeFile("note.md", "two\r\n--x"));

    EXPECT_EQ(traffic(before).filter("upload"),
        QStringList({"PATCH /upload/drive/v3/files/" + emulator.fileAt("Folivra/note.md")->id}));
    EXPECT_EQ(lastRequest().rawQuery, "uploadType=media");
    EXPECT_EQ(lastRequest().header("content-type"), "text/markdown");
    EXPECT_EQ(lastRequest().body, "two\r\n--x");
    EXPECT_EQ(emulator.fileAt("Folivra/note.md")->content, "two\r\n--x");
    EXPECT_EQ(Fake::wait(storage->lastModified("note.md")), clock.nowMs());
}

// A back-slash is a separator in writes, reads and listings alike, and listed paths come back with
// forward slashes.
TEST_F(GoogleDriveTest, BackSlashesSeparateFoldersToo)
{
    Fake::wait(storage->writeFile("a\\b\\note.md", "x"));
    ASSERT_TRUE(emulator.fileAt("Folivra/a/b/note.md"));
    EXPECT_EQ(Fake::wait(storage->readFile("a/b/note.md")), "x");
    EXPECT_EQ(Fake::wait(storage->readFile("a\\b/note.md")), "x");
    EXPECT_EQ(Fake::wait(storage->list("a\\b")).value(0).path, "a/b/note.md");
}

TEST_F(GoogleDriveTest, NamesWithQuotesAndBackSlashesCannotBendTheQuery)
{
    // The root folder name comes from the configuration; a lone back-slash at its end would
    // swallow the closing quote if it were not escaped.
    config.cloudRootFolder = QStringLiteral("Bob's notes \\");
    // Two fresh storages in turn: the first creates the root, and the second must find it through
    // a name query holding the quote and the trailing back-slash.
    for (int run = 0; run < 2; ++run) {
        Core::GoogleDriveStorage fresh(network, config, clock, browser);
        fresh.setTokens(signedIn.accessToken, signedIn.refreshToken, signedIn.expiresAtMs);
        EXPECT_EQ(Fake::wait(fresh.ensureRootFolder()), config.cloudRootFolder);
        Fake::wait(fresh.writeFile("it's.md", "q"));
        EXPECT_EQ(Fake::wait(fresh.readFile("it's.md")), "q");
    }
    // Counts the files that carry the root's name, to catch a second root.
    int roots = 0;
    for (const Fake::DriveFile &file : emulator.files())
        roots += file.name == config.cloudRootFolder;
    EXPECT_EQ(roots, 1); // the second run found the folder instead of making another
    EXPECT_EQ(emulator.fileAt("Bob's notes \\/it's.md")->content, "q");
}

TEST_F(GoogleDriveTest, ListingAMissingFolderAsksForNoChildren)
{
    Fake::wait(storage->ensureRootFolder());
    const qsizetype before = requestCount();
    EXPECT_TRUE(Fake::wait(storage->list("nowhere/deeper")).isEmpty());
    // One name lookup for "nowhere", and nothing else.
    ASSERT_EQ(requestCount() - before, 1);
    // The lookup's q parameter starts with the name clause for the first missing segment.
    EXPECT_TRUE(lastRequest().queryValue("q").startsWith("name='nowhere'"));
}

// 449 files plus one folder make 450 live entries, and one trashed file must not be listed; the
// client asks for 200 per page, so a cap of 1000 gives 3 pages (200, 200, 50) and a cap of 64
// gives 8 (seven of 64, then 2).
TEST_F(GoogleDriveTest, ListingJoinsPagesByNextPageToken)
{
    struct Case
    {
        int serverPageCap;
        int expectedRequests;
    };
    for (const Case c : {Case {1000, 3}, Case {64, 8}}) {
        SCOPED_TRACE(c.serverPageCap);
        DriveWorld w;
        w.emulator.setMaxPageSize(c.serverPageCap);
        const QString folder = w.emulator.addFolder("Folivra", "root");
        w.emulator.addFolder("sub", folder);
        for (int i = 0; i < 449; ++i)
            w.emulator.addFile(
                QStringLiteral("n%1.md").arg(i, 3, 10, QLatin1Char('0')), folder, "x");
        w.emulator.trash(w.emulator.addFile("gone.md", folder, "x"));
        Fake::wait(w.storage->ensureRootFolder());

        const qsizetype before = w.requestCount();
        const QList<Core::RemoteEntry> entries = Fake::wait(w.storage->list(""));
        ASSERT_EQ(entries.size(), 450);
        // The expected order puts the folder sub first and n448.md last.
        EXPECT_EQ(entries.first(), (Core::RemoteEntry {"sub", true, w.clock.nowMs()}));
        EXPECT_EQ(entries.last().path, "n448.md");

        const auto &requests = w.emulator.server().requests();
        ASSERT_EQ(requests.size() - before, c.expectedRequests);
        // The first page goes out without pageToken, and each page after it carries one.
        EXPECT_FALSE(requests[before].hasQuery("pageToken"));
        for (qsizetype i = before; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i].queryValue("pageSize"), "200");
            EXPECT_EQ(requests[i].queryValue("fields"),
                "nextPageToken,files(id,name,mimeType,size,md5Checksum,modifiedTime)");
            if (i > before) {
                EXPECT_TRUE(requests[i].hasQuery("pageToken"));
            }
        }
    }
}

// Deleting is a PATCH that sets trashed; the trashed file drops out of listings and lastModified.
TEST_F(GoogleDriveTest, DeleteTrashesAndToleratesWhatIsNotThere)
{
    Fake::wait(storage->writeFile("a/note.md", "x"));
    const QString id = emulator.fileAt("Folivra/a/note.md")->id;

    Fake::wait(storage->deleteFile("a/note.md"));
    EXPECT_EQ(lastRequest().method, "PATCH");
    EXPECT_EQ(lastRequest().body, "{\"trashed\":true}");
    EXPECT_TRUE(emulator.file(id)->explicitlyTrashed);
    EXPECT_TRUE(Fake::wait(storage->list("a")).isEmpty());

    // Gone now: no trash request at all.
    const qsizetype before = requestCount();
    // Its lookup now finds nothing, so no PATCH is sent and the call still succeeds.
    Fake::wait(storage->deleteFile("a/note.md"));
    EXPECT_TRUE(traffic(before).filter("PATCH").isEmpty());
    EXPECT_FALSE(Fake::wait(storage->lastModified("a/note.md")));

    // A trash request answered 404 (someone else removed it meanwhile) is success.
    Fake::wait(storage->writeFile("b.md", "x"));
    // The fault targets the file's own path, so the lookups on the bare files path still go
    // through.
    emulator.failNext(404, 1, "/drive/v3/files/" + emulator.fileAt("Folivra/b.md")->id);
    Fake::wait(storage->deleteFile("b.md"));
}

// Each case runs in a fresh world with two faults queued on the path prefix; one pending fault
// afterwards proves that the call gave up after the first one.
TEST_F(GoogleDriveTest, RefusedRequestsRaiseTheirTextsWithoutRetry)
{
    struct Case
    {
        const char *expected;
        int status;
        const char *pathPrefix;
        std::function<void(Core::GoogleDriveStorage &)> call;
        bool rootFirst = true;
    };
    const Case cases[] = {
        {"Drive list root: 500 {", 500, "/drive/v3/files",
            [](auto &s) { Fake::wait(s.ensureRootFolder()); }, false},
        {"Drive create folder: 403 {", 403, "/drive/v3/files",
            [](auto &s) { Fake::wait(s.ensureDir("x")); }},
        {"Drive list: 503 {", 503, "/drive/v3/files", [](auto &s) { Fake::wait(s.list("")); }},
        {"Drive read r.md: 500", 500, "/drive/v3/files/",
            [](auto &s) { Fake::wait(s.readFile("r.md")); }},
        {"Drive create new.md: 429 {", 429, "/upload/",
            [](auto &s) { Fake::wait(s.writeFile("new.md", "x")); }},
        {"Drive update r.md: 500 {", 500, "/upload/",
            [](auto &s) { Fake::wait(s.writeFile("r.md", "x")); }},
        {"Drive delete r.md: 403 {", 403, "/drive/v3/files/",
            [](auto &s) { Fake::wait(s.deleteFile("r.md")); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        DriveWorld w;
        // Writing r.md first makes the root and the file exist, so the queued fault hits the
        // request under test rather than the setup; the root-listing case skips this because its
        // target is the very first request.
        if (c.rootFirst) {
            Fake::wait(w.storage->writeFile("r.md", "x"));
            // The lookup of the missing folder goes first and finds nothing, as it would.
            if (QByteArray(c.expected).startsWith("Drive create folder"))
                w.emulator.answerNext(200, R"({"files":[]})", "/drive/v3/files");
        }
        w.emulator.failNext(c.status, 2, c.pathPrefix);
        const QString text = Fake::errorOf([&] { c.call(*w.storage); });
        EXPECT_TRUE(text.startsWith(c.expected)) << text.toStdString();
        // The text either stops at the status, as the read case may, or carries the JSON error
        // body.
        EXPECT_TRUE(text == c.expected || text.contains("\"error\"")) << text.toStdString();
        // Nothing is retried: the second fault is still waiting.
        EXPECT_EQ(w.emulator.server().pendingFaults(), 1);
    }
    // A read of a file that does not exist fails without any HTTP error, with its own text.
    EXPECT_EQ(Fake::errorOf([&] { Fake::wait(storage->readFile("missing.md")); }),
        "Drive read: not found missing.md");
}

// The error body echoes the access token; the error text must start with the step and status yet
// omit the token.
TEST_F(GoogleDriveTest, ErrorTextsNeverCarryTheTokens)
{
    emulator.failNext(
        500, 1, "/drive/v3/files", "{\"echo\":\"" + signedIn.accessToken.toUtf8() + "\"}");
    const QString text = Fake::errorOf([&] { Fake::wait(storage->ensureRootFolder()); });
    EXPECT_TRUE(text.startsWith("Drive list root: 500 ")) << text.toStdString();
    EXPECT_FALSE(text.contains(signedIn.accessToken));
}

TEST_F(GoogleDriveTest, DroppedConnectionPassesTheNetworkErrorThrough)
{
    // Three dropped connections in a row: the network error surfaces as a Core::Error and no root
    // folder gets created.
    emulator.dropNext(3, "/drive/v3/files");
    EXPECT_THROW(Fake::wait(storage->ensureRootFolder()), Core::Error);
    EXPECT_FALSE(emulator.fileAt("Folivra"));
}

// Renewal happens when fewer than 60 s remain: 59 s left and an hour overdue both renew, while 61
// s does not.
TEST_F(GoogleDriveTest, TokenIsRenewedAMinuteBeforeExpiry)
{
    struct Case
    {
        qint64 expiresInMs;
        bool renewed;
    };
    for (const Case c : {Case {59'000, true}, Case {-3'600'000, true}, Case {61'000, false}}) {
        SCOPED_TRACE(c.expiresInMs);
        DriveWorld w;
        w.storage->setTokens(
            w.signedIn.accessToken, w.signedIn.refreshToken, w.clock.nowMs() + c.expiresInMs);
        Fake::wait(w.storage->ensureRootFolder());

        EXPECT_EQ(w.emulator.server().count("POST", "/token"), c.renewed ? 1 : 0);
        if (!c.renewed) {
            EXPECT_TRUE(w.reports.isEmpty());
            continue;
        }
        ASSERT_EQ(w.reports.size(), 1);
        EXPECT_NE(w.reports[0].access, w.signedIn.accessToken);
        EXPECT_EQ(w.reports[0].refresh, w.signedIn.refreshToken);
        // The renewed expiry is the emulator's 3'599'000 ms counted from now, and the refresh
        // token is kept.
        EXPECT_EQ(w.reports[0].expiresAtMs, w.clock.nowMs() + 3'599'000);
        // The Drive requests carried the new token.
        EXPECT_EQ(
            w.lastRequest().header("authorization"), "Bearer " + w.reports[0].access.toUtf8());
    }
}

// An expiry of now forces a renewal, and the emulator refuses the revoked refresh token with 400;
// nothing is reported, the storage stays connected, and the next call tries again, which makes two
// POSTs to /token.
TEST_F(GoogleDriveTest, RefusedRenewalKeepsTheStoredTokens)
{
    storage->setTokens(signedIn.accessToken, QStringLiteral("1//revoked"), clock.nowMs());
    const QString text = Fake::errorOf([&] { Fake::wait(storage->list("")); });
    EXPECT_TRUE(text.startsWith("Google token refresh: 400 ")) << text.toStdString();
    EXPECT_FALSE(text.contains("1//revoked"));
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_TRUE(storage->isConnected());
    // The next call tries again with the same refresh token.
    EXPECT_THROW(Fake::wait(storage->list("")), Core::Error);
    EXPECT_EQ(emulator.server().count("POST", "/token"), 2);

    // Without a refresh token an expired access token goes out as it is, and Drive refuses it.
    storage->setTokens(signedIn.accessToken, std::nullopt, 0);
    emulator.oauth().revokeAccessTokens();
    EXPECT_TRUE(Fake::errorOf([&] {
        Fake::wait(storage->ensureRootFolder());
    }).startsWith("Drive list root: 401 "));
    EXPECT_EQ(emulator.server().count("POST", "/token"), 2);
}

// connect runs the browser sign-in and reports the new tokens once, with a refresh token; when the
// browser cannot open, connect fails with the auth-required text.
TEST_F(GoogleDriveTest, ConnectSignsInThroughTheBrowserAndReportsTheTokens)
{
    Core::GoogleDriveStorage fresh(network, config, clock, browser);
    QList<TokenReport> seen;
    fresh.setTokenCallback([&](const QString &a, const std::optional<QString> &r, qint64 e) {
        seen.append({a, r, e});
    });
    browser.onOpen = [this](const QUrl &url) { emulator.oauth().openInBrowser(url); };
    Fake::wait(fresh.connect());
    EXPECT_TRUE(fresh.isConnected());
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen[0].refresh);
    EXPECT_EQ(Fake::wait(fresh.ensureRootFolder()), "Folivra");

    Core::GoogleDriveStorage unlucky(network, config, clock, browser);
    browser.setCanOpen(false);
    EXPECT_EQ(
        Fake::errorOf([&] { Fake::wait(unlucky.connect()); }), "Cloud auth required: Google Drive");
}

// The request log is still empty here, since setup issued tokens without HTTP, so an empty log
// proves that no operation sent anything.
TEST_F(GoogleDriveTest, DisconnectedBackEndRefusesEveryOperationWithoutARequest)
{
    storage->disconnect();
    EXPECT_FALSE(storage->isConnected());
    Fake::expectEveryOperationNeedsAuth(*storage, "Cloud auth required: Google Drive");
    EXPECT_TRUE(emulator.server().requests().isEmpty());
}

} // namespace
