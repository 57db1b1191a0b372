/*
 * Drives a YandexDiskStorage against an emulated Disk server and a fake clock, checking the exact
 * HTTP requests it sends, its debug log lines, and the sleeps it takes between and after requests.
 * DiskWorld wires the log sink, emulator, config and storage in that order and hands the storage
 * the emulator's token. withRoot creates the root folder, then forget resets the recorded
 * requests, the log and the sleep baseline, so a test sees only its own traffic. Table-driven
 * tests build a fresh DiskWorld per case so injected faults and raised spacing do not carry from
 * one case to the next.
 */
#include "cloud_checks.h"
#include "core/app_config.h"
#include "core/error.h"
#include "core/log.h"
#include "fakes/yandex_emulator.h"
#include "remote_entry_print.h"
#include "support/fake_clock.h"
#include "support/wait.h"
#include "sync/http.h"
#include "sync/yandex_disk_storage.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>

using namespace Folivra;
namespace Fake = Folivra::Test;

namespace {

// A connected Yandex back end over an emulated Disk, with its debug lines captured.
struct DiskWorld
{
    // The sink is installed before anything else so the storage's lines are captured from the
    // start. The emulator configures the config before the storage is built, so the storage is
    // constructed from the config as the emulator left it.
    DiskWorld()
    {
        Core::Log::setSink([this](const QString &line) { log.append(line); });
        emulator.configure(config);
        storage = std::make_unique<Core::YandexDiskStorage>(network, config, clock);
        storage->setToken(emulator.token());
    }
    // The sink lambda captures this, so it is cleared here; otherwise a later log line would
    // append to a destroyed list.
    ~DiskWorld() { Core::Log::setSink({}); }

    // Starts with the root folder in place and nothing recorded.
    void withRoot()
    {
        Fake::wait(storage->ensureRootFolder());
        forget();
    }
    // The clock's sleeps are not cleared, only counted, so sleeps() can return the ones that came
    // after this point.
    void forget()
    {
        emulator.server().clearRequests();
        log.clear();
        sleepsBefore = clock.sleeps().size();
    }
    // Each entry is the method and raw target, e.g. "GET
    // /v1/disk/resources?path=disk%3A%2FFolivra&limit=1".
    QStringList traffic() const
    {
        QStringList lines;
        for (const Fake::HttpRequest &request : emulator.server().requests())
            lines.append(QString::fromLatin1(request.method + ' ' + request.target));
        return lines;
    }
    // Only the tail after the recorded baseline; with 5 earlier sleeps and 7 in total, this
    // returns the last 2.
    QList<qint64> sleeps() const { return clock.sleeps().mid(sleepsBefore); }

    // Members are constructed in declaration order, so the clock exists before the emulator is
    // given its address. The storage is declared after the objects it is given, so it is destroyed
    // before them.
    Fake::FakeClock clock;
    Fake::YandexEmulator emulator {&clock};
    QNetworkAccessManager network;
    Core::AppConfig config;
    std::unique_ptr<Core::YandexDiskStorage> storage;
    QStringList log;
    qsizetype sleepsBefore = 0;
};

// Mixing in DiskWorld gives each TEST_F body the world's members directly, with one fresh world
// per test.
class YandexDiskTest : public ::testing::Test, public DiskWorld
{
};

// The first call finds no folder (GET 404) and creates it (PUT 201). The second call finds the
// folder and sends only the GET. Every API request carries the OAuth header and asks for JSON.
TEST_F(YandexDiskTest, RootFolderIsCreatedWhenMissing)
{
    EXPECT_EQ(Fake::wait(storage->ensureRootFolder()), "Folivra");
    EXPECT_TRUE(emulator.resource("Folivra")->isDir);
    EXPECT_EQ(traffic(),
        QStringList({"GET /v1/disk/resources?path=disk%3A%2FFolivra&limit=1",
            "PUT /v1/disk/resources?path=disk%3A%2FFolivra"}));
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[0].startsWith("[yandex] ensureRootFolder GET disk:/Folivra -> 404 "
                                  "{\"description\":\"Resource not found.\""));
    EXPECT_EQ(log[1], "[yandex] ensureRootFolder PUT disk:/Folivra -> 201");
    for (const Fake::HttpRequest &request : emulator.server().requests()) {
        EXPECT_EQ(request.header("authorization"), "OAuth " + emulator.token().toUtf8());
        EXPECT_EQ(request.header("accept"), "application/json");
    }

