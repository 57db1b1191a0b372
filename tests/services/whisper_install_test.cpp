/*
 * Runs Core::Whisper::install() against a local ReleaseHost that answers the release API, archive
 * and model URLs. The fake whisper-cli program is either copied onto the search path or packed
 * into a served zip. The install() helper records every phase and progress pair announced through
 * changed, so tests can check the order of phases and the progress values inside each one.
 * WhisperInstallTest covers a program found on the search path, where only the model is fetched.
 * WhisperPrebuiltTest sets prebuiltAsset, so the release archive is looked up, checked against its
 * sha256 digest, unpacked under home() and probed.
 */
#include "fakes/release_host.h"
#include "wav_bytes.h"
#include "whisper_fixture.h"
#include "zip_maker.h"

#include "support/wait.h"
#include "support/qt_print.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>

#include <gtest/gtest.h>

using namespace Folivra;
using Folivra::Test::RawReply;

namespace {

// These three paths are served by m_host; SetUp points both configured bases at the host, so every
// download goes there.
const QString kApiPath = QStringLiteral("/repos/ggml-org/whisper.cpp/releases/latest");
const QString kModelPath = QStringLiteral("/ggerganov/whisper.cpp/resolve/main/ggml-large-v3-turbo-q5_0.bin");
const QString kZipPath = QStringLiteral("/download/v1.7.6/whisper-bin-x64.zip");

// Random content makes the byte-for-byte check of a downloaded file meaningful.
QByteArray randomBytes(qsizetype n)
{
    QByteArray b(n, '\0');
    for (qsizetype i = 0; i < n; ++i)
        b[i] = char(QRandomGenerator::global()->bounded(256));
    return b;
}

class WhisperInstallTest : public Folivra::Test::WhisperFixture
{
protected:
    void SetUp() override
    {
        m_env.config.githubApiBase = m_host.base();
        // The model base ends with a slash, and the model route is the path that follows it.
        m_env.config.modelDownloadBase = m_host.base() + QStringLiteral("/");
        // The fake program's mode is cleared before and after each test, so a mode set by one test
        // cannot reach another.
        qunsetenv("FOLIVRA_FAKE_WHISPER_MODE");
    }
    void TearDown() override { qunsetenv("FOLIVRA_FAKE_WHISPER_MODE"); }

    struct Step
    {
        Core::WhisperPhase phase;
        double progress;
    };

    // Runs install() and keeps every state it announced.
    bool install()
    {
        // The connection is made before awaiting, so the first announced phase is recorded.
        // Removing all changed connections afterwards keeps a second install() call from recording
        // each step twice.
        QObject::connect(&whisper(), &Core::Whisper::changed, &whisper(), [this] {
            m_steps.append({whisper().phase(), whisper().progress()});
        });
        const bool ok = Folivra::Test::wait(whisper().install());
        QObject::disconnect(&whisper(), &Core::Whisper::changed, nullptr, nullptr);
        return ok;
    }

    // Returns the progress values announced in one phase, in the order they came.
    QList<double> progressIn(Core::WhisperPhase phase) const
    {
        QList<double> values;
        for (const Step &s : m_steps) {
            if (s.phase == phase)
                values.append(s.progress);
        }
        return values;
    }

    // The stand-in on the search path, as a Linux user has it.
    QString programOnPath()
    {
        // The folder name contains a space, so the program path must be passed on intact.
        const QString bin = m_tmp.path() + QStringLiteral("/usr bin");
        m_searchPath = bin;
        return putProgram(bin + QStringLiteral("/whisper-cli"));
    }

