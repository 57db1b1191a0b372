/*
 * Widget tests for the sync screen. Each test builds a World: it boots the application state over
 * a test fixture, can connect the Yandex emulator by storing its token first, and shows a
 * SyncScreen fed by a SyncFeed over the state's sync manager. Most tests emit the manager's
 * activityPublished signal directly with shared activity objects. They then change an object and
 * publish it again to see the screen update that object's row rather than add one. The other tests
 * start real passes, from the screen's button or from the library actions, and wait for the
 * screen's busy flag, counters and button to follow.
 */
#include "support/state_fixture.h"
#include "support/wait.h"

#include "fakes/yandex_emulator.h"
#include "l10n/app_l10n_delegate.h"
#include "state/sync_feed.h"
#include "sync/sync_manager.h"
#include "ui/screens/sync_screen.h"
#include "theme/color_scheme.h"
#include "ui/theme.h"
#include "ui/widgets/snack_bar.h"

#include <QDateTime>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace Folivra;
using Core::SyncActivity;
using Core::SyncOp;
using Core::SyncStatus;

class SyncScreenTest : public QObject
{
    Q_OBJECT

private:
    // A booted state, with Yandex Disk (the emulator) connected when asked, and the screen.
    struct World
    {
        // Everything the booted state needs is set up before boot(): the emulator's configuration,
        // and when withYandex is set, the remote folder and the stored token. settle() then lets
        // start-up work finish before the screen is built over the state.
        World(const Core::AppL10n &l10n, bool withYandex)
        {
            yandex.configure(fixture.config);
            if (withYandex) {
                yandex.makeDir(QStringLiteral("Folivra"));
                // Test::wait blocks until the credential write completes, so the token is stored
                // before boot() runs.
                Test::wait(fixture.credentials.write(QStringLiteral("yandex_disk_token"), yandex.token()));
            }
            fixture.boot();
            fixture.settle();
            screen = std::make_unique<Ui::SyncScreen>(
                fixture.state->actions(), new Core::SyncFeed(fixture.state->sync()), l10n);
            // A fixed size gives the row rectangles the pixel checks read. The screen must be
            // shown for isVisible() to report true on its children.
            screen->resize(480, 640);
            screen->show();
        }

        Core::SyncManager &engine() { return fixture.state->sync(); }

        // Members are built in declaration order and destroyed in reverse. The screen therefore
        // goes first, then the fixture's state, and the emulator outlives both.
        Test::YandexEmulator yandex;
        Test::StateFixture fixture;
        std::unique_ptr<Ui::SyncScreen> screen;
    };

    // Each call returns a new object whose path and time come from n. For example, n = 7 gives
    // Notes/7.md at 1700000000007 ms, so a larger n is also a newer activity. The op is left at
    // its default.
    static std::shared_ptr<SyncActivity> activity(int n, SyncStatus status = SyncStatus::running)
    {
        auto a = std::make_shared<SyncActivity>();
        a->cloudId = QStringLiteral("yandex-disk");
        a->path = QStringLiteral("Notes/%1.md").arg(n);
        a->status = status;
        a->atMs = 1'700'000'000'000 + n;
        return a;
    }

    std::unique_ptr<Core::AppL10n> m_l10n = Core::AppL10nDelegate::load(QStringLiteral("en"));
    Ui::Theme m_theme;

private slots:
    void initTestCase() { m_theme.apply(Core::AppState::kDefaultThemeSeed); }

    void keepsTheNewest300();
    void runningThenDoneIsOneRow();
    void rowsShowTheOperationAndEndInTheirStatus();
    void subtitleNamesOperationCloudAndTime_data();
    void subtitleNamesOperationCloudAndTime();
    void twoQuickPressesStartOneSync();
    void withNoCloudASyncLeavesNoRowsAndNoMessage();
    void theButtonFollowsAPassItDidNotStart();
};

void SyncScreenTest::keepsTheNewest300()
{
    World w(*m_l10n, false);
    // Nothing has been published yet, so the empty-state text is shown.
    QVERIFY(w.screen->emptyText()->isVisible());
    QList<Core::SyncActivityPtr> sent;
    // 301 activities, numbered 0 to 300, are published one at a time.
    for (int i = 0; i < 301; ++i) {
        sent.append(activity(i));
        emit w.engine().activityPublished(sent.last());
    }
    // Only 300 are kept, newest first. Activity 0, the oldest, is dropped, so the list runs from
    // sent[300] down to sent[1].
    QCOMPARE(w.screen->activities().size(), 300);
    QCOMPARE(w.screen->list()->count(), 300);
    QCOMPARE(w.screen->activities().first(), sent.last());
    QCOMPARE(w.screen->activities().last(), sent.at(1));
    QVERIFY(w.screen->list()->item(0)->text().contains(QStringLiteral("Notes/300.md")));
    QVERIFY(w.screen->list()->item(299)->text().contains(QStringLiteral("Notes/1.md")));
    QVERIFY(!w.screen->emptyText()->isVisible());
}