    forget();
    EXPECT_EQ(Fake::wait(storage->ensureRootFolder()), "Folivra");
    EXPECT_EQ(log, QStringList({"[yandex] ensureRootFolder GET disk:/Folivra -> 200"}));
}

// The nested write creates each parent folder in turn, asks for an upload link, then PUTs the
// bytes to that link: four requests, each preceded by the 450 ms spacing.
TEST_F(YandexDiskTest, NestedWriteMakesEachFolderThenUploadsThroughTheLink)
{
    withRoot();
    Fake::wait(storage->writeFile("a/b/note.md", "# Hi\n"));

    const QStringList requests = traffic();
    ASSERT_EQ(requests.size(), 4);
    EXPECT_EQ(requests[0], "PUT /v1/disk/resources?path=disk%3A%2FFolivra%2Fa");
    EXPECT_EQ(requests[1], "PUT /v1/disk/resources?path=disk%3A%2FFolivra%2Fa%2Fb");
    EXPECT_EQ(requests[2],
        "GET /v1/disk/resources/upload?path=disk%3A%2FFolivra%2Fa%2Fb%2Fnote.md&overwrite=true");
    EXPECT_TRUE(requests[3].startsWith("PUT /upload-target/"));
    // The one-time link gets no header of ours.
    EXPECT_TRUE(emulator.server().requests()[3].header("authorization").isEmpty());
    EXPECT_EQ(emulator.content("Folivra/a/b/note.md"), "# Hi\n");
    EXPECT_EQ(log.last(), "[yandex] write a/b/note.md (5 b) -> 201");
    // Four requests, each after the spacing.
    EXPECT_EQ(sleeps(), QList<qint64>({450, 450, 450, 450}));

    // Writing again asks for the folders again (they answer 409) and replaces the content.
    forget();
    Fake::wait(storage->writeFile("a/b/note.md", "two"));
    EXPECT_EQ(traffic().size(), 4);
    EXPECT_TRUE(log[0].startsWith("[yandex] mkdir disk:/Folivra/a -> 409 {"));
    EXPECT_EQ(emulator.content("Folivra/a/b/note.md"), "two");

    EXPECT_EQ(Fake::wait(storage->readFile("a/b/note.md")), "two");
    // The Disk reports whole seconds, so the expected time is truncated: 1234567 ms becomes
    // 1234000.
    EXPECT_EQ(Fake::wait(storage->lastModified("a/b/note.md")),
        emulator.resource("Folivra/a/b/note.md")->modifiedMs / 1000 * 1000);
}

// A file at the root has no parent folder to make, so only the upload-link GET and the upload PUT
// go out.
TEST_F(YandexDiskTest, WritingAtTheRootMakesNoFolderRequest)
{
    withRoot();
    Fake::wait(storage->writeFile("history.db", QByteArray(3, '\0')));
    ASSERT_EQ(traffic().size(), 2);
    EXPECT_TRUE(traffic()[0].startsWith("GET /v1/disk/resources/upload?"));
    EXPECT_EQ(emulator.content("Folivra/history.db"), QByteArray(3, '\0'));
}

// Form encoding turns a space into '+', and escapes a literal '+' as %2B, '&' as %26, '#' as %23
// and '/' as %2F. Request [0] is the PUT for "my notes", so [1] is the upload-link GET. The
// listing returns paths relative to the root folder.
TEST_F(YandexDiskTest, PathsAreFormEncodedInTheQuery)
{
    withRoot();
    Fake::wait(storage->writeFile("my notes/a+b & c#1.md", "x"));
    EXPECT_EQ(emulator.content("Folivra/my notes/a+b & c#1.md"), "x");
    EXPECT_EQ(emulator.server().requests()[1].rawQuery,
        "path=disk%3A%2FFolivra%2Fmy+notes%2Fa%2Bb+%26+c%231.md&overwrite=true");
    EXPECT_EQ(Fake::wait(storage->list("my notes")).value(0).path, "my notes/a+b & c#1.md");
}

