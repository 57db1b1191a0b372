/*
 * Tests UpdateManager's download-and-apply path against a local UpdateSite. Each run fetches a
 * file, checks its SHA-256, then hands it either to a recording file opener or, for the .EXE case,
 * to a recording launcher that also records the quit. The fixture stores every changed signal as a
 * phase and progress pair, so tests can check the order Downloading, Verifying, Ready and the
 * progress values. Other cases cover refused links and checksums, hostile file names, a failing
 * opener, a half-delivered body held by the site, and destroying the manager mid-download.
 */
#include "fakes/update_site.h"
#include "platform/installer_launcher.h"
#include "services/update_manager.h"
#include "support/recording_file_opener.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace Folivra;
namespace T = Folivra::Test;
using Core::UpdateInfo;
using Core::UpdateManager;
using Core::UpdatePhase;
using Delivery = T::UpdateSite::Delivery;

namespace {

// Records each started path and exit code and always reports success, so no installer runs and the
// test process never quits.
class RecordingLauncher final : public Core::InstallerLauncher
{
public:
    bool startDetached(const QString &path) override
    {
        started << path;
        return true;
    }
    void quit(int exitCode) override { exitCodes << exitCode; }

    QStringList started;
    QList<int> exitCodes;
};

// Gives a hex digest; one test upper-cases it to show the comparison accepts either case.
QString sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Builds deterministic bytes, 64 KiB by default, each i*31 mod 251; for example, i=9 gives 279 %
// 251 = 28.
QByteArray payload(int size = 64 * 1024)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 31 % 251);
    return bytes;
}

class UpdateDownload : public testing::Test
{
protected:
    QTemporaryDir parent;
    // This folder lies inside the temporary parent but is not created here; the refusal test
    // checks it still does not exist afterwards.
    QString tempDir = parent.filePath(QStringLiteral("tmp"));
    T::UpdateSite site;
    T::RecordingFileOpener opener;
    RecordingLauncher launcher;
    // Declared after the members it uses, so they are initialised before it and destroyed after
    // it.
    UpdateManager manager {{&opener, &launcher, tempDir, site.baseUrl()}};
    QList<std::pair<UpdatePhase, double>> seen;

    void SetUp() override
    {
        QObject::connect(&manager, &UpdateManager::changed, [this] {
            seen.append({manager.phase(), manager.progress()});
        });
    }

    // Builds an UpdateInfo pointing at the given site path and blocks until downloadAndApply
    // finishes, returning its result.
    bool run(const QString &path, const QString &checksum)
    {
        return T::wait(manager.downloadAndApply(UpdateInfo {true, "2", site.url(path), checksum}));
    }

    // Keeps only the progress values emitted while the phase was Downloading, in emission order.
    QList<double> downloadProgress() const
    {
        QList<double> values;
        for (const auto &[phase, progress] : seen) {
            if (phase == UpdatePhase::Downloading)
                values.append(progress);
        }
        return values;
    }
};

TEST_F(UpdateDownload, AZipIsVerifiedAndOpenedAndTheAppKeepsRunning)
{
    const QByteArray bytes = payload();
    site.put(QStringLiteral("/files/Folivra-2.zip"), bytes);
    // The upper-cased checksum still matches, so the digest comparison ignores case.
    EXPECT_TRUE(run(QStringLiteral("/files/Folivra-2.zip"), sha256(bytes).toUpper()));
    EXPECT_EQ(manager.phase(), UpdatePhase::Ready);
    EXPECT_EQ(opener.opened, QStringList {tempDir + "/Folivra-2.zip"});
    // A zip goes to the opener only: nothing is launched and no exit is asked for.
    EXPECT_TRUE(launcher.started.isEmpty());
    EXPECT_TRUE(launcher.exitCodes.isEmpty());
    EXPECT_EQ(seen.front().first, UpdatePhase::Downloading);
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(),
                            [](const auto &s) { return s.first == UpdatePhase::Verifying; }));
    // With a known length the last downloading progress reaches exactly 1.0.
    EXPECT_EQ(downloadProgress().back(), 1.0);
    QFile file(tempDir + "/Folivra-2.zip");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);
}