void SyncScreenTest::runningThenDoneIsOneRow()
{
    World w(*m_l10n, false);
    auto first = activity(1);
    auto second = activity(2);
    // second is published after first, so it sits at row 0 and first at row 1.
    emit w.engine().activityPublished(first);
    emit w.engine().activityPublished(second);
    // The same content in another object is another transfer.
    auto lookalike = std::make_shared<SyncActivity>(*first);
    // The same object is changed and published again. Its row is updated in place, so the count
    // stays 2 and first stays at row 1.
    first->status = SyncStatus::done;
    emit w.engine().activityPublished(first);
    QCOMPARE(w.screen->list()->count(), 2);
    // The row's status is read back as an int from the data role Qt::UserRole + 1.
    QCOMPARE(w.screen->list()->item(1)->data(Qt::UserRole + 1).toInt(), int(SyncStatus::done));
    QCOMPARE(w.screen->list()->item(0)->data(Qt::UserRole + 1).toInt(), int(SyncStatus::running));
    second->status = SyncStatus::failed;
    emit w.engine().activityPublished(second);
    QCOMPARE(w.screen->list()->item(0)->data(Qt::UserRole + 1).toInt(), int(SyncStatus::failed));
    // The copy has equal fields but is a different object, so it gets a row of its own (count 3).
    emit w.engine().activityPublished(lookalike);
    QCOMPARE(w.screen->list()->count(), 3);
}

// What each row paints at its two ends: the operation's picture at the start, the status at
// the end (an arc in the primary colour, a green ring, a ring in the error colour).
void SyncScreenTest::rowsShowTheOperationAndEndInTheirStatus()
{
    World w(*m_l10n, false);
    auto running = activity(1);
    auto upload = activity(2, SyncStatus::done);
    auto download = activity(3, SyncStatus::done);
    download->op = SyncOp::download;
    auto failed = activity(4, SyncStatus::failed);
    // Published in order 1 to 4, so row 0 holds the failed activity and row 3 the running one.
    for (const auto &a : {running, upload, download, failed})
        emit w.engine().activityPublished(a);
    QListWidget *list = w.screen->list();
    QCOMPARE(list->count(), 4);

    const Core::ColorScheme &scheme = Ui::Theme::current();
    // Two colours count as near when their channel differences add up to less than 60. For
    // example, differences of 20, 20 and 19 (total 59) pass.
    auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green())
            + std::abs(a.blue() - b.blue()) < 60;
    };
    // Pixels of the row's last 48 px that look like `colour`.
    auto statusPixels = [&](const QImage &shot, int row, auto &&looksLike) {
        const QRect r = list->visualItemRect(list->item(row));
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            // Scans from right - 48 to right inclusive, a strip 49 pixels wide across the row's
            // full height.
            for (int x = r.right() - 48; x <= r.right(); ++x)
                n += looksLike(shot.pixelColor(x, y)) ? 1 : 0;
        }
        return n;
    };
    // A colour counts as green when its green channel exceeds red by more than 50 and blue by more
    // than 30.
    auto green = [](QColor c) { return c.green() > c.red() + 50 && c.green() > c.blue() + 30; };
    auto error = [&](QColor c) { return near(c, scheme.error); };
    auto primary = [&](QColor c) { return near(c, scheme.primary); };
    // The left 56 pixels of the row, copied so whole icons can be compared as QImage values.
    auto iconOf = [&](const QImage &shot, int row) {
        const QRect r = list->visualItemRect(list->item(row));
        return shot.copy(r.left(), r.top(), 56, r.height());
    };

    // Newest first: failed, download, upload, running.
    QImage shot = list->viewport()->grab().toImage();
    // More than 10 matching pixels counts as the status mark being present. The zero-green checks
    // show that the failed and running marks are not green.
    QVERIFY(statusPixels(shot, 0, error) > 10);
    QCOMPARE(statusPixels(shot, 0, green), 0);
    QVERIFY(statusPixels(shot, 1, green) > 10);
    QVERIFY(statusPixels(shot, 2, green) > 10);
    QVERIFY(statusPixels(shot, 3, primary) > 10);
    QCOMPARE(statusPixels(shot, 3, green), 0);
    QVERIFY2(iconOf(shot, 1) != iconOf(shot, 2), "upload and download look alike");
    // activity() never sets op, and only the download row changes it. Rows 2 and 3 therefore share
    // an op, and their icons must match although their statuses differ.
    QCOMPARE(iconOf(shot, 2), iconOf(shot, 3)); // both uploads

    // The running row turns green where it stands.
    running->status = SyncStatus::done;
    emit w.engine().activityPublished(running);
    shot = list->viewport()->grab().toImage();
    QCOMPARE(list->count(), 4);
    // The row stays at index 3 after being published again; it now has green pixels and no
    // primary-coloured arc.
    QVERIFY(statusPixels(shot, 3, green) > 10);
    QCOMPARE(statusPixels(shot, 3, primary), 0);
}