// 449 files plus the folder "sub" make 450 entries. With a limit of 200, they come in three pages,
// at offsets 0, 200 and 400, the last holding 50.
TEST_F(YandexDiskTest, ListingPagesByOffsetAndNamesEntries)
{
    emulator.makeDir("Folivra/sub");
    // Zero-padding to three digits turns 7 into "n007.md".
    for (int i = 0; i < 449; ++i)
        emulator.putFile(QStringLiteral("Folivra/n%1.md").arg(i, 3, 10, QLatin1Char('0')), "x");
    // An unparsable modified time leaves the entry's time empty (std::nullopt) instead of failing
    // the listing, as entries[1] shows. That entry still carries the size and md5 the emulator
    // reports.
    emulator.setModifiedText("Folivra/n000.md", "not a time");
    withRoot();

    const QList<Core::RemoteEntry> entries = Fake::wait(storage->list(""));
    ASSERT_EQ(entries.size(), 450);
    // The Disk shows whole seconds.
    const qint64 subModified = emulator.resource("Folivra/sub")->modifiedMs / 1000 * 1000;
    EXPECT_EQ(entries[0], (Core::RemoteEntry {"sub", true, subModified}));
    EXPECT_EQ(entries[1],
        (Core::RemoteEntry {"n000.md", false, std::nullopt, 1, "9dd4e461268c8034f5c8564e155c67a6"}));
    EXPECT_EQ(entries.last().path, "n448.md");

    // The fields parameter asks the Disk for only these fields.
    const QString fields = "_embedded.items.name,_embedded.items.path,_embedded.items.type,"
                           "_embedded.items.size,_embedded.items.md5,_embedded.items.modified,"
                           "_embedded.total,resource_id,created";
    QStringList offsets;
    for (const Fake::HttpRequest &request : emulator.server().requests()) {
        // The offset is taken from the request itself, so this check pins only the other three
        // parameters. The offsets are checked together below.
        EXPECT_EQ(Core::Http::formDecode(request.rawQuery),
            Core::Http::Fields({{"path", "disk:/Folivra"}, {"limit", "200"},
                {"offset", request.queryValue("offset")}, {"fields", fields}}));
        offsets.append(request.queryValue("offset"));
    }
    EXPECT_EQ(offsets, QStringList({"0", "200", "400"}));
    EXPECT_EQ(log,
        QStringList({"[yandex] list disk:/Folivra offset=0 -> 200",
            "[yandex] list disk:/Folivra offset=200 -> 200",
            "[yandex] list disk:/Folivra offset=400 -> 200"}));

    // A listing of a subfolder prefixes each name with that subfolder, relative to the root.
    emulator.putFile("Folivra/sub/deep.md", "x");
    EXPECT_EQ(Fake::wait(storage->list("sub")).value(0).path, "sub/deep.md");
}

TEST_F(YandexDiskTest, ItemsOutsideTheListedFolderAreLeftOutAndAnUnreadablePageFails)
{
    withRoot();
    storage->disconnect();
    storage->setToken(emulator.token());
    // Only z is under the listed folder. y sits in "Folivra2", which shares the text prefix but is
    // another folder, so the check is by folder, not by string prefix. z's numeric modified value
    // gives no time.
    emulator.answerNext(200, R"({"_embedded":{"total":3,"items":[
        {"name":"x.md","path":"disk:/Elsewhere/deep/x.md","type":"file","modified":"2024-05-02T08:15:30+00:00"},
        {"name":"y.md","path":"disk:/Folivra2/y.md","type":"file"},
        {"name":"z","path":"disk:/Folivra/d/z","type":"dir","modified":7}]}})");
    const QList<Core::RemoteEntry> entries = Fake::wait(storage->list("d"));
    EXPECT_EQ(entries, QList<Core::RemoteEntry>({{"d/z", true, std::nullopt}}));
    EXPECT_EQ(log.filter("skipped").size(), 2);
    // An answer without _embedded (a file's path, a foreign page) is no listing.
    emulator.answerNext(200, R"({"name":"f.md","type":"file"})");
    EXPECT_TRUE(Fake::errorOf([&] { Fake::wait(storage->list("f.md")); })
                    .startsWith("Yandex.Disk list disk:/Folivra/f.md: unreadable answer"));
}

