/*
 * Runs the profile screen, as defaultScreenFactories builds it, against Yandex Disk and Google
 * Drive emulators over HTTP inside a Navigator. The first test connects Yandex with a pasted token
 * and Google through a browser sign-in that the emulator completes. It then syncs a new note from
 * the sync screen and checks that both clouds received it, and disconnects both.
 * setConfirmAutoAnswer stands in for every confirmation, and a QSignalSpy on cloudHandled paces
 * the asynchronous steps. The second test opens the licences page and checks each entry's text.
 */
#include "support/state_fixture.h"
#include "support/wait.h"

#include "fakes/google_emulator.h"
#include "fakes/yandex_emulator.h"
#include "l10n/app_l10n_delegate.h"
#include "ui/screens/licenses_screen.h"
#include "ui/screens/profile_screen.h"
#include "ui/screens/screen_factories.h"
#include "ui/screens/sync_screen.h"
#include "ui/screens/yandex_auth_screen.h"
#include "ui/theme.h"
#include "ui/widgets/confirm_action.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/profile_row.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

using namespace Folivra;

namespace {

// With FOLIVRA_SCREENSHOTS unset it returns at once, so ordinary runs write nothing. settle waits
// 100 ms for pending repaints before the grab; passing false captures a passing state, such as a
// sync still running.
void shoot(QWidget &widget, const QString &name, bool settle = true)
{
    const QString dir = qEnvironmentVariable("FOLIVRA_SCREENSHOTS");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    if (settle)
        QTest::qWait(100);
    widget.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace

// The profile as the program builds it, against the two cloud emulators over real HTTP.
class ProfileCloudsTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Core::AppL10n> m_l10n = Core::AppL10nDelegate::load(QStringLiteral("en"));
    Ui::Theme m_theme;

private slots:
    // The default theme is applied once for the whole run, before any widget is built.
    void initTestCase() { m_theme.apply(Core::AppState::kDefaultThemeSeed); }
    // The auto-answer lambdas capture a test's local list by reference, so they are cleared after
    // each test before that list goes away.
    void cleanup() { Ui::setConfirmAutoAnswer({}); }

    void connectsBothCloudsMergesSyncsAndDisconnects();
    void theLicencesPageShowsEveryLibrarysTerms();
};

void ProfileCloudsTest::connectsBothCloudsMergesSyncsAndDisconnects()
{
    Test::StateFixture fixture;
    Test::YandexEmulator yandex(&fixture.clock);
    Test::GoogleEmulator google(&fixture.clock);
    // Both emulators write their settings into the fixture's config ahead of boot(). The note is
    // written before boot, so the library is not empty when a cloud is first connected.
    yandex.configure(fixture.config);
    google.configure(fixture.config);
    fixture.lib.writeFile(QStringLiteral("Ideas/first.md"), "# First\n");
    fixture.boot();
    fixture.settle();
    Core::AppState &state = *fixture.state;

    Ui::Navigator nav;
    const Ui::ScreenFactories factories = Ui::defaultScreenFactories(state, *m_l10n);
    QVERIFY(factories.hasProfile());
    auto *profile = qobject_cast<Ui::ProfileScreen *>(factories.profile());
    QVERIFY(profile);
    nav.setRoot(profile);
    nav.resize(520, 900);
    nav.QWidget::show();
    QVERIFY(profile->syncScreenRow() && profile->updateRow() && profile->licensesRow());
    QStringList asked;
    // Accepts every confirmation and records its title, so the test can check which prompts came
    // up.
    Ui::setConfirmAutoAnswer([&asked](const QString &title) {
        asked.append(title);
        return true;
    });
    // cloudHandled fires once for each finished connect or disconnect, so the four cloud actions
    // below wait for counts 1 to 4.
    QSignalSpy handled(profile, &Ui::ProfileScreen::cloudHandled);

    // Yandex Disk: the token Yandex's page shows, pasted into the sign-in screen.
    profile->yandexButton()->click();
    QTRY_VERIFY(qobject_cast<Ui::YandexAuthScreen *>(nav.top()));
    auto *signIn = qobject_cast<Ui::YandexAuthScreen *>(nav.top());
    signIn->openButton()->click();
    // Exactly one browser opening, whose query carries the client id from the fixture's config.
    QCOMPARE(fixture.browser.opened().size(), 1);
    QCOMPARE(fixture.browser.opened().first().query(),
        QStringLiteral("response_type=token&client_id=%1&force_confirm=yes")
            .arg(fixture.config.yandexClientId));
    signIn->tokenField()->setPlainText(yandex.token());
    signIn->continueButton()->click();
    // Connecting makes real HTTP calls to the emulator, so the wait allows up to 20 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(handled.count(), 1, 20000);
    QVERIFY(state.yandexConnected());
    // Only the merge prompt was asked, and answering it with true uploads the local note.
    QCOMPARE(asked, QStringList {m_l10n->mergeLocalLibraryPrompt()});
    // The merge answered with OK put the local note in the cloud.
    QTRY_VERIFY(yandex.content(QStringLiteral("Folivra/Ideas/first.md")));

    // Google Drive: the browser sign-in, the test playing the browser.
    fixture.browser.onOpen = [&google](const QUrl &url) { google.oauth().openInBrowser(url); };
    // The emulator's OAuth flow takes the URL the app opens and completes the sign-in itself, with
    // no token to paste.
    profile->googleButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(handled.count(), 2, 20000);
    QVERIFY(state.googleConnected());
    // The Google connection raised a second confirmation; its title is not checked.
    QCOMPARE(asked.size(), 2);
    QCOMPARE(profile->googleStatus()->text(), QStringLiteral("OK"));
    // Drive files are matched by name, and a file with that name in the trash does not count.
    auto inDrive = [&google](const QString &name) {
        for (const auto &file : google.files()) {
            if (file.name == name && !file.explicitlyTrashed)
                return true;
        }
        return false;
    };
    QTRY_VERIFY(inDrive(QStringLiteral("first.md")));

    // A new note travels on the next sync, which the sync screen shows.
    fixture.lib.writeFile(QStringLiteral("second.md"), "# Second\n");
    // The rescan is awaited, so the new file is known to the state before the sync starts.
    Test::wait(state.actions().rescan());
    profile->syncScreenRow()->clicked();
    QTRY_VERIFY(qobject_cast<Ui::SyncScreen *>(nav.top()));
    auto *syncScreen = qobject_cast<Ui::SyncScreen *>(nav.top());
    syncScreen->syncButton()->click();
    // The first transfer is on its way while the pass runs.
    QTRY_VERIFY_WITH_TIMEOUT(!syncScreen->activities().isEmpty() || !syncScreen->busy(), 20000);
    shoot(nav, QStringLiteral("sync-screen-during-pass"), /*settle=*/false);
    QTRY_VERIFY_WITH_TIMEOUT(!syncScreen->busy(), 20000);
    QStringList uploads;
    // Only finished uploads count, keyed as cloud id and path and sorted, so the order in which
    // the clouds finish does not matter. Exactly two entries also means first.md was not uploaded
    // again.
    for (const Core::SyncActivityPtr &a : syncScreen->activities()) {
        if (a->op == Core::SyncOp::upload && a->status == Core::SyncStatus::done)
            uploads.append(a->cloudId + QLatin1Char(':') + a->path);
    }
    uploads.sort();
    QCOMPARE(uploads, (QStringList {QStringLiteral("google-drive:second.md"),
                          QStringLiteral("yandex-disk:second.md")}));
    QVERIFY(yandex.content(QStringLiteral("Folivra/second.md")));
    QVERIFY(inDrive(QStringLiteral("second.md")));
    shoot(nav, QStringLiteral("sync-screen"));
    syncScreen->findChild<QToolButton *>(QStringLiteral("back"))->click();
    QTRY_COMPARE(nav.top(), profile);

    // Disconnecting forgets both.
    profile->googleButton()->click();
    QTRY_COMPARE(handled.count(), 3);
    profile->yandexButton()->click();
    QTRY_COMPARE(handled.count(), 4);
    QVERIFY(!state.googleConnected());
    QVERIFY(!state.yandexConnected());
    // With no cloud left, clearing the cache is disabled and the stored Yandex token is gone.
    QVERIFY(!profile->clearCacheRow()->isEnabled());
    QVERIFY(!Test::wait(fixture.credentials.read(QStringLiteral("yandex_disk_token"))));
}

// Takes wide and narrow screenshots of the profile, then opens the licences page from its row.
void ProfileCloudsTest::theLicencesPageShowsEveryLibrarysTerms()
{
    Test::StateFixture fixture;
    fixture.boot();
    fixture.settle();
    Ui::Navigator nav;
    auto *profile = qobject_cast<Ui::ProfileScreen *>(
        Ui::defaultScreenFactories(*fixture.state, *m_l10n).profile());
    nav.setRoot(profile);
    nav.resize(1100, 900);
    nav.QWidget::show();
    shoot(nav, QStringLiteral("profile-wide"));
    nav.resize(480, 1400);
    shoot(nav, QStringLiteral("profile-narrow"));
    profile->licensesRow()->clicked();
    QTRY_VERIFY(qobject_cast<Ui::LicensesScreen *>(nav.top()));
    auto *licences = qobject_cast<Ui::LicensesScreen *>(nav.top());
    // One list row for each entry in LicensesScreen::entries().
    QCOMPARE(licences->list()->count(), int(Ui::LicensesScreen::entries().size()));
    for (int i = 0; i < licences->list()->count(); ++i) {
        // Selecting each row must show more than 200 characters of text; a failure names the
        // library.
        licences->list()->setCurrentRow(i);
        QVERIFY2(licences->text()->toPlainText().size() > 200,
            qPrintable(Ui::LicensesScreen::entries()[i].name));
    }
}

QTEST_MAIN(ProfileCloudsTest)
#include "profile_clouds_test.moc"