    // The release lists the archive with the digest of what serveZip() serves, unless told otherwise.
    void releaseWithAsset(const QString &asset, std::optional<QString> digest = {})
    {
        // The default digest is the sha256 of whatever is routed at kZipPath, so serveZip must run
        // first for it to match.
        if (!digest) {
            const QByteArray zip = m_host.body(kZipPath);
            digest = QStringLiteral("sha256:")
                + QString::fromLatin1(QCryptographicHash::hash(zip, QCryptographicHash::Sha256).toHex());
        }
        QJsonArray assets;
        // A differently named asset is listed first, so the lookup must go by name and not by
        // position.
        assets.append(QJsonObject {{"name", "whisper-blas-bin-x64.zip"},
                                   {"browser_download_url", m_host.base() + "/elsewhere.zip"}});
        QJsonObject listed {{"name", asset}, {"browser_download_url", m_host.base() + kZipPath}};
        // An empty digest string leaves the field out of the listing altogether.
        if (!digest->isEmpty())
            listed.insert("digest", *digest);
        assets.append(listed);
        RawReply api;
        api.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/json; charset=utf-8"));
        api.body = QJsonDocument(QJsonObject {{"tag_name", "v1.7.6"}, {"assets", assets}}).toJson();
        m_host.route(kApiPath, api);
    }

    void serveZip(const QList<Folivra::Test::ZipMember> &members, bool withLength = true)
    {
        const QString zip = m_tmp.path() + QStringLiteral("/built.zip");
        ASSERT_TRUE(Folivra::Test::makeZip(zip, members));
        RawReply reply;
        reply.body = Folivra::Test::readAll(zip);
        // Without a length the reply carries no content-length header.
        reply.noLength = !withLength;
        m_host.route(kZipPath, reply);
    }

    void serveModel(const QByteArray &bytes, bool withLength = true)
    {
        // The model URL only redirects; the bytes come from /cdn/model.bin. A model download
        // therefore costs two requests.
        m_host.route(kModelPath, RawReply::redirect(m_host.base() + QStringLiteral("/cdn/model.bin")));
        RawReply reply;
        reply.body = bytes;
        reply.noLength = !withLength;
        m_host.route(QStringLiteral("/cdn/model.bin"), reply);
    }

    QString model() const { return home() + QStringLiteral("/ggml-large-v3-turbo-q5_0.bin"); }