// The 429 is retried after a one-second back-off and raises the spacing to 1200 ms. The retry's
// 404 means the file is absent, so lastModified returns nullopt without another try.
TEST_F(YandexDiskTest, ThrottledAnswerRaisesTheSpacing)
{
    withRoot();
    emulator.failNext(429);
    EXPECT_EQ(Fake::wait(storage->lastModified("missing.md")), std::nullopt);
    // Spacing, the 429, a one-second back-off, the new spacing, then the 404 (not retried).
    EXPECT_EQ(sleeps(), QList<qint64>({450, 1000, 1200}));
    EXPECT_EQ(traffic().size(), 2);
    EXPECT_EQ(storage->spacingMs(), 1200);

    // The raised spacing persists into the next operation, and the delete's 404 is logged but not
    // raised.
    forget();
    Fake::wait(storage->deleteFile("missing.md"));
    EXPECT_EQ(sleeps(), QList<qint64>({1200}));
    EXPECT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].startsWith("[yandex] delete disk:/Folivra/missing.md -> 404 {"));
}

// A Retry-After of 7 replaces the one-second back-off with 7000 ms. After seven calm 404 answers,
// the spacing is back at 450.
TEST_F(YandexDiskTest, SpacingReturnsToNormalAfterCalmAnswersAndRetryAfterIsHonoured)
{
    withRoot();
    emulator.injectFault({.status = 429, .headers = {{"Retry-After", "7"}}});
    EXPECT_EQ(Fake::wait(storage->lastModified("missing.md")), std::nullopt);
    // The server's seven seconds instead of the one-second back-off.
    EXPECT_EQ(sleeps(), QList<qint64>({450, 7000, 1200}));
    EXPECT_EQ(storage->spacingMs(), 1200);

    for (int i = 0; i < 7; ++i)
        Fake::wait(storage->lastModified("missing.md"));
    EXPECT_EQ(storage->spacingMs(), 450);
    forget();
    Fake::wait(storage->lastModified("missing.md"));
    EXPECT_EQ(sleeps(), QList<qint64>({450}));
}

// For the 5xx cases, the back-off doubles from 1000 ms and is capped at 20000 ms (1000, 2000,
// 4000, 8000, 16000, 20000), with the normal spacing before every attempt. The 503 case gives up
// after seven attempts and raises its error. The 500 case succeeds on the seventh. A 403 is
// treated like throttling and raises the spacing to 1200. 404 and 401 are not retried.
TEST_F(YandexDiskTest, RetryScheduleByStatus)
{
    struct Case
    {
        int status;
        int failures;
        bool succeeds;
        QList<qint64> sleeps;
        qint64 spacingAfter;
    };
    const Case cases[] = {
        {503, 7, false, {450, 1000, 450, 2000, 450, 4000, 450, 8000, 450, 16000, 450, 20000, 450},
            450},
        {500, 6, true, {450, 1000, 450, 2000, 450, 4000, 450, 8000, 450, 16000, 450, 20000, 450},
            450},
        {403, 2, true, {450, 1000, 1200, 2000, 1200}, 1200},
        {404, 1, false, {450}, 450},
        {401, 1, false, {450}, 450},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        DiskWorld w;
        w.withRoot();
        w.emulator.putFile("Folivra/old.md", "x");
        // Faults apply only to targets under "/v1/disk/resources", so the upload and download
        // links are not affected.
        w.emulator.failNext(c.status, c.failures, "/v1/disk/resources");
        const QString text = Fake::errorOf([&] { Fake::wait(w.storage->deleteFile("old.md")); });

        // A delete that meets 404 finds nothing to remove and raises no error.
        if (c.succeeds || c.status == 404) {
            EXPECT_EQ(text, "(no error)");
        } else {
            EXPECT_TRUE(
                text.startsWith(QStringLiteral("Yandex.Disk delete old.md: %1 {").arg(c.status)))
                << text.toStdString();
        }
        // A success adds the one attempt that got through to the failed ones.
        EXPECT_EQ(w.traffic().size(), c.succeeds ? c.failures + 1 : c.failures);
        EXPECT_EQ(w.sleeps(), c.sleeps);
        EXPECT_EQ(w.storage->spacingMs(), c.spacingAfter);
        EXPECT_EQ(w.log.size(), 1); // one line per request, whatever the attempts
        // The file is still there exactly when the delete did not succeed.
        EXPECT_EQ(w.emulator.resource("Folivra/old.md").has_value(), !c.succeeds);
    }
}