TEST_F(UpdateDownload, AnInstallerStartsOnItsOwnAndTheAppEnds)
{
    // With this .EXE name the file goes to the launcher, followed by quit with code 0, instead of
    // the opener.
    site.put(QStringLiteral("/Setup.EXE"), "MZ");
    EXPECT_TRUE(run(QStringLiteral("/Setup.EXE"), sha256("MZ")));
    EXPECT_EQ(launcher.started, QStringList {tempDir + "/Setup.EXE"});
    EXPECT_EQ(launcher.exitCodes, QList<int> {0});
    EXPECT_TRUE(opener.opened.isEmpty());
}

TEST_F(UpdateDownload, WithoutContentLengthTheProgressIsUnknown)
{
    const QByteArray bytes = payload();
    // Without Content-Length the first value is 0 and every later one is -1.
    site.put(QStringLiteral("/f.deb"), bytes, Delivery::NoLength);
    EXPECT_TRUE(run(QStringLiteral("/f.deb"), sha256(bytes)));
    const QList<double> progress = downloadProgress();
    ASSERT_GE(progress.size(), 2);
    EXPECT_EQ(progress.front(), 0.0);
    for (qsizetype i = 1; i < progress.size(); ++i)
        EXPECT_EQ(progress[i], -1.0);
}