    // Every file below the temporary root, relative to it.
    QStringList allFiles() const
    {
        QStringList files;
        // The walk is recursive and includes hidden and system files. Sorting makes before and
        // after lists comparable.
        QDirIterator it(m_tmp.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(QDir(m_tmp.path()).relativeFilePath(it.next()));
        files.sort();
        return files;
    }

    Folivra::Test::ReleaseHost m_host;
    QList<Step> m_steps;
};

TEST_F(WhisperInstallTest, WithEverythingInPlaceItProbesAndStoresWithoutDownloading)
{
    const QString program = programOnPath();
    put(model(), "ggml");
    EXPECT_TRUE(install());
    // With the program on the path and the model already present, nothing is requested. Both paths
    // are stored with native separators.
    EXPECT_TRUE(m_host.requests().isEmpty());
    EXPECT_EQ(whisper().phase(), Core::WhisperPhase::ready);
    EXPECT_EQ(whisper().progress(), 1.0);
    EXPECT_EQ(stored(Core::Whisper::kBinarySetting), QDir::toNativeSeparators(program));
    EXPECT_EQ(stored(Core::Whisper::kModelSetting), QDir::toNativeSeparators(model()));
    EXPECT_TRUE(whisper().installed());

    // From ready it checks again and still downloads nothing.
    EXPECT_TRUE(install());
    EXPECT_TRUE(m_host.requests().isEmpty());
}

TEST_F(WhisperInstallTest, OnLinuxOnlyTheModelIsDownloadedThroughARedirect)
{
    programOnPath();
    const QByteArray bytes = randomBytes(350 * 1024);
    serveModel(bytes);
    // A leftover .part file must not survive a successful download.
    put(model() + QStringLiteral(".part"), "left over from a crash");
    EXPECT_TRUE(install());
    EXPECT_EQ(Folivra::Test::readAll(model()), bytes);
    EXPECT_FALSE(QFileInfo::exists(model() + QStringLiteral(".part")));
    // Without prebuiltAsset the release API is never asked. The two requests are the model URL and
    // its redirect target, both sent with the "Folivra" user agent.
    EXPECT_EQ(m_host.count(kApiPath), 0);
    ASSERT_EQ(m_host.requests().size(), 2);
    for (const auto &seen : m_host.requests())
        EXPECT_EQ(seen.userAgent, QByteArray("Folivra"));
    EXPECT_EQ(stored(Core::Whisper::kModelSetting), QDir::toNativeSeparators(model()));

    // Installing, then the model download from −1, at most one report per 100 KiB, then ready.
    ASSERT_GE(m_steps.size(), 3);
    EXPECT_EQ(m_steps.first().phase, Core::WhisperPhase::installing);
    EXPECT_EQ(m_steps.first().progress, -1);
    const QList<double> progress = progressIn(Core::WhisperPhase::downloadingModel);
    EXPECT_EQ(progress.first(), -1);
    EXPECT_GE(progress.size(), 2);
    EXPECT_LE(progress.size(), 1 + 350 / 100);
    for (qsizetype i = 2; i < progress.size(); ++i)
        EXPECT_GT(progress[i], progress[i - 1]);
    // The first real report comes after at least 102400 bytes: 102400 / 358400 ≈ 0.286.
    EXPECT_GE(progress[1], 102400.0 / bytes.size());
    EXPECT_EQ(m_steps.last().phase, Core::WhisperPhase::ready);
}

TEST_F(WhisperInstallTest, WithoutALengthTheModelProgressCountsAgainstItsKnownSize)
{
    programOnPath();
    const QByteArray bytes = randomBytes(400 * 1024);
    serveModel(bytes, false);
    EXPECT_TRUE(install());
    EXPECT_EQ(Folivra::Test::readAll(model()), bytes);
    const QList<double> progress = progressIn(Core::WhisperPhase::downloadingModel).mid(1);
    ASSERT_FALSE(progress.isEmpty());
    for (double p : progress) {
        // With no length, progress is received / kModelSize. Multiplying back must give a whole
        // byte count between 102400 and the 409600 bytes served.
        const double received = p * Core::Whisper::kModelSize;
        EXPECT_NEAR(received, std::round(received), 1e-3);
        EXPECT_GE(received, 102400);
        EXPECT_LE(received, bytes.size());
    }
}

TEST_F(WhisperInstallTest, AShortBodyFailsAndLeavesNothingBehind)
{
    programOnPath();
    m_host.route(kModelPath, [] {
        RawReply r;
        r.body = QByteArray(900, 'm');
        // The reply announces 1000 bytes but sends only 900. The install fails with "900 / 1000
        // bytes", its progress resets to 0, and no model, .part file or setting remains.
        r.announcedLength = 1000;
        return r;
    }());
    EXPECT_FALSE(install());
    EXPECT_EQ(whisper().phase(), Core::WhisperPhase::failed);
    EXPECT_EQ(whisper().error(), QStringLiteral("900 / 1000 bytes"));
    EXPECT_EQ(whisper().progress(), 0);
    EXPECT_FALSE(QFileInfo::exists(model()));
    EXPECT_FALSE(QFileInfo::exists(model() + QStringLiteral(".part")));
    EXPECT_EQ(stored(Core::Whisper::kModelSetting), QString());
}

TEST_F(WhisperInstallTest, AnErrorStatusFailsWithIt)
{
    programOnPath();
    // No model route exists, so the host answers 404 and the error names that status.
    EXPECT_FALSE(install()); // the host knows no model
    EXPECT_EQ(whisper().error(), QStringLiteral("HTTP 404"));
    EXPECT_FALSE(QFileInfo::exists(model() + QStringLiteral(".part")));
}

TEST_F(WhisperInstallTest, NoProgramAnywhereWithoutAPrebuiltRelease)
{
    // With nothing on the search path and no prebuiltAsset, install fails without any request.
    EXPECT_FALSE(install());
    EXPECT_EQ(whisper().error(), QStringLiteral("no binary found"));
    EXPECT_TRUE(m_host.requests().isEmpty());
}

TEST_F(WhisperInstallTest, AProgramThatDoesNotAnswerLikeWhisperIsRefused)
{
    programOnPath();
    // In this mode the program does not answer the probe the way whisper does, so it is refused
    // and not stored.
    qputenv("FOLIVRA_FAKE_WHISPER_MODE", "probe-silent");
    EXPECT_FALSE(install());
    EXPECT_EQ(whisper().error(), QStringLiteral("this is not the program you are looking for"));
    EXPECT_EQ(stored(Core::Whisper::kBinarySetting), QString());
}

TEST_F(WhisperInstallTest, ASecondInstallWhileOneRunsYieldsFalseAtOnce)
{
    programOnPath();
    RawReply slow;
    slow.body = randomBytes(200 * 1024);
    // 200 KiB sent in 50 KiB pieces every 50 ms keeps the first install busy while the second is
    // called.
    slow.pieceBytes = 50 * 1024;
    slow.pieceDelayMs = 50;
    m_host.route(kModelPath, slow);
    std::optional<bool> first;
    // The coroutine starts without being awaited and stores its result in first when it finishes.
    auto run = [](Core::Whisper &w, std::optional<bool> &out) -> QCoro::Task<> { out = co_await w.install(); };
    run(whisper(), first);
    EXPECT_FALSE(Folivra::Test::wait(whisper().install()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.has_value(); }, 10'000));
    EXPECT_TRUE(first.value_or(false));
    // Only the first install downloads the model.
    EXPECT_EQ(m_host.count(kModelPath), 1);
}

class WhisperPrebuiltTest : public WhisperInstallTest
{
protected:
    void SetUp() override
    {
        WhisperInstallTest::SetUp();
        // Naming the release asset makes install fetch the archive from the release API instead of
        // relying on the search path.
        m_env.prebuiltAsset = QString::fromLatin1(Core::Whisper::kReleaseAsset);
    }
};

TEST_F(WhisperPrebuiltTest, DownloadsChecksUnpacksProbesAndGetsTheModel)
{
    // An apostrophe in the home folder reaches the unpacker and the program intact.
    m_env.dirs.appSupport = m_tmp.path() + QStringLiteral("/it's support");
    const QByteArray program = Folivra::Test::readAll(Folivra::Test::fakeWhisperCli());
    // The archive holds a directory entry, two executables and a library, and is served without a
    // length. Release/whisper-cli is the one that must be stored.
    serveZip({{QStringLiteral("Release/"), {}, 040755},
              {QStringLiteral("Release/main"), program, 0100755},
              {QStringLiteral("Release/whisper-cli"), program, 0100755},
              {QStringLiteral("Release/ggml.dll"), randomBytes(300 * 1024)}},
             false);
    releaseWithAsset(QStringLiteral("whisper-bin-x64.zip"));
    serveModel(randomBytes(1000));
    EXPECT_TRUE(install()) << whisper().error().toStdString();
    const QString unpacked = QDir::toNativeSeparators(home() + QStringLiteral("/Release/whisper-cli"));
    EXPECT_EQ(stored(Core::Whisper::kBinarySetting), unpacked);
    EXPECT_TRUE(QFileInfo(unpacked).isExecutable());
    // The archive is gone from home() once unpacked.
    EXPECT_FALSE(QFileInfo::exists(home() + QStringLiteral("/whisper-bin-x64.zip")));
    EXPECT_TRUE(QFileInfo::exists(model()));
    // The archive has no length and no expected size: its progress is unknown.
    const QList<double> zipProgress = progressIn(Core::WhisperPhase::installing);
    EXPECT_GE(zipProgress.size(), 3);
    for (double p : zipProgress)
        EXPECT_EQ(p, -1);
}

// The unpacked program runs at once, so an archive that is not the one the release lists is
// never unpacked.
TEST_F(WhisperPrebuiltTest, AnArchiveThatDoesNotMatchItsDigestIsNotUnpacked)
{
    const QByteArray program = Folivra::Test::readAll(Folivra::Test::fakeWhisperCli());
    serveZip({{QStringLiteral("Release/whisper-cli"), program, 0100755}});
    const QStringList before = allFiles();
    // The first case lists a sha256 digest that differs from the served archive. The other two
    // list none, or one that is not sha256.
    const std::pair<QString, const char *> cases[] = {
        {QStringLiteral("sha256:") + QString(64, QLatin1Char('0')),
         "whisper-bin-x64.zip does not match its sha256 digest"},
        {QString(), "release asset whisper-bin-x64.zip has no sha256 digest"},
        {QStringLiteral("md5:00"), "release asset whisper-bin-x64.zip has no sha256 digest"},
    };
    for (const auto &[digest, error] : cases) {
        SCOPED_TRACE(digest.toStdString());
        releaseWithAsset(QStringLiteral("whisper-bin-x64.zip"), digest);
        EXPECT_FALSE(install());
        EXPECT_EQ(whisper().error(), QString::fromUtf8(error));
        // After each refusal the file tree is exactly as it was before the test.
        EXPECT_EQ(allFiles(), before);
    }
    // Only the mismatching case downloads the archive; a missing sha256 digest fails before any
    // download.
    EXPECT_EQ(m_host.count(kZipPath), 1); // a release without a digest is not even downloaded
}

TEST_F(WhisperPrebuiltTest, AReleaseWithoutTheAssetDownloadsNothing)
{
    // The release lists only other names, so install fails after its single API request, which
    // carries the "Folivra" user agent.
    releaseWithAsset(QStringLiteral("whisper-bin-Win32.zip"));
    EXPECT_FALSE(install());
    EXPECT_EQ(whisper().error(), QStringLiteral("release asset whisper-bin-x64.zip not found"));
    ASSERT_EQ(m_host.requests().size(), 1);
    EXPECT_EQ(m_host.requests().first().path, kApiPath);
    EXPECT_EQ(m_host.requests().first().userAgent, QByteArray("Folivra"));
}

TEST_F(WhisperPrebuiltTest, AnArchiveWithoutAProgram)
{
    // An archive whose only entry is a README has no program to store.
    serveZip({{QStringLiteral("Release/README.txt"), "read me"}});
    releaseWithAsset(QStringLiteral("whisper-bin-x64.zip"));
    EXPECT_FALSE(install());
    EXPECT_EQ(whisper().error(), QStringLiteral("no binary in whisper-bin-x64.zip"));
}

TEST_F(WhisperPrebuiltTest, HostileArchivesAreRefusedAndWriteNothing)
{
    const QByteArray program = Folivra::Test::readAll(Folivra::Test::fakeWhisperCli());
    // The refused entries are paths with ".." (with either separator), absolute paths (Unix or
    // drive letter) and a symbolic link (mode 0120777).
    const std::pair<Folivra::Test::ZipMember, const char *> hostile[] = {
        {{QStringLiteral("../evil"), "x"}, "refused archive entry \"../evil\": \"..\" in its path"},
        {{QStringLiteral("Release/../../../evil"), "x"},
         "refused archive entry \"Release/../../../evil\": \"..\" in its path"},
        {{QStringLiteral("/tmp/evil"), "x"}, "refused archive entry \"/tmp/evil\": absolute path"},
        {{QStringLiteral("C:/evil"), "x"}, "refused archive entry \"C:/evil\": absolute path"},
        {{QStringLiteral("..\\evil"), "x"}, "refused archive entry \"..\\evil\": \"..\" in its path"},
        {{QStringLiteral("Release/link"), "../../../../evil", 0120777},
         "refused archive entry \"Release/link\": a link"},
    };
    const QStringList before = allFiles();
    for (const auto &[member, error] : hostile) {
        SCOPED_TRACE(member.name.toStdString());
        // The hostile entry comes last: everything is checked before anything is written.
        serveZip({{QStringLiteral("Release/whisper-cli"), program, 0100755}, member});
        releaseWithAsset(QStringLiteral("whisper-bin-x64.zip"));
        EXPECT_FALSE(install());
        EXPECT_EQ(whisper().error(), QString::fromUtf8(error));
        QStringList after = allFiles();
        // The test's own built.zip in the temporary root is left out of the comparison.
        after.removeAll(QStringLiteral("built.zip"));
        EXPECT_EQ(after, before);
    }
}

} // namespace