// Each failing request raises "Yandex.Disk <operation> <path>: <status>" followed by the answer
// body when there is one. A status of 0 injects no fault, so the emulator's own 404 for a missing
// resource is used.
TEST_F(YandexDiskTest, RefusedRequestsRaiseTheirTexts)
{
    struct Case
    {
        const char *expected;
        int status;
        const char *pathPrefix;
        std::function<void(Core::YandexDiskStorage &)> call;
    };
    const Case cases[] = {
        {"Yandex.Disk list: 401 {", 401, "/v1/", [](auto &s) { Fake::wait(s.ensureRootFolder()); }},
        {"Yandex.Disk list: 404 {", 0, "", [](auto &s) { Fake::wait(s.list("nowhere")); }},
        {"Yandex.Disk download url none.md: 404 {", 0, "",
            [](auto &s) { Fake::wait(s.readFile("none.md")); }},
        {"Yandex.Disk read r.md: 410", 410, "/download-target/",
            [](auto &s) { Fake::wait(s.readFile("r.md")); }},
        {"Yandex.Disk upload url w.md: 409 {", 409, "/v1/disk/resources/upload",
            [](auto &s) { Fake::wait(s.writeFile("w.md", "x")); }},
        {"Yandex.Disk write w.md: 413 {", 413, "/upload-target/",
            [](auto &s) { Fake::wait(s.writeFile("w.md", "x")); }},
        {"Yandex.Disk delete r.md: 423 {", 423, "/v1/",
            [](auto &s) { Fake::wait(s.deleteFile("r.md")); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        DiskWorld w;
        w.withRoot();
        w.emulator.putFile("Folivra/r.md", "x");
        if (c.status)
            w.emulator.failNext(c.status, 1, c.pathPrefix);
        const QString text = Fake::errorOf([&] { c.call(*w.storage); });
        EXPECT_TRUE(text.startsWith(c.expected)) << text.toStdString();
        // The text either stops at the status or carries a JSON body that ends with a brace.
        EXPECT_TRUE(text == c.expected || text.endsWith("}")) << text.toStdString();
    }

    // The root folder cannot be created.
    DiskWorld w;
    // The 507 hits the root GET and is not retried, so the two queued 409s are never used and are
    // cleared below.
    w.emulator.failNext(507, 1, "/v1/");
    w.emulator.failNext(409, 1, "/v1/");
    w.emulator.failNext(409, 1, "/v1/");
    // 507 is not retried; the listing error names it.
    EXPECT_TRUE(Fake::errorOf([&] {
        Fake::wait(w.storage->ensureRootFolder());
    }).startsWith("Yandex.Disk list: 507 {"));
    w.emulator.server().clearFaults();
    // Here the GET answers 404 and the creating PUT gets 409. Unlike a folder made during a write,
    // this 409 is raised.
    w.emulator.failNext(404, 1, "/v1/");
    w.emulator.failNext(409, 1, "/v1/");
    EXPECT_TRUE(Fake::errorOf([&] {
        Fake::wait(w.storage->ensureRootFolder());
    }).startsWith("Yandex.Disk create folder: 409 {"));
}

// The delete sends permanently=false, so the folder goes to the trash with its contents. The
// second delete meets 404, which is logged and tolerated, so the folder is trashed only once.
TEST_F(YandexDiskTest, DeleteMovesToTheTrashAndToleratesWhatIsNotThere)
{
    withRoot();
    emulator.putFile("Folivra/d/one.md", "1");
    emulator.putFile("Folivra/d/two.md", "2");
    Fake::wait(storage->deleteFile("d"));
    Fake::wait(storage->deleteFile("d"));
    EXPECT_EQ(emulator.trashed(), QStringList({"Folivra/d"}));
    EXPECT_FALSE(emulator.resource("Folivra/d/one.md"));
    EXPECT_EQ(
        emulator.server().requests()[0].rawQuery, "path=disk%3A%2FFolivra%2Fd&permanently=false");
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0], "[yandex] delete disk:/Folivra/d -> 202");
    EXPECT_TRUE(log[1].startsWith("[yandex] delete disk:/Folivra/d -> 404 {\"description\""));
}