TEST_F(UpdateDownload, HalfTheBodyIsHalfTheProgress)
{
    const QByteArray bytes = payload(200'000);
    // The site sends half the body and holds the rest until release(); the loop waits at most 200
    // × 25 ms = 5 s.
    site.put(QStringLiteral("/f.deb"), bytes, Delivery::HalfThenHold);
    QCoro::Task<bool> download =
        manager.downloadAndApply(UpdateInfo {true, "2", site.url("/f.deb"), sha256(bytes)});
    for (int i = 0; i < 200 && manager.progress() < 0.5; ++i)
        QTest::qWait(25);
    EXPECT_EQ(manager.phase(), UpdatePhase::Downloading);
    // 100 000 of 200 000 bytes received gives exactly 0.5.
    EXPECT_DOUBLE_EQ(manager.progress(), 0.5);
    site.release();
    EXPECT_TRUE(T::wait(std::move(download)));
    EXPECT_EQ(manager.phase(), UpdatePhase::Ready);
}

TEST_F(UpdateDownload, Failures)
{
    site.put(QStringLiteral("/f.deb"), "real bytes");
    EXPECT_FALSE(run(QStringLiteral("/f.deb"), sha256("other bytes")));
    EXPECT_EQ(manager.phase(), UpdatePhase::Error);
    EXPECT_EQ(manager.error(), QStringLiteral("checksum mismatch"));

    EXPECT_FALSE(run(QStringLiteral("/missing.deb"), sha256("x")));
    EXPECT_EQ(manager.error(), QStringLiteral("HTTP 404"));

    // An empty url fails before any request is made.
    EXPECT_FALSE(T::wait(manager.downloadAndApply(UpdateInfo {true, "2", "", "ab"})));
    EXPECT_EQ(manager.error(), QStringLiteral("no download url"));
    EXPECT_TRUE(opener.opened.isEmpty());

    // A retry after an error starts over at downloading.
    seen.clear();
    // After a checksum mismatch, a 404 and a missing url, a good run starts again at Downloading
    // and clears the error.
    EXPECT_TRUE(run(QStringLiteral("/f.deb"), sha256("real bytes")));
    EXPECT_EQ(seen.front().first, UpdatePhase::Downloading);
    EXPECT_EQ(manager.error(), std::nullopt);
}

// Nothing unverified or from an unexpected place is handed to the system.
TEST_F(UpdateDownload, NoChecksumOrNoHttpsIsRefusedBeforeDownloading)
{
    site.put(QStringLiteral("/f.deb"), "bytes");
    EXPECT_FALSE(run(QStringLiteral("/f.deb"), QString()));
    EXPECT_EQ(manager.error(), QStringLiteral("no checksum for the update file"));

    // A manager whose base URL is another host refuses the fake site's link with this message,
    // before any request.
    UpdateManager elsewhere {{&opener, &launcher, tempDir, QUrl("https://folivra.app")}};
    EXPECT_FALSE(T::wait(
        elsewhere.downloadAndApply(UpdateInfo {true, "2", site.url("/f.deb"), sha256("bytes")})));
    EXPECT_EQ(elsewhere.error(), QStringLiteral("the download link is not https"));

    // The site's own scheme, but another server.
    QUrl otherPort = site.baseUrl();
    // The same scheme and host on the next port is refused as well.
    otherPort.setPort(site.baseUrl().port() + 1);
    EXPECT_FALSE(T::wait(manager.downloadAndApply(
        UpdateInfo {true, "2", otherPort.toString() + "/f.deb", sha256("bytes")})));
    EXPECT_EQ(manager.error(), QStringLiteral("the download link is not https"));

    // None of the refusals made a request or opened anything, and the temporary folder was never
    // created.
    EXPECT_TRUE(site.requests().isEmpty());
    EXPECT_TRUE(opener.opened.isEmpty());
    EXPECT_FALSE(QDir(tempDir).exists());
}

TEST_F(UpdateDownload, ALinkEndingInASlashSavesFolivraUpdate)
{
    site.put(QStringLiteral("/latest/"), "bytes");
    EXPECT_TRUE(run(QStringLiteral("/latest/"), sha256("bytes")));
    EXPECT_EQ(opener.opened, QStringList {tempDir + "/folivra-update"});
}

TEST_F(UpdateDownload, AHostileNameStaysInsideTheTemporaryFolder)
{
    site.put(QStringLiteral("/dl/../../evil.sh"), "bytes");
    // The encoded slashes reach the site as the dot-segment path; the file is saved under the
    // fallback name, and nothing lands in the parent folder.
    EXPECT_TRUE(run(QStringLiteral("/dl/..%2F..%2Fevil.sh"), sha256("bytes")));
    EXPECT_EQ(opener.opened, QStringList {tempDir + "/folivra-update"});
    EXPECT_EQ(QDir(parent.path()).entryList(QDir::Files | QDir::Hidden), QStringList {});
    EXPECT_EQ(QDir(tempDir).entryList(QDir::Files | QDir::Hidden),
              QStringList {"folivra-update"});
}

TEST(UpdateFileName, IsAPlainNameOrFolivraUpdate)
{
    // fileName keeps the decoded last path segment and drops the query. It falls back to
    // folivra-update for an empty or missing segment, "..", a leading dot, a backslash, a drive
    // colon or a newline.
    const std::pair<const char *, const char *> cases[] = {
        {"https://x/dl/folivra_1.0.1_amd64.deb", "folivra_1.0.1_amd64.deb"},
        {"https://x/dl/Folivra%20Setup.exe?sig=1", "Folivra Setup.exe"},
        {"https://x/dl/", "folivra-update"},
        {"https://x", "folivra-update"},
        {"https://x/dl/..%2F..%2Fevil.sh", "folivra-update"},
        {"https://x/dl/..%5Cevil.exe", "folivra-update"},
        {"https://x/dl/a%5Cb.exe", "folivra-update"},
        {"https://x/dl/..", "folivra-update"},
        {"https://x/dl/.bashrc", "folivra-update"},
        {"https://x/dl/C:evil.exe", "folivra-update"},
        {"https://x/dl/a%0Ab.deb", "folivra-update"},
    };
    for (const auto &[link, name] : cases)
        EXPECT_EQ(UpdateManager::fileName(QUrl(QString::fromUtf8(link))), QString::fromUtf8(name))
            << link;
}

TEST_F(UpdateDownload, AFailingOpenerIsAFailure)
{
    class NoOpener final : public Core::FileOpener
    {
    public:
        bool open(const QString &) override { return false; }
    } none;
    UpdateManager refused {{&none, &launcher, tempDir, site.baseUrl()}};
    site.put(QStringLiteral("/f.deb"), "bytes");
    EXPECT_FALSE(T::wait(
        refused.downloadAndApply(UpdateInfo {true, "2", site.url("/f.deb"), sha256("bytes")})));
    // The error names the saved file that no application would open.
    EXPECT_EQ(refused.error(), QStringLiteral("no application opens f.deb"));
}

TEST_F(UpdateDownload, DisposingStopsADownloadInFlight)
{
    site.put(QStringLiteral("/f.deb"), payload(), Delivery::HalfThenHold);
    auto owned = std::make_unique<UpdateManager>(
        UpdateManager::Seams {&opener, &launcher, tempDir, site.baseUrl()});
    QCoro::Task<bool> download =
        owned->downloadAndApply(UpdateInfo {true, "2", site.url("/f.deb"), sha256(payload())});
    // Waits until the first half has arrived, so the manager is destroyed while the body is still
    // in flight; the task then resolves to false and nothing is opened.
    for (int i = 0; i < 200 && !site.holding(); ++i)
        QTest::qWait(25);
    owned.reset();
    EXPECT_FALSE(T::wait(std::move(download)));
    EXPECT_TRUE(opener.opened.isEmpty());
}

} // namespace
