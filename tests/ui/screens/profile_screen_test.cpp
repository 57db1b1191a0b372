/*
 * Tests ProfileScreen over a booted StateFixture whose Yandex Disk is an emulator, with the real
 * sign-in screen opened from a Links callback. World builds the whole stack and waits until the
 * storage figures are known. Each test then drives one control: the last-sync label, the Yandex
 * token sign-in, its cancellation and blank input, the sync interval box, the media threshold
 * slider, the theme swatches, the storage recount and the version line. Checks go both to AppState
 * and, through stored(), to the settings file on disk, so both the live value and the saved one
 * are proven.
 */
#include "support/state_fixture.h"
#include "support/wait.h"

#include "fakes/yandex_emulator.h"
#include "l10n/app_l10n_delegate.h"
#include "sync/sync_manager.h"
#include "ui/screens/build_revision.h"
#include "ui/screens/profile_screen.h"
#include "ui/screens/yandex_auth_screen.h"
#include "ui/theme.h"
#include "ui/widgets/bidi_text.h"
#include "ui/widgets/confirm_action.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/profile_row.h"
#include "ui/widgets/snack_bar.h"
#include "ui/widgets/theme_swatches.h"

#include <QCheckBox>
#include <QDateTime>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QToolButton>
#include <QtTest>

using namespace Folivra;

