/*
 * Widget tests for the trash screen, built over a booted TrashWorld. Notes are created and moved
 * to the trash with the fake clock advanced by 1 ms before each move, so they get increasing
 * deletion times. A TrashScreen is then built over the state's actions and a TrashListing. init()
 * swaps confirmation dialogs for a hook that records each title asked and returns m_answer, and
 * cleanup() removes it. Tests can therefore check which actions ask first and what declining
 * leaves in place.
 */
#include "ui/screens/trash_screen.h"

#include "data/library_storage.h"
#include "data/notes_repo.h"
#include "l10n/app_l10n.h"
#include "l10n/app_l10n_delegate.h"
#include "state/app_state.h"
#include "state/trash_listing.h"
#include "support/state_fixture.h"
#include "support/wait.h"
#include "ui/screens/history_screen.h"
#include "ui/screens/home_shell.h"
#include "ui/screens/notes_list_screen.h"
#include "ui/screens/screen_factories.h"
#include "ui/widgets/confirm_action.h"
#include "ui/widgets/navigation_bar.h"
#include "ui/widgets/navigator.h"

#include <QDateTime>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace Folivra;
using Core::Note;
using Ui::TrashScreen;

namespace {

struct TrashWorld : Test::StateFixture
{
    TrashWorld()
    {
        boot();
        settle();
    }
    // Settling before the state goes lets start-up and index work still running finish first.
    ~TrashWorld() { settle(); }

    // A note with that text, sent to the trash a millisecond after the previous one.
    Note trashed(const QString &text, const std::optional<QString> &folderId = std::nullopt)
    {
        Note note = state->library().createNote(folderId, text);
        // The fake clock moves by 1 ms before each move to the trash. Notes trashed one after
        // another thus get distinct, increasing times that the screen's newest-first order depends
        // on.
        clock.advance(1);
        return state->library().moveToTrash(note);
    }

    // Each call builds a fresh screen whose listing reads the trash as it is now.
    std::unique_ptr<TrashScreen> screen(const Core::AppL10n &l10n)
    {
        return std::make_unique<TrashScreen>(
            state->actions(), Core::TrashListing::forState(*state), l10n);
    }
};

// Keeps the list's order, so comparisons also check the ordering.
QStringList ids(const QList<Note> &notes)
{
    QStringList out;
    for (const Note &n : notes)
        out.append(n.id);
    return out;
}

} // namespace

class TrashScreenTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<Core::AppL10n> m_l10n = Core::AppL10nDelegate::load(QStringLiteral("en"));
    // The titles of all confirmations asked during the current test, in order.
    QStringList m_asked;
    bool m_answer = true;

