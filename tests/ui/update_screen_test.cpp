/*
 * Drives the update screen, in German, against a fake update site through each of its phases:
 * checking the manifest, showing notes, downloading, verifying the SHA-256 and handing the package
 * to a recording file opener. Each test builds its own Test::UpdateSite, puts the manifest and
 * files on it, and sometimes holds a delivery half way so that a phase can be seen. It then opens
 * a screen through open(), which wires in the recording browser, the recording opener and a
 * launcher that starts nothing. The tests read the screen's state through accessors such as
 * checking(), result() and manager().phase(). init clears the opener's record, so the count of
 * handed-over files belongs to the current test alone.
 */
#include "fakes/update_site.h"
#include "l10n/app_l10n_delegate.h"
#include "support/recording_browser.h"
#include "support/recording_file_opener.h"
#include "ui/screens/update_screen.h"
#include "ui/theme.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace Folivra;
using Core::UpdatePhase;
using Delivery = Test::UpdateSite::Delivery;

namespace {

// With FOLIVRA_SCREENSHOTS set, keeps a picture of the screen for review.
void shoot(QWidget &widget, const QString &name)
{
    // Screenshots are opt-in: with the variable unset or empty, nothing is written and a normal
    // run leaves no files behind.
    const QString dir = qEnvironmentVariable("FOLIVRA_SCREENSHOTS");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    // A short wait lets pending paint events reach the widget before grab takes its picture.
    QTest::qWait(50);
    widget.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

QString sha256(const QByteArray &bytes)
{
    // Gives lower-case hex; one test sends it upper-cased to show that the screen's comparison
    // ignores case.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// startDetached reports failure and quit fails the test, so nothing here starts an installer or
// ends the app; the hand-over is seen only through the file opener.
class NoLauncher final : public Core::InstallerLauncher
{
public:
    bool startDetached(const QString &) override { return false; }
    void quit(int) override { QFAIL("the app must keep running"); }
};

} // namespace

class UpdateScreenTest : public QObject
{
    Q_OBJECT

private:
    // The screen reports version 1.0.0 and the given build; with the default build "1", a manifest
    // build of 2 is newer and a build of 1 is the same. Downloads go to "tmp" under the test's
    // temporary folder, which is where the first test later looks for the saved package.
    std::unique_ptr<Ui::UpdateScreen> open(const QString &site, const QString &buildNumber = "1")
    {
        auto screen = std::make_unique<Ui::UpdateScreen>(
            *m_l10n, Ui::UpdateScreen::Deps {site, &m_browser, &m_opener, &m_launcher,
                                             {QStringLiteral("1.0.0"), buildNumber},
                                             m_temp.filePath(QStringLiteral("tmp"))});
        // A fixed size keeps screenshots comparable and gives the notes-width check a known window
        // to be narrower than.
        screen->resize(720, 640);
        screen->show();
        return screen;
    }

    // The product site as scripts/build-site makes it, offering the package as a newer build.
    QString buildSite(const QString &base, const QByteArray &deb)
    {
        // The package is written where the script can read it through --deb.
        const QString debPath = m_temp.filePath(QStringLiteral("folivra_1.0.0_amd64.deb"));
        QFile file(debPath);
        // A failed open or a short write gives an empty path, which the caller's QVERIFY turns
        // into a failure.
        if (!file.open(QIODevice::WriteOnly) || file.write(deb) != deb.size())
            return {};
        file.close();
        const QString out = m_temp.filePath(QStringLiteral("site"));
        QProcess script;
        // FOLIVRA_SOURCE_DIR is a string literal pasted in front of the script path; "--build 2"
        // makes the offered package newer than the build "1" that open() uses by default.
        script.start(QStringLiteral("python3"),
                     {QStringLiteral(FOLIVRA_SOURCE_DIR "/scripts/build-site"), "--out", out,
                      "--base", base, "--build", "2", "--deb", debPath});
        // Gives up after 60 seconds or on a non-zero exit, logging the script's stderr and
        // returning an empty path.
        if (!script.waitForFinished(60'000) || script.exitCode() != 0) {
            qWarning() << script.readAllStandardError();
            return {};
        }
        return out;
    }

    // German strings: the first changelog item and the progress text compared below come from the
    // "de" localisation.
    std::unique_ptr<Core::AppL10n> m_l10n = Core::AppL10nDelegate::load(QStringLiteral("de"));
    Ui::Theme m_theme;
    QTemporaryDir m_temp;
    Test::RecordingBrowser m_browser;
    Test::RecordingFileOpener m_opener;
    NoLauncher m_launcher;

private slots:
    // A fixed light theme and seed colour keep the screenshots the same from run to run.
    void initTestCase()
    {
        m_theme.setBrightnessOverride(Core::Brightness::Light);
        m_theme.apply(0xFF4C7DF0);
    }
    void init() { m_opener.opened.clear(); }

    // The whole way against the site the script builds: check, notes, download, checksum and
    // the package handed to the system's installer.
    void findsDownloadsVerifiesAndHandsOverThePackage()
    {
        // The deb is "!<arch>\n" (8 bytes) plus 300,000 bytes, 300,008 in all; held half way,
        // exactly half of it has arrived.
        Test::UpdateSite site;
        const QByteArray deb = QByteArray("!<arch>\n") + QByteArray(300'000, 'd');
        const QString folder = buildSite(site.baseUrl().toString(), deb);
        QVERIFY(!folder.isEmpty());
        site.serveFolder(folder);
        // One changelog: the site publishes the very file the program carries.
        QFile published(folder + QStringLiteral("/downloads/changelog.json"));
        QFile builtIn(QString::fromLatin1(Core::kBuiltInChangelog));
        QVERIFY(published.open(QIODevice::ReadOnly) && builtIn.open(QIODevice::ReadOnly));
        // The published changelog must match the built-in one byte for byte.
        QCOMPARE(published.readAll(), builtIn.readAll());
        // The package trickles: half, then a pause the test ends.
        site.put(QStringLiteral("/downloads/folivra_1.0.0_amd64.deb"), deb, Delivery::HalfThenHold);

        // The manifest too, so the check can be seen under way.
        QFile manifest(folder + QStringLiteral("/downloads/versions.json"));
        QVERIFY(manifest.open(QIODevice::ReadOnly));
        site.put(QStringLiteral("/downloads/versions.json"), manifest.readAll(),
                 Delivery::HalfThenHold);

        // The check starts as the screen opens; the held manifest keeps it in the checking state
        // until the release below.
        auto screen = open(site.baseUrl().toString());
        QTRY_VERIFY(site.holding());
        QVERIFY(screen->checking());
        shoot(*screen, QStringLiteral("update-checking"));
        // The first release frees the manifest; the package, put with the same hold, is held again
        // once the download reaches its half.
        site.release();
        QTRY_VERIFY(!screen->checking());
        QVERIFY(screen->result()->available);
        QCOMPARE(screen->result()->version, QStringLiteral("1.0.0"));
        QCOMPARE(screen->result()->sha256, sha256(deb));
        QTRY_VERIFY(screen->whatsNew().has_value());
        QCOMPARE(screen->whatsNew()->items.first(),
                 QStringLiteral("Notizen in Markdown mit Live-Vorschau neben dem Text"));
        QTRY_VERIFY(screen->notesView() && screen->notesView()->isVisible());
        QVERIFY(screen->notesView()->width() <= Ui::UpdateScreen::kNotesMaxWidth);
        QVERIFY(screen->installButton()->isVisible());
        shoot(*screen, QStringLiteral("update-available"));

        QTest::mouseClick(screen->installButton(), Qt::LeftButton);
        // Half of 300,008 bytes gives a progress of 0.5; the bar reads 500, so it counts in
        // thousandths, and the text ends in " 50%".
        QTRY_COMPARE(screen->manager().progress(), 0.5);
        QCOMPARE(screen->downloadText()->text(), m_l10n->updateProgress() + QStringLiteral(" 50%"));
        QCOMPARE(screen->downloadBar()->value(), 500);
        QVERIFY(!screen->installButton()->isVisible());
        shoot(*screen, QStringLiteral("update-downloading"));

        site.release();
        // The second release delivers the rest; Ready comes only after the checksum matched, and
        // the opener has received the path under the tmp folder.
        QTRY_COMPARE(screen->manager().phase(), UpdatePhase::Ready);
        const QString saved = m_temp.filePath(QStringLiteral("tmp/folivra_1.0.0_amd64.deb"));
        QCOMPARE(m_opener.opened, QStringList {saved});
        shoot(*screen, QStringLiteral("update-verified-handed-over"));

        QTest::mouseClick(screen->siteButton(), Qt::LeftButton);
        // The site button opens the site's base URL, the same one the screen was given.
        QCOMPARE(m_browser.opened().last(), site.baseUrl());
    }

    void withoutContentLengthTheBarRunsWithoutAValue()
    {
        Test::UpdateSite site;
        const QByteArray file(100'000, 'z');
        site.put(QStringLiteral("/downloads/versions.json"),
                 QStringLiteral(R"({"platforms":{"linux":{"build":2,"version":"1.0.1","fileUrl":"%1","sha256":"%2"}}})")
                     .arg(site.url("/f.zip"), sha256(file).toUpper())
                     .toUtf8());
        // NoLength serves the file without a Content-Length, so the size is unknown while it
        // downloads.
        site.put(QStringLiteral("/f.zip"), file, Delivery::NoLength);
        auto screen = open(site.baseUrl().toString());
        QTRY_VERIFY(screen->installButton()->isVisible());

        QStringList texts;
        QList<int> barMaxima;
        // Records the text and the bar's maximum on each change in which the download runs with a
        // negative, that is unknown, progress.
        connect(&screen->manager(), &Core::UpdateManager::changed, this, [&] {
            if (screen->manager().phase() == UpdatePhase::Downloading
                && screen->manager().progress() < 0) {
                texts << screen->downloadText()->text();
                barMaxima << screen->downloadBar()->maximum();
            }
        });
        QTest::mouseClick(screen->installButton(), Qt::LeftButton);
        QTRY_COMPARE(screen->manager().phase(), UpdatePhase::Ready);
        QVERIFY(!texts.isEmpty());
        QCOMPARE(texts.first(), m_l10n->updateProgress());
        // A maximum of 0 is what QProgressBar draws as a busy bar when its minimum is 0 as well.
        QCOMPARE(barMaxima.first(), 0);
        QCOMPARE(m_opener.opened.size(), 1); // the upper-case checksum matched
    }

    void aFailureShowsItsReasonAndOffersAnotherTry()
    {
        Test::UpdateSite site;
        // The manifest's checksum is that of "expected", while the file actually served is
        // "something else", so the verification must fail.
        site.put(QStringLiteral("/downloads/versions.json"),
                 QStringLiteral(R"({"platforms":{"linux":{"build":2,"version":"1.0.1","fileUrl":"%1","sha256":"%2","releaseNotes":{"en":"Fixes for the sync"}}}})")
                     .arg(site.url("/f.deb"), sha256("expected"))
                     .toUtf8());
        site.put(QStringLiteral("/f.deb"), "something else");
        auto screen = open(site.baseUrl().toString());
        QTRY_VERIFY(screen->installButton()->isVisible());
        // No published changelog: the manifest's own notes.
        auto *notes = screen->findChild<QLabel *>(QStringLiteral("updateNotesText"));
        QVERIFY(notes);
        QCOMPARE(notes->text(), QStringLiteral("Fixes for the sync"));

        QTest::mouseClick(screen->installButton(), Qt::LeftButton);
        QTRY_COMPARE(screen->manager().phase(), UpdatePhase::Error);
        // The localised failure text is followed by the reason, ": checksum mismatch".
        QCOMPARE(screen->errorText()->text(), m_l10n->updateFailed() + ": checksum mismatch");
        QVERIFY(screen->retryButton()->isVisible());
        QVERIFY(m_opener.opened.isEmpty());
        shoot(*screen, QStringLiteral("update-error"));

        // Serving the matching bytes lets the retry pass verification and reach Ready.
        site.put(QStringLiteral("/f.deb"), "expected");
        QTest::mouseClick(screen->retryButton(), Qt::LeftButton);
        QTRY_COMPARE(screen->manager().phase(), UpdatePhase::Ready);
        QCOMPARE(m_opener.opened.size(), 1);
    }

    void theSameBuildIsUpToDate()
    {
        Test::UpdateSite site;
        // Build 1 equals the screen's own build, so no update is offered.
        site.put(QStringLiteral("/downloads/versions.json"),
                 R"({"platforms":{"linux":{"build":1,"version":"1.0.0"}}})");
        auto screen = open(site.baseUrl().toString());
        QTRY_VERIFY(!screen->checking());
        QVERIFY(!screen->result()->available);
        auto *upToDate = screen->findChild<QLabel *>(QStringLiteral("updateUpToDate"));
        QVERIFY(upToDate && upToDate->isVisible());
        QVERIFY(!screen->installButton()->isVisible());
        shoot(*screen, QStringLiteral("update-up-to-date"));

        // The back button must emit finished exactly once.
        QSignalSpy finished(screen.get(), &Ui::Screen::finished);
        QTest::mouseClick(screen->findChild<QToolButton *>(QStringLiteral("back")), Qt::LeftButton);
        QCOMPARE(finished.count(), 1);
    }

    void leavingDuringTheCheckIsSilent()
    {
        Test::UpdateSite site;
        site.put(QStringLiteral("/downloads/versions.json"),
                 R"({"platforms":{"linux":{"build":5}}})", Delivery::HalfThenHold);
        auto screen = open(site.baseUrl().toString());
        QTRY_VERIFY(site.holding());
        // The screen is destroyed while its check is still waiting; the release and the 100 ms
        // wait then let the late reply arrive with no screen left to receive it, and the test
        // passes only if nothing fails along the way.
        screen.reset();
        site.release();
        QTest::qWait(100);
    }
};

QTEST_MAIN(UpdateScreenTest)
#include "update_screen_test.moc"