namespace {

// With FOLIVRA_SCREENSHOTS set, keeps a picture of the window for review.
void shoot(QWidget &widget, const QString &name)
{
    const QString dir = qEnvironmentVariable("FOLIVRA_SCREENSHOTS");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    QTest::qWait(100);
    widget.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace

class ProfileScreenTest : public QObject
{
    Q_OBJECT

private:
    // The profile as the root of a navigator, over a booted state whose Yandex Disk is the
    // emulator's; the sign-in screen is the real one.
    struct World
    {
        // With a refused token the launch sync fails, so no sync has happened yet.
        explicit World(const Core::AppL10n &l10n, bool refusedYandexToken = false)
        {
            yandex.configure(fixture.config);
            // The folder exists and a token is stored, but the emulator then revokes it, so boot
            // finds a saved token that the cloud refuses.
            if (refusedYandexToken) {
                yandex.makeDir(QStringLiteral("Folivra"));
                Test::wait(fixture.credentials.write(QStringLiteral("yandex_disk_token"), yandex.token()));
                yandex.revokeToken();
            }
            fixture.boot();
            fixture.settle();
            Core::AppState &state = *fixture.state;
            Ui::ProfileScreen::Links links;
            // The sign-in callback builds the real YandexAuthScreen with the fixture's browser and
            // a fixed authorize URL.
            links.yandexSignIn = [&l10n, this]() -> Ui::Screen * {
                return new Ui::YandexAuthScreen(l10n, fixture.browser,
                    QUrl(QStringLiteral("https://oauth.example/authorize")));
            };
            profile = new Ui::ProfileScreen(state.actions(), state, l10n, std::move(links));
            nav.setRoot(profile);
            nav.resize(480, 900);
            nav.QWidget::show();
            // Storage is counted after the screen appears, so every test starts only once the
            // figures are there.
            QVERIFY(QTest::qWaitFor([this] { return profile->storageKnown(); }));
        }

        Core::AppState &state() { return *fixture.state; }
        // Reopens the INI file on each call and returns -1 for a missing key, so a match proves
        // the value reached the disk and not just memory.
        qint64 stored(const char *key)
        {
            QSettings file(fixture.settingsPath(), QSettings::IniFormat);
            return file.value(QLatin1String(key), -1).toLongLong();
        }
        // Null whenever the top of the navigator is not the sign-in screen.
        Ui::YandexAuthScreen *signIn() { return qobject_cast<Ui::YandexAuthScreen *>(nav.top()); }

        // Members are built in declaration order and destroyed in reverse, so the navigator goes
        // before the fixture whose state the profile uses, and the emulator outlives both.
        Test::YandexEmulator yandex;
        Test::StateFixture fixture;
        Ui::Navigator nav;
        Ui::ProfileScreen *profile = nullptr;
    };

    std::unique_ptr<Core::AppL10n> m_l10n = Core::AppL10nDelegate::load(QStringLiteral("en"));
    Ui::Theme m_theme;

private slots:
    void initTestCase() { m_theme.apply(Core::AppState::kDefaultThemeSeed); }
    void cleanup() { Ui::setConfirmAutoAnswer({}); }

    void beforeAnySyncTheLastSyncIsNever();
    void pastingATokenConnectsYandexAndEnablesTheCacheRow();
    void cancellingTheSignInChangesNothing();
    void aBlankTokenDoesNotLeaveTheSignIn();
    void syncOffStoresZeroAndStopsTheTimer();
    void sliderPositionsStoreRoundedDays_data();
    void sliderPositionsStoreRoundedDays();
    void aSwatchChangesTheThemeAtOnce();
    void storageFiguresCountTheLibrary();
    void versionLineNamesTheBuildsCommit();
    void versionLineWithoutACheckoutSaysSo();
};

void ProfileScreenTest::beforeAnySyncTheLastSyncIsNever()
{
    World w(*m_l10n, /*refusedYandexToken=*/true);
    // The refused token made the launch sync fail, so nothing has synced yet and the label reads
    // never.
    QVERIFY(!w.state().lastSyncAt());
    QCOMPARE(w.profile->syncRow()->subtitle(), m_l10n->lastSync(m_l10n->neverSynced()));
    QCOMPARE(w.profile->googleStatus()->text(), QStringLiteral("\u2014"));
    QCOMPARE(w.profile->googleButton()->text(), m_l10n->connect());
    // A sync that succeeds is the first one.
    w.fixture.clock.set(QDateTime(QDate(2026, 3, 1), QTime(9, 5)).toMSecsSinceEpoch());
    Test::wait(w.state().disconnectYandexDisk());
    Test::wait(w.state().actions().manualSync());
    QCOMPARE(w.profile->syncRow()->subtitle(),
        m_l10n->lastSync(Ui::keepLeftToRight(QStringLiteral("2026-03-01 09:05"))));
}

void ProfileScreenTest::pastingATokenConnectsYandexAndEnablesTheCacheRow()
{
    World w(*m_l10n);
    QVERIFY(!w.profile->clearCacheRow()->isEnabled());
    QStringList asked;
    Ui::setConfirmAutoAnswer([&asked](const QString &title) {
        asked.append(title);
        // Declining the merge still leaves Yandex connected; only the prompt's title is checked.
        return false;
    });

    QSignalSpy handled(w.profile, &Ui::ProfileScreen::cloudHandled);
    w.profile->yandexButton()->click();
    QVERIFY(QTest::qWaitFor([&w] { return w.signIn() != nullptr; }));
    Ui::YandexAuthScreen *signIn = w.signIn();
    shoot(w.nav, QStringLiteral("yandex-sign-in"));
    signIn->openButton()->click();
    QCOMPARE(w.fixture.browser.opened().size(), 1);
    // Spaces and a trailing newline around the token must not stop the connection.
    signIn->tokenField()->setPlainText(QStringLiteral("  ") + w.yandex.token() + QStringLiteral("\n"));
    signIn->continueButton()->click();

    QTRY_COMPARE_WITH_TIMEOUT(handled.count(), 1, 10000);
    QVERIFY(w.state().yandexConnected());
    QCOMPARE(asked, QStringList {m_l10n->mergeLocalLibraryPrompt()});
    // A successful sign-in returns to the profile and enables cache clearing.
    QCOMPARE(w.nav.top(), w.profile);
    QVERIFY(w.profile->clearCacheRow()->isEnabled());
    QCOMPARE(w.profile->yandexStatus()->text(), QStringLiteral("OK"));
    QCOMPARE(w.profile->yandexButton()->text(), m_l10n->disconnect());

    w.profile->yandexButton()->click();
    QTRY_COMPARE(handled.count(), 2);
    QVERIFY(!w.state().yandexConnected());
    QVERIFY(!w.profile->clearCacheRow()->isEnabled());
}

void ProfileScreenTest::cancellingTheSignInChangesNothing()
{
    World w(*m_l10n);
    QSignalSpy handled(w.profile, &Ui::ProfileScreen::cloudHandled);
    QSignalSpy changed(&w.state(), &Core::AppState::settingsChanged);
    w.profile->yandexButton()->click();
    QVERIFY(QTest::qWaitFor([&w] { return w.signIn() != nullptr; }));
    w.signIn()->tokenField()->setPlainText(w.yandex.token());
    // Leaving by the back button with a token typed in must still report cloudHandled once, yet
    // change no setting, store no token, show no message and touch nothing in the cloud.
    w.signIn()->findChild<QToolButton *>(QStringLiteral("back"))->click();

    QTRY_COMPARE(handled.count(), 1);
    QCOMPARE(w.nav.top(), w.profile);
    QVERIFY(!w.state().yandexConnected());
    QCOMPARE(changed.count(), 0);
    QVERIFY(!Test::wait(w.fixture.credentials.read(QStringLiteral("yandex_disk_token"))));
    QCOMPARE(Ui::currentMessage(w.profile), QString());
    // Nothing reached the cloud either.
    QVERIFY(!w.yandex.resource(QStringLiteral("Folivra")));
}

void ProfileScreenTest::aBlankTokenDoesNotLeaveTheSignIn()
{
    World w(*m_l10n);
    w.profile->yandexButton()->click();
    QVERIFY(QTest::qWaitFor([&w] { return w.signIn() != nullptr; }));
    Ui::YandexAuthScreen *signIn = w.signIn();
    // Whitespace alone counts as blank: after a short wait the same sign-in screen is still on top
    // and nothing is connected.
    signIn->tokenField()->setPlainText(QStringLiteral(" \n\t "));
    signIn->continueButton()->click();
    QTest::qWait(50);
    QCOMPARE(w.signIn(), signIn);
    QVERIFY(!w.state().yandexConnected());
}

void ProfileScreenTest::syncOffStoresZeroAndStopsTheTimer()
{
    World w(*m_l10n);
    QComboBox *box = w.profile->intervalBox();
    // Five choices, the current one holding 30 minutes.
    QCOMPARE(box->count(), 5);
    QCOMPARE(box->currentData().toInt(), 30);
    // A cloud makes the periodic pass matter; the timer runs at the default interval.
    w.state().setSyncIntervalMinutes(15);
    w.state().sync().start();
    QVERIFY(w.state().sync().isTimerActive());
    // The box follows an interval set on the state.
    QCOMPARE(box->currentData().toInt(), 15);

    box->setCurrentIndex(0);
    // setCurrentIndex alone does not emit activated, the signal a user's pick raises, so it is
    // emitted by hand. Index 0 is the off choice, which stores 0 and stops the timer.
    emit box->activated(0);
    QCOMPARE(box->currentText(), m_l10n->syncOff());
    QCOMPARE(w.state().syncIntervalMinutes(), 0);
    QCOMPARE(w.stored("sync_interval_minutes"), 0);
    QVERIFY(!w.state().sync().isTimerActive());
}

void ProfileScreenTest::sliderPositionsStoreRoundedDays_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<qint64>("days");
    // 358 days over 50 steps: 7.16 days a step.
    QTest::newRow("lowest") << 0 << qint64(7);
    QTest::newRow("14.16 rounds down") << 1 << qint64(14);
    QTest::newRow("28.48 rounds down") << 3 << qint64(28);
    QTest::newRow("35.64 rounds up") << 4 << qint64(36);
    QTest::newRow("halfway 186") << 25 << qint64(186);
    QTest::newRow("highest") << 50 << qint64(365);
}

void ProfileScreenTest::sliderPositionsStoreRoundedDays()
{
    QFETCH(int, position);
    QFETCH(qint64, days);
    World w(*m_l10n);
    QSlider *slider = w.profile->thresholdSlider();
    // 51 positions, so 50 steps lie between the two ends.
    QCOMPARE(slider->maximum() - slider->minimum() + 1, 51);
    // Away first, so every position is a change.
    slider->setValue(position == 10 ? 11 : 10);
    slider->setValue(position);
    QCOMPARE(w.state().mediaThresholdDays(), days);
    QCOMPARE(w.stored("media_threshold_days"), days);
    // The slider stays where it was put after the rounded days are stored.
    QCOMPARE(slider->value(), position);
}

void ProfileScreenTest::aSwatchChangesTheThemeAtOnce()
{
    World w(*m_l10n);
    Ui::ThemeSwatches *swatches = w.profile->swatches();
    // Seven swatches, with the default seed chosen at start.
    QCOMPARE(Ui::ThemeSwatches::seeds().size(), 7);
    QCOMPARE(swatches->current(), Core::AppState::kDefaultThemeSeed);
    // A click on the centre of swatch 3 sets the state, the widget and the settings file to the
    // same seed. Read back through stored(), it is that unsigned value widened to qint64.
    QTest::mouseClick(swatches, Qt::LeftButton, {}, swatches->swatchRect(3).center());
    QCOMPARE(w.state().themeSeed(), quint32(0xFF16A34A));
    QCOMPARE(swatches->current(), QRgb(0xFF16A34A));
    QCOMPARE(w.stored("theme_seed"), qint64(0xFF16A34A));
    // Between two swatches nothing is chosen.
    const QPoint gap((swatches->swatchRect(4).right() + swatches->swatchRect(5).left()) / 2,
        swatches->swatchRect(4).center().y());
    QTest::mouseClick(swatches, Qt::LeftButton, {}, gap);
    QCOMPARE(w.state().themeSeed(), quint32(0xFF16A34A));
}

void ProfileScreenTest::storageFiguresCountTheLibrary()
{
    World w(*m_l10n);
    const QString before = w.profile->storageRow()->title();
    QVERIFY(before.contains(QStringLiteral(" MB")));
    // The file holds 3 × 1024 × 1024 bytes, and the spy is attached before the click so the
    // recount's signal cannot be missed.
    w.fixture.lib.writeFile(QStringLiteral("big.md"), QByteArray(3 * 1024 * 1024, 'x'));
    QSignalSpy done(w.profile, &Ui::ProfileScreen::storageRecalculated);
    w.profile->recalcButton()->click();
    // A small folder may be counted before the click returns.
    QTRY_COMPARE(done.count(), 1);
    // The library holds a little already (its database among it): 3 MB more, one file more.
    const QRegularExpression figures(QStringLiteral("^(\\d+) files · (\\d+\\.\\d) MB$"));
    const auto was = figures.match(before);
    const auto now = figures.match(w.profile->storageRow()->title());
    QVERIFY2(was.hasMatch() && now.hasMatch(), qPrintable(w.profile->storageRow()->title()));
    QCOMPARE(now.captured(1).toInt(), was.captured(1).toInt() + 1);
    // Each figure is rounded to 0.1 MB, so the difference may stray from 3.0 by up to about 0.1;
    // the 0.11 allows for that.
    QVERIFY(qAbs(now.captured(2).toDouble() - was.captured(2).toDouble() - 3.0) <= 0.11);
    QVERIFY(w.profile->storageRow()->title() != before);
}

void ProfileScreenTest::versionLineNamesTheBuildsCommit()
{
    World w(*m_l10n);
    const QString title = w.profile->versionRow()->title();
    const QRegularExpression line(
        QStringLiteral("^Version: \\d+\\.\\d+\\.\\d+\\+\\d+ \\(prod, ([0-9a-f]{9}|no git revision)\\)$"));
    QVERIFY2(line.match(title).hasMatch(), qPrintable(title));
#ifdef FOLIVRA_EXPECT_REVISION
    // When the build defines an expected revision, its first nine characters must appear in the
    // title.
    QVERIFY2(title.contains(QStringLiteral(FOLIVRA_EXPECT_REVISION).left(9)), qPrintable(title));
#endif
}

void ProfileScreenTest::versionLineWithoutACheckoutSaysSo()
{
    // A 40-character revision is cut to its first nine characters, and a missing one gives "no git
    // revision". The row's title adds "Version: " in front of this line.
    QCOMPARE(Ui::versionLine(QStringLiteral("1.2.0"), QStringLiteral("7"),
                 QStringLiteral("0123456789abcdef0123456789abcdef01234567")),
        QStringLiteral("1.2.0+7 (prod, 012345678)"));
    QCOMPARE(Ui::versionLine(QStringLiteral("1.2.0"), QStringLiteral("7"), std::nullopt),
        QStringLiteral("1.2.0+7 (prod, no git revision)"));
}

QTEST_MAIN(ProfileScreenTest)
#include "profile_screen_test.moc"