void SyncScreenTest::subtitleNamesOperationCloudAndTime_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<QString>("cloud");
    QTest::addColumn<QString>("expected");
    QTest::newRow("upload to Google") << int(SyncOp::upload) << "google-drive" << "Upload · Google Drive · 09:05:07";
    QTest::newRow("mkdir on Yandex") << int(SyncOp::mkdir) << "yandex-disk" << "Create folder · Yandex.Disk · 09:05:07";
    // Any cloud id other than google-drive is named Yandex.Disk.
    QTest::newRow("other ids are Yandex") << int(SyncOp::deleteRemote) << "memory" << "Delete in cloud · Yandex.Disk · 09:05:07";
    QTest::newRow("conflict") << int(SyncOp::conflict) << "google-drive" << "Conflict · Google Drive · 09:05:07";
}

void SyncScreenTest::subtitleNamesOperationCloudAndTime()
{
    QFETCH(int, op);
    QFETCH(QString, cloud);
    QFETCH(QString, expected);
    SyncActivity a;
    a.op = SyncOp(op);
    a.cloudId = cloud;
    // The time is built in local time, so the subtitle shows 09:05:07 in any time zone. The date
    // does not appear in the expected text.
    a.atMs = QDateTime(QDate(2026, 3, 1), QTime(9, 5, 7)).toMSecsSinceEpoch();
    QCOMPARE(Ui::SyncScreen::subtitleFor(a, *m_l10n), expected);
}

void SyncScreenTest::twoQuickPressesStartOneSync()
{
    World w(*m_l10n, true);
    // A new local file plus a rescan gives the pass something to upload.
    w.fixture.lib.writeFile(QStringLiteral("first.md"), "# First\n");
    Test::wait(w.fixture.state->actions().rescan());
    // The spy is attached before the click, so the finished signal of this pass is counted.
    QSignalSpy finished(&w.fixture.state->actions(), &Core::LibraryActions::syncFinished);
    w.screen->syncButton()->click();
    // The button disables straight after the click. The direct startSync() call that follows is
    // the second press, and it must not start another pass.
    QVERIFY(!w.screen->syncButton()->isEnabled());
    w.screen->startSync();
    // The pass runs against the emulator, so the wait allows up to 20 seconds.
    QVERIFY(QTest::qWaitFor([&w] { return !w.screen->busy(); }, 20000));
    // The test waits two of the feed's kPollMs periods after the pass ends before it reads the
    // counters and rows.
    QTest::qWait(2 * Core::SyncFeed::kPollMs);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(w.screen->manualSyncsStarted(), 1);
    QVERIFY(w.screen->syncButton()->isEnabled());
    // The upload is listed, done, and the file is in the cloud.
    bool uploaded = false;
    for (const Core::SyncActivityPtr &a : w.screen->activities()) {
        if (a->op == SyncOp::upload && a->path == QLatin1String("first.md"))
            uploaded = a->status == SyncStatus::done;
    }
    QVERIFY(uploaded);
    // The file lands under the Folivra folder that World created in the emulator.
    QVERIFY(w.yandex.content(QStringLiteral("Folivra/first.md")));
}

void SyncScreenTest::withNoCloudASyncLeavesNoRowsAndNoMessage()
{
    World w(*m_l10n, false);
    w.screen->syncButton()->click();
    // With no cloud the pass still runs and ends. The 50 ms wait after it leaves room for any late
    // row or message before the checks.
    QVERIFY(QTest::qWaitFor([&w] { return !w.screen->busy(); }, 5000));
    QTest::qWait(50);
    QCOMPARE(w.screen->list()->count(), 0);
    QVERIFY(w.screen->emptyText()->isVisible());
    QCOMPARE(w.screen->emptyText()->text(), m_l10n->syncNoTasks());
    // An empty current message means no snack-bar text was raised for the screen.
    QCOMPARE(Ui::currentMessage(w.screen.get()), QString());
}

void SyncScreenTest::theButtonFollowsAPassItDidNotStart()
{
    World w(*m_l10n, true);
    w.fixture.lib.writeFile(QStringLiteral("second.md"), "# Second\n");
    Test::wait(w.fixture.state->actions().rescan());
    QVERIFY(w.screen->syncButton()->isEnabled());
    // The pass is started through the library actions, not the screen. The task is kept so it can
    // be awaited once the button has disabled.
    QCoro::Task<> pass = w.fixture.state->actions().manualSync();
    QVERIFY(QTest::qWaitFor([&w] { return !w.screen->syncButton()->isEnabled(); }, 5000));
    Test::wait(std::move(pass));
    QVERIFY(QTest::qWaitFor([&w] { return w.screen->syncButton()->isEnabled(); }, 5000));
    // The button followed a pass it did not start, and the screen's own count of manual starts
    // stays 0.
    QCOMPARE(w.screen->manualSyncsStarted(), 0);
}

QTEST_MAIN(SyncScreenTest)
#include "sync_screen_test.moc"
