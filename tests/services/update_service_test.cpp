/*
 * Tests manifest parsing and the update check. parseManifest reads the member of platforms named
 * by the given platform and compares its build with the running one; table cases fix the link
 * fallbacks, checksum pairing, note language and shapes that give nothing, while wrong member
 * types throw Core::Error. UpdateService::check then runs against a local UpdateSite at
 * /downloads/versions.json, where a malformed manifest, a 404 or a refused connection each yield
 * an empty UpdateInfo, and disposing the service mid-request still lets the check finish.
 */
#include "core/error.h"
#include "fakes/update_site.h"
#include "services/update_service.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTest>

using namespace Folivra;
namespace T = Folivra::Test;
using Core::parseManifest;
using Core::UpdateInfo;

namespace {

// Wraps members into a linux platform entry, e.g. "build":2 gives
// {"platforms":{"linux":{"build":2}}}; topLevel must begin with a comma.
QByteArray manifest(const QByteArray &platformMembers, const QByteArray &topLevel = {})
{
    return "{\"platforms\":{\"linux\":{" + platformMembers + "}}" + topLevel + "}";
}

struct ManifestCase
{
    const char *name;
    QByteArray manifest;
    qint64 build;
    UpdateInfo expected;
};

// Lets gtest name a failing case by its description instead of dumping the struct's bytes.
void PrintTo(const ManifestCase &c, std::ostream *os) { *os << c.name; }

class ParseManifest : public testing::TestWithParam<ManifestCase>
{ };

TEST_P(ParseManifest, Reads)
{
    const ManifestCase &c = GetParam();
    const UpdateInfo info = parseManifest(c.manifest, c.build, QStringLiteral("linux"));
    EXPECT_EQ(info.available, c.expected.available);
    EXPECT_EQ(info.version, c.expected.version);
    EXPECT_EQ(info.url, c.expected.url);
    EXPECT_EQ(info.sha256, c.expected.sha256);
    EXPECT_EQ(info.notes, c.expected.notes);
}

// available is true only when the manifest build exceeds the running one (6 > 5 yes, 5 vs 5 no). A
// non-empty installerFileUrl comes first, then installerUrl with installerSha256, then fileUrl,
// then url, the latter two with sha256. Notes take ru over en, fall back to top-level
// release_notes, and any other shape is empty. A missing build counts as 0. Non-objects, non-JSON
// and a missing platform give a default UpdateInfo.
INSTANTIATE_TEST_SUITE_P(Cases, ParseManifest, testing::Values(
    ManifestCase {"equal build is not newer",
        manifest(R"("build":5,"version":"1.0.5","url":"https://x/a.deb")"), 5,
        {false, "1.0.5", "https://x/a.deb", "", ""}},
    ManifestCase {"greater build is offered",
        manifest(R"("build":6,"version":"1.0.6","url":"https://x/a.deb")"), 5,
        {true, "1.0.6", "https://x/a.deb", "", ""}},
    ManifestCase {"empty installerFileUrl falls back to installerUrl and its checksum",
        manifest(R"("build":2,"installerFileUrl":"","installerUrl":"https://x/setup.exe",)"
                 R"("installerSha256":"AB","fileUrl":"https://x/f.zip","sha256":"cd")"), 1,
        {true, "", "https://x/setup.exe", "AB", ""}},
    ManifestCase {"fileUrl without installer links takes sha256, not installerSha256",
        manifest(R"("build":2,"fileUrl":"https://x/f.deb","sha256":"cd","installerSha256":"ab")"),
        1, {true, "", "https://x/f.deb", "cd", ""}},
    ManifestCase {"empty fileUrl falls back to url",
        manifest(R"("build":2,"fileUrl":"","url":"https://x/u.deb","sha256":"cd")"), 1,
        {true, "", "https://x/u.deb", "cd", ""}},
    ManifestCase {"no link at all",
        manifest(R"("build":2,"version":"2")"), 1, {true, "2", "", "", ""}},
    ManifestCase {"notes as an object with only en",
        manifest(R"("build":2,"releaseNotes":{"en":"Faster sync"})"), 1,
        {true, "", "", "", "Faster sync"}},
    ManifestCase {"notes prefer ru over en",
        manifest(R"("build":2,"releaseNotes":{"en":"Faster","ru":"Быстрее"})"), 1,
        {true, "", "", "", "Быстрее"}},
    ManifestCase {"top-level release_notes stand in",
        manifest(R"("build":2)", R"(,"release_notes":"From the top")"), 1,
        {true, "", "", "", "From the top"}},
    ManifestCase {"notes of another shape are none",
        manifest(R"("build":2,"releaseNotes":[1,2])"), 1, {true, "", "", "", ""}},
    ManifestCase {"absent build counts as 0",
        manifest(R"("version":"9")"), 0, {false, "9", "", "", ""}},
    ManifestCase {"not an object", "[1,2]", 0, {}},
    ManifestCase {"not JSON", "<html>", 0, {}},
    ManifestCase {"another platform only",
        R"({"platforms":{"windows":{"build":9,"installerUrl":"https://x/s.exe"}}})", 0, {}}));

TEST(ParseManifestTypes, WrongMemberTypesRaise)
{
    // A build given as text and a fileUrl given as a number both raise instead of being ignored.
    EXPECT_THROW(parseManifest(manifest(R"("build":"7")"), 1, QStringLiteral("linux")),
                 Core::Error);
    EXPECT_THROW(parseManifest(manifest(R"("build":7,"fileUrl":12)"), 1, QStringLiteral("linux")),
                 Core::Error);
}

TEST(ParseManifestTypes, ReadsTheRunningPlatformsMember)
{
    // Both platforms are present, so the url shows which member the platform argument selected.
    const QByteArray both = R"({"platforms":{"windows":{"build":3,"installerUrl":"https://x/s.exe"},)"
                            R"("linux":{"build":4,"fileUrl":"https://x/f.deb"}}})";
    EXPECT_EQ(parseManifest(both, 1, QStringLiteral("windows")).url, "https://x/s.exe");
    EXPECT_EQ(parseManifest(both, 1, QStringLiteral("linux")).url, "https://x/f.deb");
#ifdef Q_OS_WIN
    EXPECT_EQ(Core::manifestPlatform(), "windows");
#else
    EXPECT_EQ(Core::manifestPlatform(), "linux");
#endif
}

// Runs one check to completion as version 1.0.0 with the given build, then disposes the service
// before returning.
UpdateInfo checkAgainst(const QString &site, const QString &buildNumber)
{
    Core::UpdateService service(site, {QStringLiteral("1.0.0"), buildNumber},
                                QStringLiteral("linux"));
    UpdateInfo info = T::wait(service.check());
    service.dispose();
    return info;
}

TEST(UpdateCheck, ReadsTheSitesManifest)
{
    T::UpdateSite site;
    site.put(QStringLiteral("/downloads/versions.json"),
             manifest(R"("build":3,"version":"1.0.2","fileUrl":"https://x/f.deb","sha256":"ab")"));
    const UpdateInfo info = checkAgainst(site.baseUrl().toString(), QStringLiteral("2"));
    EXPECT_EQ(info, (UpdateInfo {true, "1.0.2", "https://x/f.deb", "ab", ""}));
    // The check makes exactly one request, at this path.
    EXPECT_EQ(site.requests(), QStringList {"/downloads/versions.json"});
}

TEST(UpdateCheck, EveryFailureIsTheEmptyResult)
{
    T::UpdateSite site;
    // build as text: the manifest is malformed
    site.put(QStringLiteral("/downloads/versions.json"), manifest(R"("build":"3","version":"x")"));
    EXPECT_EQ(checkAgainst(site.baseUrl().toString(), QStringLiteral("1")), UpdateInfo {});

    site.put(QStringLiteral("/downloads/versions.json"), manifest(R"("build":3)"),
             T::UpdateSite::Delivery::Whole, 404);
    EXPECT_EQ(checkAgainst(site.baseUrl().toString(), QStringLiteral("1")), UpdateInfo {});

    // Listening on port 0 picks a free port; closing it leaves a port where the connection is
    // refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    EXPECT_EQ(checkAgainst(QStringLiteral("http://127.0.0.1:%1").arg(port), QStringLiteral("1")),
              UpdateInfo {});
}

TEST(UpdateCheck, ABuildNumberThatIsNotANumberCountsAsZero)
{
    T::UpdateSite site;
    site.put(QStringLiteral("/downloads/versions.json"), manifest(R"("build":1)"));
    // "dev" counts as build 0, so manifest build 1 is newer; the next line shows surrounding
    // spaces are ignored, " 12 " giving 12.
    EXPECT_TRUE(checkAgainst(site.baseUrl().toString(), QStringLiteral("dev")).available);
    EXPECT_EQ(Core::PackageInfo({QStringLiteral("1"), QStringLiteral(" 12 ")}).build(), 12);
}

TEST(UpdateCheck, TheServiceMayGoWhileTheCheckTravels)
{
    T::UpdateSite site;
    site.put(QStringLiteral("/downloads/versions.json"), manifest(R"("build":9)"),
             T::UpdateSite::Delivery::HalfThenHold);
    auto service = std::make_unique<Core::UpdateService>(
        site.baseUrl().toString(), Core::PackageInfo {QStringLiteral("1"), QStringLiteral("1")},
        QStringLiteral("linux"));
    QCoro::Task<UpdateInfo> check = service->check();
    for (int i = 0; i < 200 && !site.holding(); ++i)
        QTest::qWait(25);
    // The site now holds the second half, so disposing and destroying the service happen while the
    // request is open; after release the check still completes with build 9 > 1.
    ASSERT_TRUE(site.holding());
    service->dispose();
    service.reset();
    site.release();
    EXPECT_TRUE(T::wait(std::move(check)).available);
}

} // namespace