private slots:
    // Qt Test runs this before every test function, so each test starts with no recorded questions
    // and a yes answer.
    void init()
    {
        m_asked.clear();
        m_answer = true;
        Ui::setConfirmAutoAnswer([this](const QString &title) {
            m_asked.append(title);
            return m_answer;
        });
    }

    // An empty function removes the auto-answer, so the hook does not outlive the test.
    void cleanup() { Ui::setConfirmAutoAnswer({}); }

    void emptyTrashDisablesEverythingAndSaysSo()
    {
        TrashWorld world;
        auto screen = world.screen(*m_l10n);
        QVERIFY(screen->notes().isEmpty());
        QVERIFY(!screen->restoreButton()->isEnabled());
        QVERIFY(!screen->deleteButton()->isEnabled());
        QVERIFY(!screen->emptyButton()->isEnabled());
        // The screen is never shown. isVisibleTo checks visibility relative to the screen itself.
        QVERIFY(screen->emptyLabel()->isVisibleTo(screen.get()));
        QCOMPARE(screen->emptyLabel()->text(), m_l10n->trashEmpty());
    }

    void listsNewestDeletedFirstWithTheTimeAndEnablesBySelection()
    {
        TrashWorld world;
        const Note older = world.trashed(QStringLiteral("Older"));
        // Trashed second, so it is listed first. Its empty text makes the row start with an em
        // dash.
        const Note newer = world.trashed(QString());
        auto screen = world.screen(*m_l10n);
        QCOMPARE(ids(screen->notes()), (QStringList{newer.id, older.id}));
        QCOMPARE(screen->list()->count(), 2);
        QVERIFY(screen->list()->item(0)->text().startsWith(QStringLiteral("\u2014\n")));
        QVERIFY(screen->list()->item(1)->text().startsWith(QStringLiteral("Older\n")));
        // With nothing selected, restore and delete are disabled. Empty-trash is enabled because
        // the trash holds notes.
        QVERIFY(!screen->restoreButton()->isEnabled());
        QVERIFY(!screen->deleteButton()->isEnabled());
        QVERIFY(screen->emptyButton()->isEnabled());

        // Ticking the box is selecting.
        screen->list()->item(1)->setCheckState(Qt::Checked);
        QCOMPARE(screen->selection(), QStringList{older.id});
        QVERIFY(screen->restoreButton()->isEnabled());
        QVERIFY(screen->deleteButton()->isEnabled());
    }

    void subtitleIsLocalTimeWithMilliseconds()
    {
        Note note;
        // The time is built in local time with 123 ms, so the formatted text matches in any time
        // zone.
        const QDateTime local(QDate(2025, 3, 11), QTime(9, 7, 5, 123));
        note.deletedAt = local.toMSecsSinceEpoch();
        QCOMPARE(TrashScreen::trashedAtText(note), QStringLiteral("2025-03-11 09:07:05.123"));
        // A row without a deletion time shows its last change.
        note.deletedAt.reset();
        // This time is one millisecond later than the deletion time was, so the text ends in .124.
        note.updatedAt = local.addMSecs(1).toMSecsSinceEpoch();
        QCOMPARE(TrashScreen::trashedAtText(note), QStringLiteral("2025-03-11 09:07:05.124"));
    }

    void restoresTwoNotesIntoTheirFolderOrTheRoot()
    {
        TrashWorld world;
        Core::LibraryStorage &lib = world.state->library();
        const Core::Folder kept = lib.createFolder(QStringLiteral("Kept"));
        const Core::Folder gone = lib.createFolder(QStringLiteral("Gone"));
        const Note inKept = world.trashed(QStringLiteral("In kept"), kept.id);
        const Note inGone = world.trashed(QStringLiteral("In gone"), gone.id);
        // After its folder goes to the trash, inGone no longer has a live folder to return to.
        lib.deleteFolderToTrash(gone);
        const Note stays = world.trashed(QStringLiteral("Stays"));

        auto screen = world.screen(*m_l10n);
        // Selected in the reverse of the listed order; both are restored whatever the order.
        screen->setSelected(inGone.id, true);
        screen->setSelected(inKept.id, true);
        QSignalSpy finished(screen.get(), &TrashScreen::actionFinished);
        screen->restoreButton()->click();
        // QTRY_COMPARE keeps polling until actionFinished has fired once.
        QTRY_COMPARE(finished.count(), 1);

        QVERIFY(m_asked.isEmpty()); // no confirmation for a restore
        QCOMPARE(ids(screen->notes()), QStringList{stays.id});
        QVERIFY(screen->selection().isEmpty());
        const auto backInKept = world.state->notes().byId(inKept.id);
        const auto backAtRoot = world.state->notes().byId(inGone.id);
        QVERIFY(backInKept && !backInKept->deletedAt);
        QCOMPARE(backInKept->folderId, std::optional<QString>(kept.id));
        QVERIFY(backAtRoot && !backAtRoot->deletedAt);
        // With its folder gone, the note comes back at the root (no folder id), and its file
        // exists on disk at the recorded path.
        QCOMPARE(backAtRoot->folderId, std::optional<QString>());
        QVERIFY(QFile::exists(backAtRoot->filePath));
    }

    void decliningDeleteForeverKeepsTheSelection()
    {
        TrashWorld world;
        const Note a = world.trashed(QStringLiteral("A"));
        const Note b = world.trashed(QStringLiteral("B"));
        auto screen = world.screen(*m_l10n);
        screen->setSelected(a.id, true);
        screen->setSelected(b.id, true);

        // The first attempt is declined: one confirmation is asked, and the selection and both
        // notes are left in place.
        m_answer = false;
        Test::wait(screen->deleteSelected());
        QCOMPARE(m_asked, QStringList{m_l10n->confirmDeleteForever()});
        QCOMPARE(screen->selection(), (QStringList{a.id, b.id}));
        QCOMPARE(screen->notes().size(), 2);

        m_answer = true;
        // The accepted attempt removes both notes from the store and clears the selection.
        Test::wait(screen->deleteSelected());
        QVERIFY(screen->notes().isEmpty());
        QVERIFY(screen->selection().isEmpty());
        QVERIFY(!world.state->notes().byId(a.id));
        QVERIFY(!world.state->notes().byId(b.id));
    }

    void emptyTrashAsksThenDestroysAll()
    {
        TrashWorld world;
        world.trashed(QStringLiteral("A"));
        world.trashed(QStringLiteral("B"));
        auto screen = world.screen(*m_l10n);
        m_answer = false;
        // Declining leaves both notes. The question is asked again on the second call, which is
        // why m_asked holds the title twice.
        Test::wait(screen->emptyTrash());
        QCOMPARE(screen->notes().size(), 2);
        m_answer = true;
        Test::wait(screen->emptyTrash());
        QCOMPARE(m_asked, (QStringList{m_l10n->confirmEmptyTrash(), m_l10n->confirmEmptyTrash()}));
        QVERIFY(screen->notes().isEmpty());
        QVERIFY(world.state->notes().listTrashed().isEmpty());
    }

    void aNoteThatLeftTheTrashDropsOutOfTheSelection()
    {
        TrashWorld world;
        const Note a = world.trashed(QStringLiteral("A"));
        const Note b = world.trashed(QStringLiteral("B"));
        auto screen = world.screen(*m_l10n);
        screen->setSelected(a.id, true);
        screen->setSelected(b.id, true);
        // Restored elsewhere (another window, a sync) while the screen was open.
        world.state->library().restoreFromTrash(a);
        // reload() re-reads the trash and drops the restored note's id from the selection, leaving
        // only b.
        screen->reload();
        QCOMPARE(ids(screen->notes()), QStringList{b.id});
        QCOMPARE(screen->selection(), QStringList{b.id});
    }

    // How the window reaches the trash until another screen links it: the notes list's menu.
    void theNotesListMenuOpensTheTrash()
    {
        TrashWorld world;
        world.trashed(QStringLiteral("A"));
        const Ui::ScreenFactories factories = Ui::defaultScreenFactories(*world.state, *m_l10n);
        Ui::Navigator navigator;
        navigator.setRoot(factories.notesList({}).screen);
        // The menu entry is found by its object name "trash".
        auto *entry = navigator.top()->findChild<QAction *>(QStringLiteral("trash"));
        QVERIFY(entry && entry->isVisible());
        QCOMPARE(entry->text(), m_l10n->tabTrash());
        entry->trigger();
        // Triggering the entry pushes a trash screen over the root, giving a depth of 2. QTRY
        // waits for the push.
        QTRY_COMPARE(navigator.depth(), 2);
        auto *trash = qobject_cast<TrashScreen *>(navigator.top());
        QVERIFY(trash);
        QCOMPARE(trash->notes().size(), 1);
        // Popping goes back to the notes list alone.
        navigator.pop();
        QTRY_COMPARE(navigator.depth(), 1);
    }

    // The narrow shell's bottom bar offers the history next to the notes.
    void theShellOffersHistory()
    {
        TrashWorld world;
        Ui::HomeShell shell(*world.state, *m_l10n, Ui::defaultScreenFactories(*world.state, *m_l10n));
        // 600 pixels wide gives the narrow layout that has a bottom bar.
        shell.resize(600, 700);
        shell.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shell));
        QVERIFY(shell.bottomBar());
        // Notes, History and Profile.
        QCOMPARE(shell.bottomBar()->count(), 3);
        // The signal is emitted directly. Index 1 is History in the Notes, History, Profile order.
        emit shell.bottomBar()->destinationChosen(1);
        QTRY_VERIFY(qobject_cast<Ui::HistoryScreen *>(shell.sectionScreen()));
    }
};

QTEST_MAIN(TrashScreenTest)
#include "trash_screen_test.moc"
