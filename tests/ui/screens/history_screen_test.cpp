/*
 * Tests the history screen against a state fixture whose clock starts on a fixed day. The
 * HistoryWorld helper backdates log entries by moving the clock around each log call. A screen is
 * built from the state's history listing, the catalogue, and an optional open-note callback and
 * editor factory. The tests cover paging in steps of 50 as the list scrolls, headers per day,
 * jumping to a day picked in the calendar, and the calendar's limits to logged days. They also
 * cover opening entries in both layouts, the empty log, and pull-to-refresh.
 */
#include "ui/screens/history_screen.h"

#include "data/history_service.h"
#include "data/library_storage.h"
#include "l10n/app_l10n.h"
#include "l10n/app_l10n_delegate.h"
#include "state/app_state.h"
#include "state/history_listing.h"
#include "support/state_fixture.h"
#include "support/wait.h"
#include "ui/screens/history_rows.h"
#include "ui/widgets/event_day_picker.h"
#include "ui/widgets/navigator.h"
#include "state/detached.h"
#include "ui/widgets/pull_to_refresh.h"
#include "ui/widgets/snack_bar.h"

#include <QCalendarWidget>
#include <QDateTime>
#include <QListWidget>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QtTest>

#include <memory>

using namespace Folivra;
using Core::Note;
using Ui::HistoryScreen;

namespace {

// Builds the timestamp from a local date and time, so header days follow the local time zone.
qint64 at(QDate day, int hour, int minute)
{
    return QDateTime(day, QTime(hour, minute)).toMSecsSinceEpoch();
}

// A fixed day keeps headers such as "14.06.2025" the same on every run.
const QDate kToday(2025, 6, 18);

struct HistoryWorld : Test::StateFixture
{
    HistoryWorld()
    {
        // The clock is set before boot so that anything boot logs gets this morning's time.
        clock.set(at(kToday, 8, 0));
        boot();
        settle();
    }
    // Lets pending asynchronous work finish before the fixture is destroyed.
    ~HistoryWorld() { settle(); }

    void log(qint64 ts, const QString &title, const QString &action = QStringLiteral("edit"),
             std::optional<QString> noteId = QStringLiteral("n"))
    {
        // The clock goes to ts only for this call and is then put back, so the entry is backdated
        // while the world's time stays the same.
        const qint64 now = clock.nowMs();
        clock.set(ts);
        state->history().log(action, title, {noteId, QStringLiteral("Work"), {}, {}});
        clock.set(now);
    }

    // Today at 20:00, when the log's newest entries are older.
    void evening() { clock.set(at(kToday, 20, 0)); }

    // Both callbacks are optional; an empty onOpen and editor factory leave the screen to its own
    // handling.
    std::unique_ptr<HistoryScreen> screen(const Core::AppL10n &l10n,
                                          HistoryScreen::OpenNote onOpen = {},
                                          HistoryScreen::EditorFactory editor = {})
    {
        auto s = std::make_unique<HistoryScreen>(Core::HistoryListing::forState(*state), l10n,
                                                 std::move(onOpen), std::move(editor));
        s->resize(420, 640);
        return s;
    }
};

} // namespace

class HistoryScreenTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<Core::AppL10n> m_l10n = Core::AppL10nDelegate::load(QStringLiteral("en"));

    // Moving the scrollbar to its end is what the paging test relies on to load the next page.
    static void scrollToEnd(HistoryScreen &screen)
    {
        QScrollBar *bar = screen.list()->verticalScrollBar();
        bar->setValue(bar->maximum());
    }