// The 20 ms response delay makes requests overlap unless the storage serialises them. The four
// tasks are created before any is awaited, yet at most one request is ever in flight.
TEST_F(YandexDiskTest, RequestsGoOutOneAtATimeInTheOrderAsked)
{
    withRoot();
    emulator.putFile("Folivra/r.md", "r");
    emulator.server().setResponseDelayMs(20);
    // Both the request and the HTTP client's own resend on a fresh connection are dropped.
    emulator.dropNext(2, "/v1/disk/resources/download");

    // Started together, without waiting for one another.
    QCoro::Task<> write = storage->writeFile("w.md", "w");
    QCoro::Task<QByteArray> read = storage->readFile("r.md");
    QCoro::Task<QList<Core::RemoteEntry>> listing = storage->list("");
    QCoro::Task<std::optional<qint64>> time = storage->lastModified("r.md");

    Fake::wait(std::move(write));
    EXPECT_THROW(Fake::wait(std::move(read)), Core::Error); // its connection was dropped
    // The listing ran before the write's upload, so it sees only r.md.
    EXPECT_EQ(Fake::wait(std::move(listing)).size(), 1); // the upload comes after it
    EXPECT_TRUE(Fake::wait(std::move(time)));

    EXPECT_EQ(emulator.server().maxInFlight(), 1);
    // In the order asked: the write's upload goes out only once its link has come, so it queues
    // behind the requests the other operations asked for meanwhile.
    QStringList order;
    for (const Fake::HttpRequest &request : emulator.server().requests()) {
        // Upload targets vary per link, so they collapse to "upload". Consecutive repeats collapse
        // too, so the listing's and lastModified's GETs on the same path count once.
        const QString what = request.path.startsWith("/upload-target/") ? "upload" : request.path;
        if (order.isEmpty() || order.last() != what)
            order.append(what);
    }
    EXPECT_EQ(order,
        QStringList({"/v1/disk/resources/upload", "/v1/disk/resources/download",
            "/v1/disk/resources", "upload"}));
}

// Once disconnected, every operation raises the auth-required error naming the service, and not
// one request reaches the server.
TEST_F(YandexDiskTest, DisconnectedBackEndRefusesEveryOperationWithoutARequest)
{
    storage->disconnect();
    EXPECT_FALSE(storage->isConnected());
    Fake::expectEveryOperationNeedsAuth(
        *storage, QStringLiteral("Cloud auth required: Яндекс.Диск"));
    EXPECT_TRUE(emulator.server().requests().isEmpty());
}

// The URL asks for the token response type with the emulator's client id and forced confirmation.
// A default config points at the public Yandex OAuth page.
TEST_F(YandexDiskTest, AuthorizeUrlAsksForATokenForThisApplication)
{
    EXPECT_EQ(storage->authorizeUrl().toString(),
        config.yandexOAuthUrl + "?response_type=token&client_id=" + Fake::YandexEmulator::kClientId
            + "&force_confirm=yes");
    Core::AppConfig defaults;
    EXPECT_EQ(defaults.yandexOAuthUrl, "https://oauth.yandex.ru/authorize");
}

} // namespace