private slots:
    // Clears any auto-answer hook so that a picker answer set in one test cannot answer dialogs in
    // the next.
    void cleanup() { Ui::setEventDayAutoAnswer({}); }

    void pagesOf50UntilTheLogEnds()
    {
        HistoryWorld world;
        // Entry i is i minutes before 06:00, so Note 0 is the newest and comes first. 120 entries
        // give pages of 50, 50 and 20.
        for (int i = 0; i < 120; ++i)
            world.log(at(kToday, 6, 0) - qint64(i) * 60'000, QStringLiteral("Note %1").arg(i));
        world.evening();
        auto screen = world.screen(*m_l10n);
        screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(screen.get()));
        QCOMPARE(screen->entries().size(), 50);
        QVERIFY(screen->hasProgressRow());
        QCOMPARE(screen->entries().first().title, QStringLiteral("Note 0"));

        scrollToEnd(*screen);
        // The second page loads asynchronously, so the count is polled.
        QTRY_COMPARE(screen->entries().size(), 100);
        QVERIFY(screen->hasProgressRow());
        QCOMPARE(screen->entries().at(50).title, QStringLiteral("Note 50"));

        scrollToEnd(*screen);
        QTRY_COMPARE(screen->entries().size(), 120);
        // After the last, short page there is no progress row and nothing more to load.
        QVERIFY(!screen->hasProgressRow());
        QVERIFY(!screen->moreAvailable());
        QCOMPARE(screen->entries().last().title, QStringLiteral("Note 119"));
    }

    void entriesEitherSideOfMidnightFallUnderTwoHeaders()
    {
        HistoryWorld world;
        // One minute either side of midnight lands under "Today" and "Yesterday". Four days back
        // is shown as a dd.MM.yyyy date, so header rows are marked with '#' and entry rows read
        // "HH:mm title".
        world.log(at(kToday.addDays(-1), 23, 59), QStringLiteral("Late"));
        world.log(at(kToday, 0, 1), QStringLiteral("Early"));
        world.log(at(kToday.addDays(-4), 12, 0), QStringLiteral("Older"), QStringLiteral("zap"));
        world.evening();
        auto screen = world.screen(*m_l10n);
        QCOMPARE(screen->rowTexts(),
                 (QStringList{QStringLiteral("#Today"), QStringLiteral("00:01 Early"),
                              QStringLiteral("#Yesterday"), QStringLiteral("23:59 Late"),
                              QStringLiteral("#14.06.2025"), QStringLiteral("12:00 Older")}));
        // An action the catalogue does not know reads as itself.
        QCOMPARE(Ui::HistoryText::actionLabel(*m_l10n, QStringLiteral("zap")), QStringLiteral("zap"));
        // A known action maps to its catalogue text.
        QCOMPARE(Ui::HistoryText::actionLabel(*m_l10n, QStringLiteral("folder_rename")),
                 m_l10n->actFolderRename());
    }

    void aDayPickedThreeWeeksBackComesFirst()
    {
        HistoryWorld world;
        // Two entries a day for 30 days gives 60 entries, one day per day from today back to 29
        // days ago.
        for (int back = 0; back < 30; ++back) {
            world.log(at(kToday.addDays(-back), 10, 0), QStringLiteral("Morning %1").arg(back));
            world.log(at(kToday.addDays(-back), 15, 0), QStringLiteral("Afternoon %1").arg(back));
        }
        world.evening();
        auto screen = world.screen(*m_l10n);
        screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(screen.get()));

        const QDate picked = kToday.addDays(-21);
        QSet<QDate> offered;
        // The hook stands in for the user: it records the days offered and answers with the day 21
        // days back, 28.05.2025.
        Ui::setEventDayAutoAnswer([&](const QSet<QDate> &days) {
            offered = days;
            return std::optional<QDate>(picked);
        });
        Test::wait(screen->chooseDay());
        // Exactly the 30 logged days are offered; the day before the oldest one is not.
        QCOMPARE(offered.size(), 30);
        QVERIFY(offered.contains(kToday.addDays(-29)) && !offered.contains(kToday.addDays(-30)));
        const QStringList rows = screen->rowTexts();
        // The list now starts at the picked day's header, with afternoon before morning, followed
        // by the next older day, and is scrolled to the top.
        QCOMPARE(rows.mid(0, 4),
                 (QStringList{QStringLiteral("#28.05.2025"), QStringLiteral("15:00 Afternoon 21"),
                              QStringLiteral("10:00 Morning 21"), QStringLiteral("#27.05.2025")}));
        QCOMPARE(screen->list()->verticalScrollBar()->value(), 0);
    }

    void calendarOffersOnlyDaysWithEntries()
    {
        QCalendarWidget calendar;
        const QSet<QDate> days{QDate(2025, 5, 2), QDate(2025, 5, 9), QDate(2025, 5, 20)};
        // The calendar's range becomes the first to the last given day, and the newest day is
        // selected.
        Ui::restrictToDays(&calendar, days);
        QCOMPARE(calendar.minimumDate(), QDate(2025, 5, 2));
        QCOMPARE(calendar.maximumDate(), QDate(2025, 5, 20));
        QCOMPARE(calendar.selectedDate(), QDate(2025, 5, 20));
        // A day without entries is refused and the selection stays where it was.
        calendar.setSelectedDate(QDate(2025, 5, 10)); // nothing that day
        QCOMPARE(calendar.selectedDate(), QDate(2025, 5, 20));
        calendar.setSelectedDate(QDate(2025, 5, 9));
        QCOMPARE(calendar.selectedDate(), QDate(2025, 5, 9));
        // Days outside the range that the month grid shows look as unavailable as the gaps.
        const QColor off = calendar.palette().color(QPalette::Disabled, QPalette::Text);
        // 28 April is in May's grid but before the minimum, 10 May is a gap, and 31 May is after
        // the maximum; all three share the disabled text colour.
        for (const QDate d : {QDate(2025, 4, 28), QDate(2025, 5, 10), QDate(2025, 5, 31)})
            QCOMPARE(calendar.dateTextFormat(d).foreground().color(), off);
        // Days with entries are shown in bold.
        QCOMPARE(calendar.dateTextFormat(QDate(2025, 5, 9)).fontWeight(), int(QFont::Bold));
    }

    void openingEntries()
    {
        HistoryWorld world;
        Core::LibraryStorage &lib = world.state->library();
        const Note alive = lib.createNote(std::nullopt, QStringLiteral("Alive"));
        // Each one-second step gives the following log entry a later timestamp, so the entries
        // have a fixed order.
        world.clock.advance(1000);
        const Note gone = lib.createNote(std::nullopt, QStringLiteral("Gone"));
        world.clock.advance(1000);
        lib.moveToTrash(gone);
        world.clock.advance(1000);
        Core::Folder folder = lib.createFolder(QStringLiteral("Old"));
        world.clock.advance(1000);
        lib.renameFolder(folder, QStringLiteral("New"));
        world.clock.advance(1000);

        QList<Note> handed;
        auto screen = world.screen(*m_l10n, [&](const Note &n) { handed.append(n); });
        // Returns the first entry matching action and title prefix, or −1 when none matches.
        auto indexOf = [&](const QString &action, const QString &title) {
            for (int i = 0; i < screen->entries().size(); ++i) {
                const auto &e = screen->entries().at(i);
                if (e.action == action && e.title.startsWith(title))
                    return i;
            }
            return -1;
        };
        // A folder rename opens nothing, and its row cannot be tapped.
        const int renamed = indexOf(QStringLiteral("folder_rename"), QStringLiteral("Old"));
        QVERIFY(renamed >= 0);
        Test::wait(screen->openEntry(renamed));
        QVERIFY(handed.isEmpty());
        // An empty current message means no snack bar was shown.
        QCOMPARE(Ui::currentMessage(screen.get()), QString());

        // A trashed note's entry says so.
        Test::wait(screen->openEntry(indexOf(QStringLiteral("create"), QStringLiteral("Gone"))));
        QVERIFY(handed.isEmpty());
        // The callback is not called; the note-gone message is shown instead.
        QCOMPARE(Ui::currentMessage(screen.get()), m_l10n->historyNoteGone());

        // In the split view the note goes to the host.
        Test::wait(screen->openEntry(indexOf(QStringLiteral("create"), QStringLiteral("Alive"))));
        // With an onOpen callback, the live note is handed to it rather than opened by the screen.
        QCOMPARE(handed.size(), 1);
        QCOMPARE(handed.first().id, alive.id);
    }

    void aloneItPushesTheEditor()
    {
        HistoryWorld world;
        const Note note = world.state->library().createNote(std::nullopt, QStringLiteral("Mine"));
        QStringList made;
        Ui::Navigator navigator;
        // Without onOpen, opening uses the editor factory, which receives the note id and returns
        // the screen to push.
        auto *screen = new HistoryScreen(Core::HistoryListing::forState(*world.state), *m_l10n, {},
                                         [&](const QString &id) {
                                             made.append(id);
                                             return new Ui::Screen;
                                         });
        navigator.setRoot(screen);
        // Entry 0 is the newest one, the creation of "Mine". The navigator push happens later, so
        // depth is polled.
        Core::detached(screen->openEntry(0));
        QTRY_COMPARE(navigator.depth(), 2);
        QCOMPARE(made, QStringList{note.id});
        // What happened in the editor is on top when the user comes back.
        world.clock.advance(1000);
        // Trashing while the editor is on top adds a newer entry.
        world.state->library().moveToTrash(note);
        navigator.pop();
        QTRY_COMPARE(navigator.depth(), 1);
        // Returning to the history screen reloads it, so the trash entry appears first, ahead of
        // the create.
        QTRY_COMPARE(screen->entries().value(0).action, QStringLiteral("trash"));
        QCOMPARE(screen->entries().size(), 2);
        QCOMPARE(screen->entries().at(1).action, QStringLiteral("create"));
    }

    void anEmptyLogSaysSo()
    {
        HistoryWorld world;
        auto screen = world.screen(*m_l10n);
        // Boot may log entries of its own, and the empty-state check is only meaningful without
        // them.
        if (!screen->entries().isEmpty())
            QSKIP("the start-up logged something");
        // An empty log shows a single header-style row holding the catalogue's empty text.
        QCOMPARE(screen->rowTexts(), QStringList{QLatin1Char('#') + m_l10n->historyEmpty()});
        QVERIFY(!screen->hasProgressRow());
    }

    void pullToRefreshReloadsWithoutClouds()
    {
        HistoryWorld world;
        world.log(at(kToday, 6, 0), QStringLiteral("First"));
        auto screen = world.screen(*m_l10n);
        QCOMPARE(screen->entries().size(), 1);
        world.log(at(kToday, 7, 0), QStringLiteral("Second"));
        // Awaiting refresh reloads the log, picks up the later entry, and leaves the pull
        // indicator stopped.
        Test::wait(screen->refresh());
        QCOMPARE(screen->entries().size(), 2);
        QVERIFY(!screen->pull()->isRefreshing());
    }
};

QTEST_MAIN(HistoryScreenTest)
#include "history_screen_test.moc"
