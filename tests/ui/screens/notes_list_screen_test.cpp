/*
 * Qt Test suite that drives NotesListScreen over a real temporary library, with a fake clock and a
 * loopback cloud emulator. Each test calls boot() to build a fresh TestLibrary, then shown() to
 * build and expose a screen over that state, so boot must come first. It acts through keys, mouse
 * events and QActions found by object name, then checks the model's rows and roles, the
 * breadcrumbs, snack-bar messages and files on disk. init installs a confirmation auto-answer that
 * accepts and records each title, and cleanup removes the hooks and destroys the library so no
 * test sees another's data.
 */
#include "ui/screens/notes_list_screen.h"

#include "core/paths.h"
#include "data/attachments_repo.h"
#include "data/db.h"
#include "data/folders_repo.h"
#include "data/library_storage.h"
#include "data/notes_repo.h"
#include "data/sqlite.h"
#include "fakes/google_emulator.h"
#include "l10n/app_l10n.h"
#include "l10n/app_l10n_delegate.h"
#include "ui/notes_list_rows.h"
#include "platform/credential_store.h"
#include "state/app_state.h"
#include "support/fake_clock.h"
#include "support/recording_browser.h"
#include "support/scripted_file_picker.h"
#include "support/state_fixture.h"
#include "support/temp_library.h"
#include "support/wait.h"
#include "sync/sync_manager.h"
#include "sync/sync_state.h"
#include "theme/color_scheme.h"
#include "ui/widgets/breadcrumb_bar.h"
#include "ui/widgets/confirm_action.h"
#include "ui/widgets/folder_chooser.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/notes_list_model.h"
#include "ui/widgets/snack_bar.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace Folivra;
using Core::Folder;
using Core::Note;
using Ui::NotesListModel;
using Ui::NotesListScreen;

namespace {

// A bootstrapped application state over a temporary library. The cloud addresses point at a
// loopback emulator, so a "connected" Google Drive never reaches the network.
struct TestLibrary : Test::StateFixture
{
    // The emulator is configured and the credential stored before boot(), so the state built by
    // boot already sees both; settle() then lets start-up work finish before the test adds folders
    // or notes.
    explicit TestLibrary(bool googleConnected)
    {
        google.configure(config);
        if (googleConnected) {
            // Stored, so the state counts the cloud as connected; the emulator refuses it.
            Test::wait(credentials.write(
                QStringLiteral("gdrive_access"), QStringLiteral("refused-token")));
        }
        boot();
        settle();
    }

    // Settles once more so that work a test left running finishes before the state and library
    // members are torn down.
    ~TestLibrary() { settle(); }

    // Goes through the state's library rather than a repository, so the screen's listing sees the
    // folder as it would in the app; a missing parent puts it at the root.
    Folder folder(const QString &name, const std::optional<QString> &parent = std::nullopt)
    {
        return state->library().createFolder(name, parent);
    }

    // The arguments are in the opposite order to createNote, which takes the folder first; no
    // folder means the root.
    Note note(const QString &text, const std::optional<QString> &folderId = std::nullopt)
    {
        return state->library().createNote(folderId, text);
    }

    // What the sync engine records after a pass: the note's file time as it was then.
    void recordSynced(const Note &note, qint64 localMs)
    {
        // Baselines are keyed by path relative to the library root, e.g. root "/tmp/lib" and file
        // "/tmp/lib/Work/a.md" give "Work/a.md".
        const QString rel = QDir(lib.root()).relativeFilePath(note.filePath);
        // localMs is the file time the list later compares with the note's current modified time:
        // equal means in step, and anything else gets a cloud mark (see
        // cloudMarksShowWhatTheLastSyncDidNotCover).
        Core::SyncState(lib.db()).saveBaseline(QStringLiteral("google-drive"), rel, {localMs, 1});
    }

    void recordFolderMarker(const QString &path)
    {
        // A folder whose path is among the markers counts as covered by the last sync, so the list
        // shows no cloud mark on it.
        Core::SyncState(lib.db()).saveMarkers(QStringLiteral("google-drive"), {path});
    }

    // Shares the fixture's clock; the clock belongs to the base StateFixture, so it exists before
    // this member is initialised.
    Test::GoogleEmulator google {&clock};
};

// findChild searches recursively and returns null when no object has that name. Most callers
// dereference the result at once, so a renamed object crashes the test instead of failing a check.
template <typename T>
T *child(QWidget *parent, const char *name)
{
    return parent->findChild<T *>(QLatin1String(name));
}

} // namespace

class NotesListScreenTest : public QObject
{
    Q_OBJECT

private:
    // Loaded once for the test object; the same catalogue builds the screen and produces the
    // expected strings, so the checks follow its wording.
    std::unique_ptr<Core::AppL10n> m_l10n = Core::AppL10nDelegate::load(QStringLiteral("en"));
    // Replaced by each boot() and reset in cleanup().
    std::unique_ptr<TestLibrary> m_lib;
    // Titles of the confirmations the screen asked, in order; filled by the auto-answer set in
    // init().
    QStringList m_confirmTitles;

    // Any previous library is destroyed before the new one is built.
    Core::AppState &boot(bool googleConnected = false)
    {
        m_lib = std::make_unique<TestLibrary>(googleConnected);
        return *m_lib->state;
    }

    // The screen is wired to the current state's actions, listing and state, so boot() must have
    // run.
    std::unique_ptr<NotesListScreen> shown()
    {
        auto screen = std::make_unique<NotesListScreen>(
            m_lib->state->actions(), m_lib->state->listing(), *m_lib->state, *m_l10n);
        // 420×720 leaves room for the pull gesture in pullingDownOrRefreshingSyncsAndReloads,
        // which drags from y=20 to y=260 inside the list.
        screen->resize(420, 720);
        screen->show();
        // Returns null if the window never becomes exposed; every caller checks with QVERIFY
        // before using the screen.
        if (!QTest::qWaitForWindowExposed(screen.get()))
            return nullptr;
        return screen;
    }

    static QStringList noteRows(const NotesListScreen &s)
    {
        return Test::rowTexts(s, NotesListModel::Kind::Note);
    }
    static QStringList folderRows(const NotesListScreen &s)
    {
        return Test::rowTexts(s, NotesListModel::Kind::Folder);
    }

    // Folder names from the root down to the folder shown, e.g. after entering A and then B this
    // gives ["A", "B"]; an empty list means the root.
    static QStringList pathNames(const NotesListScreen &screen)
    {
        QStringList names;
        for (const Folder &f : screen.folderPath())
            names << f.name;
        return names;
    }

    static void clickRow(NotesListScreen &screen, const QString &text)
    {
        // QFAIL records the failure and returns from this helper only.
        if (!Test::clickRow(screen, text))
            QFAIL(qPrintable(QStringLiteral("no row ") + text));
    }

    // Dialogs opened by actions may appear after the trigger returns, so this polls with
    // qWaitFor's default timeout until a child with that name exists and is visible, and returns
    // null if it never does.
    static QDialog *openDialog(QWidget *screen, const char *name)
    {
        QDialog *dialog = nullptr;
        const bool opened = QTest::qWaitFor([&] {
            dialog = child<QDialog>(screen, name);
            return dialog && dialog->isVisible();
        });
        return opened ? dialog : nullptr;
    }

private slots:
    // Runs before each test. Every confirmation is accepted at once and its title recorded, so no
    // modal question blocks a test and tests can check which question was asked.
    void init()
    {
        m_confirmTitles.clear();
        Ui::setConfirmAutoAnswer([this](const QString &title) {
            m_confirmTitles << title;
            return true;
        });
    }

    // Clearing the hooks matters because their lambdas capture this test or a test's locals (the
    // folder chooser answer captures a local list by reference) and must not outlive them.
    void cleanup()
    {
        Ui::setConfirmAutoAnswer({});
        Ui::setFolderChooserAutoAnswer({});
        m_lib.reset();
    }

    // Changes made elsewhere (the editor's menu) show at once, without a refresh.
    void theListFollowsEveryChange()
    {
        Core::AppState &s = boot();
        const Folder away = m_lib->folder(QStringLiteral("Away"));
        const Note note = m_lib->note(QStringLiteral("Plan"));
        auto screen = shown();
        QVERIFY(screen);
        QTRY_COMPARE(noteRows(*screen), QStringList {QStringLiteral("Plan")});

        const Note copy = Test::wait(s.actions().duplicateNote(note));
        QTRY_COMPARE(noteRows(*screen).size(), 2);

        // setLocked gives nothing to wait on, so the check below polls until the copy's row shows
        // the lock.
        s.actions().setLocked(copy, true);
        // The lambda is called on every poll; it gives the copy's locked flag, or false while the
        // copy has no row yet.
        QTRY_VERIFY([&] {
            const NotesListModel &model = screen->model();
            for (int row = 0; row < model.rowCount(); ++row) {
                if (const Note *n = model.noteAt(row); n && n->id == copy.id)
                    return n->locked;
            }
            return false;
        }());

        // Moving the copy into Away takes it off the root list; Away itself stays as a folder row,
        // which noteRows leaves out.
        Test::wait(s.actions().moveNote(copy, away.id));
        QTRY_COMPARE(noteRows(*screen), QStringList {QStringLiteral("Plan")});
    }

    // Ctrl+F goes to the search, Escape clears it and then goes up, Ctrl+N makes a note.
    void keysForSearchNewNoteAndBack()
    {
        boot();
        const Folder inner = m_lib->folder(QStringLiteral("Inner"));
        auto screen = shown();
        QVERIFY(screen);
        // Shortcuts only reach an active window, so activation is awaited before any key is sent.
        screen->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(screen.get()));
        // Rows exist only once loading has finished, and clickRow needs the "Inner" row.
        QTRY_VERIFY(!screen->isLoading());
        clickRow(*screen, QStringLiteral("Inner"));
        QTRY_COMPARE(pathNames(*screen), QStringList {QStringLiteral("Inner")});

        auto *search = child<QLineEdit>(screen.get(), "searchField");
        QTest::keyClick(screen.get(), Qt::Key_F, Qt::ControlModifier);
        QTRY_COMPARE(QApplication::focusWidget(), search);
        QTest::keyClicks(search, QStringLiteral("zz"));
        QCOMPARE(screen->searchText(), QStringLiteral("zz"));
        // The first Escape only clears the search text and stays in Inner.
        QTest::keyClick(search, Qt::Key_Escape);
        QTRY_VERIFY(screen->searchText().isEmpty());
        QVERIFY(search->text().isEmpty());
        // With the search already empty, Escape goes up one folder, here from Inner to the root.
        QTest::keyClick(search, Qt::Key_Escape);
        QTRY_VERIFY(screen->folderPath().isEmpty());

        // Sent to the search field, Ctrl+N still makes a note; the root had no notes, so one note
        // row is expected.
        QTest::keyClick(search, Qt::Key_N, Qt::ControlModifier);
        QTRY_COMPARE(noteRows(*screen).size(), 1);
        // Inner only has to exist so that there is a folder to enter.
        Q_UNUSED(inner);
    }

    void rowsShowFoldersThenNotesWithTheirMarks()
    {
        Core::AppState &s = boot();
        m_lib->folder(QStringLiteral("Work"));
        // A note with no text is listed with the "—" placeholder, as the checks below confirm.
        const Note empty = m_lib->note(QString());
        const Note clipped = m_lib->note(QStringLiteral("With a picture"));
        // The attachment is tied to the clipped note by its id, which is what HasAttachmentsRole
        // reflects.
        s.attachments().create(QStringLiteral("cat.png"), clipped.id, 1);
        const Note locked = m_lib->note(QStringLiteral("Secret"));
        // Locked directly in the notes repository, so the screen reads the flag when it first
        // lists.
        s.notes().upsert(locked.copyWith({.locked = true}));

        auto screen = shown();
        QVERIFY(screen);
        const NotesListModel &model = screen->model();
        // Folders are listed before notes, so row 0 is the folder.
        QCOMPARE(model.kindAt(0), NotesListModel::Kind::Folder);
        QCOMPARE(folderRows(*screen), QStringList {QStringLiteral("Work")});
        QVERIFY(noteRows(*screen).contains(QStringLiteral("—")));
        // Looks up a note's row by id and reads one role from it, so the checks do not depend on
        // note order.
        auto rowData = [&](const Note &n, int role) {
            return model.index(model.rowOfNote(n.id)).data(role);
        };
        QCOMPARE(rowData(empty, Qt::DisplayRole).toString(), QStringLiteral("—"));
        QVERIFY(rowData(clipped, NotesListModel::HasAttachmentsRole).toBool());
        QVERIFY(!rowData(empty, NotesListModel::HasAttachmentsRole).toBool());
        QVERIFY(rowData(locked, NotesListModel::LockedRole).toBool());

        // Selection is set from outside; only the chosen note's row reports SelectedRole.
        screen->setSelectedNoteId(clipped.id);
        QVERIFY(rowData(clipped, NotesListModel::SelectedRole).toBool());
        QVERIFY(!rowData(locked, NotesListModel::SelectedRole).toBool());
    }

    void openedAtIsShownPaddedInLocalTime_data()
    {
        QTest::addColumn<QDateTime>("local");
        QTest::addColumn<QString>("shown");
        // The first row checks zero padding of single-digit month, day, hour and minute, e.g. 9:05
        // shows as "09:05".
        QTest::newRow("padded") << QDateTime(QDate(2024, 3, 7), QTime(9, 5)) << "2024-03-07 09:05";
        // The second row checks that seconds are dropped and hours run to 23 rather than in a
        // 12-hour form.
        QTest::newRow("24-hour") << QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59))
                                 << "2023-12-31 23:59";
    }

    void openedAtIsShownPaddedInLocalTime()
    {
        QFETCH(QDateTime, local);
        QFETCH(QString, shown);
        // The time is built in local time and turned into epoch milliseconds, so the expected text
        // holds whatever the machine's time zone.
        QCOMPARE(NotesListModel::formatOpenedAt(local.toMSecsSinceEpoch()), shown);
    }

    void searchRunsOnceAfterTheLastOfQuickKeystrokes()
    {
        boot();
        const Folder work = m_lib->folder(QStringLiteral("Work"));
        m_lib->note(QStringLiteral("abc at the root"));
        m_lib->note(QStringLiteral("abc deep down"), work.id);
        m_lib->note(QStringLiteral("nothing here"));
        auto screen = shown();
        QVERIFY(screen);
        // The spy is attached after the screen is shown, so only reloads caused by the search are
        // counted.
        QSignalSpy reloads(screen.get(), &NotesListScreen::reloaded);

        QTest::keyClicks(child<QLineEdit>(screen.get(), "searchField"), QStringLiteral("abc"));
        // Started right after the last keystroke, to measure how long the reload waited.
        QElapsedTimer sinceLastKey;
        sinceLastKey.start();
        QCOMPARE(screen->searchText(), QStringLiteral("abc"));
        // 150 ms is shorter than the debounce, so no reload may have happened yet even though
        // searchText already changed.
        QTest::qWait(150);
        QCOMPARE(reloads.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(reloads.count(), 1, 2000);
        // The single reload came no sooner than kSearchDebounceMs after the last key; the elapsed
        // time is printed if it did.
        QVERIFY2(sinceLastKey.elapsed() >= NotesListScreen::kSearchDebounceMs,
            qPrintable(QString::number(sinceLastKey.elapsed())));
        // Waiting longer shows the three keystrokes produced one reload, not one per key.
        QTest::qWait(400);
        QCOMPARE(reloads.count(), 1);

        // The whole library, notes only.
        QStringList found = noteRows(*screen);
        found.sort();
        QCOMPARE(found,
            (QStringList {QStringLiteral("abc at the root"), QStringLiteral("abc deep down")}));
        QVERIFY(folderRows(*screen).isEmpty());
    }

    void singleSpaceIsASearchAndHidesTheBreadcrumbs()
    {
        boot();
        const Folder work = m_lib->folder(QStringLiteral("Work"));
        m_lib->note(QStringLiteral("Shopping list"), work.id);
        m_lib->note(QStringLiteral("Groceries"));
        auto screen = shown();
        QVERIFY(screen);
        clickRow(*screen, QStringLiteral("Work"));
        QCOMPARE(pathNames(*screen), QStringList {QStringLiteral("Work")});
        auto *crumbs = child<Ui::BreadcrumbBar>(screen.get(), "breadcrumbs");
        QVERIFY(crumbs->isVisible());

        QSignalSpy reloads(screen.get(), &NotesListScreen::reloaded);
        // A single space is a non-empty search. The breadcrumbs hide at once while the reload
        // waits for the debounce.
        QTest::keyClicks(child<QLineEdit>(screen.get(), "searchField"), QStringLiteral(" "));
        QVERIFY(!crumbs->isVisible());
        QTRY_COMPARE(reloads.count(), 1);
        // "Shopping list" contains a space and so matches even though it sits inside Work;
        // "Groceries" has none and does not.
        QVERIFY(noteRows(*screen).contains(QStringLiteral("Shopping list")));
        QVERIFY(!noteRows(*screen).contains(QStringLiteral("Groceries")));

        // Emptying the field brings the folder back as it was.
        QTest::keyClick(child<QLineEdit>(screen.get(), "searchField"), Qt::Key_Backspace);
        QTRY_COMPARE(reloads.count(), 2);
        QVERIFY(crumbs->isVisible());
        QCOMPARE(pathNames(*screen), QStringList {QStringLiteral("Work")});
        QCOMPARE(noteRows(*screen), QStringList {QStringLiteral("Shopping list")});
    }

    void folderEntriesOfTheMenuNeedAFolder()
    {
        boot();
        m_lib->folder(QStringLiteral("Work"));
        auto screen = shown();
        QVERIFY(screen);
        auto enabled
            = [&](const char *entry) { return child<QAction>(screen.get(), entry)->isEnabled(); };
        QStringList entries;
        // Separators have no entry name and are skipped, so the list holds only entry names in
        // menu order.
        for (QAction *a : child<QToolButton>(screen.get(), "menuButton")->menu()->actions()) {
            if (!a->isSeparator())
                entries << a->objectName();
        }
        // The window's keys first, each with its key in the entry, then the folder's entries.
        QCOMPARE(entries,
            (QStringList {"newNote", "find", "syncNow", "create", "import", "rename", "move",
                "delete"}));
        // The new-note entry carries the platform's standard New key sequence.
        QCOMPARE(child<QAction>(screen.get(), "newNote")->shortcut(),
            QKeySequence(QKeySequence::New));
        QVERIFY(enabled("create"));
        QVERIFY(enabled("import"));
        // At the root there is no current folder to rename, move or delete, so those entries are
        // off.
        QVERIFY(!enabled("rename"));
        QVERIFY(!enabled("move"));
        QVERIFY(!enabled("delete"));

        clickRow(*screen, QStringLiteral("Work"));
        QVERIFY(enabled("rename"));
        QVERIFY(enabled("move"));
        QVERIFY(enabled("delete"));

        // Going home takes effect at once, so this is checked without polling.
        QTest::mouseClick(child<QToolButton>(screen.get(), "crumbHome"), Qt::LeftButton);
        QVERIFY(screen->folderPath().isEmpty());
        QVERIFY(!enabled("rename"));
    }

    void movePickerLeavesOutTheFolderAndItsSubtreeOnly()
    {
        boot();
        // The tree is A containing B, plus AB, C, and D inside C; the screen is in A when the move
        // starts.
        const Folder a = m_lib->folder(QStringLiteral("A"));
        m_lib->folder(QStringLiteral("B"), a.id);
        const Folder ab = m_lib->folder(QStringLiteral("AB"));
        const Folder c = m_lib->folder(QStringLiteral("C"));
        const Folder d = m_lib->folder(QStringLiteral("D"), c.id);
        auto screen = shown();
        QVERIFY(screen);
        clickRow(*screen, QStringLiteral("A"));

        QStringList offered;
        // Captures the options offered and returns no choice, which the chooser treats as
        // dismissed.
        Ui::setFolderChooserAutoAnswer([&](const QList<Ui::FolderOption> &options) {
            for (const Ui::FolderOption &o : options)
                offered << o.name + QLatin1Char('=') + o.folderId.value_or(QString());
            return std::optional<int>();
        });
        child<QAction>(screen.get(), "move")->trigger();
        QTRY_VERIFY(!offered.isEmpty());
        // A and its child B are left out, while AB stays even though its name starts with "A": the
        // exclusion follows the folder tree, not the name.
        QCOMPARE(offered,
            (QStringList {m_l10n->rootFolder() + QStringLiteral("="), QStringLiteral("AB=") + ab.id,
                QStringLiteral("C=") + c.id, QStringLiteral("D=") + d.id}));

        // Dismissed: nothing moves and nothing is asked.
        QTest::qWait(50);
        // The short wait gives a dismissed move time to do anything; no confirmation was asked,
        // the screen is still in A, and A/B is still on disk.
        QVERIFY(m_confirmTitles.isEmpty());
        QCOMPARE(pathNames(*screen), QStringList {QStringLiteral("A")});
        QVERIFY(QFileInfo::exists(m_lib->lib.path(QStringLiteral("A/B"))));
    }

    void movingToTheRootLeavesJustTheMovedFolder()
    {
        boot();
        const Folder a = m_lib->folder(QStringLiteral("A"));
        const Folder b = m_lib->folder(QStringLiteral("B"), a.id);
        m_lib->note(QStringLiteral("inside B"), b.id);
        auto screen = shown();
        QVERIFY(screen);
        clickRow(*screen, QStringLiteral("A"));
        clickRow(*screen, QStringLiteral("B"));
        QCOMPARE(pathNames(*screen), (QStringList {QStringLiteral("A"), QStringLiteral("B")}));

        child<QAction>(screen.get(), "move")->trigger();
        QDialog *picker = openDialog(screen.get(), "folderChooser");
        QVERIFY(picker);
        // folderOption0 is the first option, the root, as the list in
        // movePickerLeavesOutTheFolderAndItsSubtreeOnly shows.
        QTest::mouseClick(child<QToolButton>(picker, "folderOption0"), Qt::LeftButton);

        // After moving B out of A, the path shown is just B, and the confirmation named the root
        // as the target.
        QTRY_COMPARE(pathNames(*screen), QStringList {QStringLiteral("B")});
        QCOMPARE(m_confirmTitles, QStringList {m_l10n->confirmMoveTo(m_l10n->rootFolder())});
        // The folder's stored path now starts at the root ("B" rather than "A/B"), and the
        // breadcrumb bar follows it.
        QCOMPARE(screen->folderPath().first().path, QStringLiteral("B"));
        QCOMPARE(child<Ui::BreadcrumbBar>(screen.get(), "breadcrumbs")->path(),
            QStringList {QStringLiteral("B")});
        // The note inside B moves with it and is still listed.
        QTRY_COMPARE(noteRows(*screen), QStringList {QStringLiteral("inside B")});
    }

    void renameGoesThroughTheNameDialog()
    {
        boot();
        m_lib->folder(QStringLiteral("Work"));
        auto screen = shown();
        QVERIFY(screen);
        clickRow(*screen, QStringLiteral("Work"));

        child<QAction>(screen.get(), "rename")->trigger();
        QDialog *dialog = openDialog(screen.get(), "folderNameDialog");
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), m_l10n->renameFolder());
        auto *field = child<QLineEdit>(dialog, "folderNameField");
        // The field opens with the current name filled in.
        QCOMPARE(field->text(), QStringLiteral("Work"));
        // Leading and trailing spaces are trimmed, so "  Jobs " becomes "Jobs" in the path, the
        // title label and the folder on disk.
        field->setText(QStringLiteral("  Jobs "));
        QTest::keyClick(field, Qt::Key_Return);

        QTRY_COMPARE(pathNames(*screen), QStringList {QStringLiteral("Jobs")});
        QCOMPARE(child<QLabel>(screen.get(), "notesListTitle")->text(), QStringLiteral("Jobs"));
        QVERIFY(QFileInfo::exists(m_lib->lib.path(QStringLiteral("Jobs"))));

        // A name that would reach outside its parent is refused with the catalogue's reason.
        child<QAction>(screen.get(), "rename")->trigger();
        dialog = openDialog(screen.get(), "folderNameDialog");
        QVERIFY(dialog);
        // "../Escaped" is refused with the leading-dot reason from the catalogue. The path is
        // unchanged, and nothing is created one level above the library root.
        child<QLineEdit>(dialog, "folderNameField")->setText(QStringLiteral("../Escaped"));
        // The filled button submits the same way Return does.
        QTest::mouseClick(child<QPushButton>(dialog, "filledButton"), Qt::LeftButton);
        QTRY_COMPARE(Ui::currentMessage(screen.get()), m_l10n->folderNameLeadingDot());
        QCOMPARE(pathNames(*screen), QStringList {QStringLiteral("Jobs")});
        QVERIFY(!QFileInfo::exists(m_lib->lib.root() + QStringLiteral("/../Escaped")));
    }

    void newFolderAppearsInTheFolderShown()
    {
        boot();
        auto screen = shown();
        QVERIFY(screen);
        child<QAction>(screen.get(), "create")->trigger();
        QDialog *dialog = openDialog(screen.get(), "folderNameDialog");
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), m_l10n->createFolder());
        auto *field = child<QLineEdit>(dialog, "folderNameField");
        // Creating opens the same dialog with an empty field and the create title.
        QVERIFY(field->text().isEmpty());
        QTest::keyClicks(field, QStringLiteral("Ideas"));
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE(folderRows(*screen), QStringList {QStringLiteral("Ideas")});

        // A name no system could take is refused, and says why.
        child<QAction>(screen.get(), "create")->trigger();
        dialog = openDialog(screen.get(), "folderNameDialog");
        QVERIFY(dialog);
        // "Q&A?" is refused with the forbidden-character message, and the folder list still holds
        // only Ideas.
        QTest::keyClicks(child<QLineEdit>(dialog, "folderNameField"), QStringLiteral("Q&A?"));
        QTest::keyClick(child<QLineEdit>(dialog, "folderNameField"), Qt::Key_Return);
        QTRY_COMPARE(Ui::currentMessage(screen.get()), m_l10n->folderNameForbiddenCharacter());
        QCOMPARE(folderRows(*screen), QStringList {QStringLiteral("Ideas")});
    }

    void deleteTrashesTheFolderAndShowsItsParent()
    {
        Core::AppState &s = boot();
        const Folder work = m_lib->folder(QStringLiteral("Work"));
        const Note inside = m_lib->note(QStringLiteral("Plans"), work.id);
        auto screen = shown();
        QVERIFY(screen);
        clickRow(*screen, QStringLiteral("Work"));

        // The auto-answer accepts the deletion, and the screen shows the parent, here the root.
        child<QAction>(screen.get(), "delete")->trigger();
        QTRY_VERIFY(screen->folderPath().isEmpty());
        QCOMPARE(m_confirmTitles, QStringList {m_l10n->confirmDeleteFolder()});
        QTRY_VERIFY(folderRows(*screen).isEmpty());
        // The note inside is marked deleted rather than removed from the repository, so byId still
        // finds it.
        QVERIFY(s.notes().byId(inside.id)->deletedAt.has_value());
    }

    void droppingImportsOnlyMarkdownFilesAndSaysHowMany()
    {
        boot();
        auto screen = shown();
        QVERIFY(screen);
        QTemporaryDir outside;
        // The QFile closes when the lambda returns, so the content is on disk before the drop
        // reads it.
        auto write = [&](const QString &name, const QByteArray &text) {
            QFile f(outside.filePath(name));
            f.open(QIODevice::WriteOnly);
            f.write(text);
            return f.fileName();
        };
        QMimeData mime;
        // Of the two files, only "Plan.MARKDOWN" has a Markdown extension, which must match
        // whatever its case; the .txt file is ignored.
        mime.setUrls({QUrl::fromLocalFile(write(QStringLiteral("notes.txt"), "Plain text")),
            QUrl::fromLocalFile(write(QStringLiteral("Plan.MARKDOWN"), "The plan\n"))});

        auto *body = child<QWidget>(screen.get(), "notesBody");
        // The body must accept the drag-enter before it will take the drop.
        QDragEnterEvent enter(QPoint(40, 40), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(body, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(40, 40), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(body, &drop);

        // The message counts one import, and the new note is listed by its first line.
        QTRY_COMPARE(Ui::currentMessage(screen.get()), m_l10n->importedCount(QStringLiteral("1")));
        QTRY_COMPARE(noteRows(*screen), QStringList {QStringLiteral("The plan")});
    }

    void importFromTheMenuAsksThePickerForMarkdown()
    {
        boot();
        const Folder work = m_lib->folder(QStringLiteral("Work"));
        auto screen = shown();
        QVERIFY(screen);
        clickRow(*screen, QStringLiteral("Work"));
        QTemporaryDir outside;
        QFile file(outside.filePath(QStringLiteral("todo.md")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Todo\n- [ ] milk\n");
        // Closing flushes the content before the import reads it.
        file.close();
        // Written by an old editor in the Cyrillic code page: "Список".
        QFile old(outside.filePath(QStringLiteral("old.md")));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("\xD1\xEF\xE8\xF1\xEE\xEA");
        old.close();
        // Replaces the system file dialog; the answer is returned as the chosen files, and the
        // extensions the screen asked for are recorded.
        Test::ScriptedFilePicker picker;
        // The third file is gone by now: skipped, not counted, and named.
        picker.answer = {file.fileName(), old.fileName(), outside.filePath(QStringLiteral("gone.md"))};
        // Installed before the import entry is triggered so that the screen uses the scripted
        // picker.
        screen->setFilePicker(&picker);

        child<QAction>(screen.get(), "import")->trigger();
        // The message has three lines joined by newlines: the count, which leaves out the missing
        // file, then the file converted from its code page, then the file skipped.
        QTRY_COMPARE(Ui::currentMessage(screen.get()),
            QStringList({m_l10n->importedCount(QStringLiteral("2")),
                            m_l10n->importConverted(QStringLiteral("old.md (Windows-1251)")),
                            m_l10n->importSkipped(QStringLiteral("gone.md"))})
                .join('\n'));
        QCOMPARE(picker.askedExtensions,
            (QStringList {QStringLiteral("md"), QStringLiteral("markdown")}));
        QTRY_COMPARE(noteRows(*screen).size(), 2);
        // The converted file is listed by its first line as decoded text.
        QVERIFY(noteRows(*screen).contains(QStringLiteral("Список")));
        // The import went into Work, the folder shown, not into the root.
        QCOMPARE(m_lib->state->notes().listInFolder(work.id).size(), 2);
    }

    void revealRequestShowsTheNotesFolderOncePerRequest()
    {
        boot();
        const Folder work = m_lib->folder(QStringLiteral("Work"));
        const Folder year = m_lib->folder(QStringLiteral("2024"), work.id);
        const Note note = m_lib->note(QStringLiteral("Report"), year.id);
        auto screen = shown();
        QVERIFY(screen);
        QSignalSpy reloads(screen.get(), &NotesListScreen::reloaded);
        auto *field = child<QLineEdit>(screen.get(), "searchField");
        // Typing starts a debounced search that is still pending when the reveal arrives.
        QTest::keyClicks(field, QStringLiteral("Rep"));

        // The reveal is synchronous: it opens the note's folder Work/2024, clears the search
        // field, and reloads once.
        screen->setRevealRequest(note.id, 1);
        QCOMPARE(
            pathNames(*screen), (QStringList {QStringLiteral("Work"), QStringLiteral("2024")}));
        QVERIFY(field->text().isEmpty());
        QVERIFY(screen->searchText().isEmpty());
        QCOMPARE(reloads.count(), 1);
        QCOMPARE(noteRows(*screen), QStringList {QStringLiteral("Report")});
        // The pending search never runs.
        QTest::qWait(NotesListScreen::kSearchDebounceMs + 100);
        QCOMPARE(reloads.count(), 1);

        // Going home reloads once, at once.
        QTest::mouseClick(child<QToolButton>(screen.get(), "crumbHome"), Qt::LeftButton);
        QCOMPARE(reloads.count(), 2);
        // The same second argument again counts as the same request and does nothing, so the
        // screen stays at the root.
        screen->setRevealRequest(note.id, 1);
        QVERIFY(screen->folderPath().isEmpty());
        QCOMPARE(reloads.count(), 2);
        // A new value is a new request and reveals the note again.
        screen->setRevealRequest(note.id, 2);
        QCOMPARE(
            pathNames(*screen), (QStringList {QStringLiteral("Work"), QStringLiteral("2024")}));
    }

    void noCloudMarksWithoutAConnectedCloud()
    {
        boot(false);
        const Folder work = m_lib->folder(QStringLiteral("Work"));
        const Note synced = m_lib->note(QStringLiteral("Synced"));
        m_lib->note(QStringLiteral("Never synced"));
        // Time 1 is far from the note's file time, so this baseline would mark the note if a cloud
        // were connected.
        m_lib->recordSynced(synced, 1); // a stale time: would be marked with a cloud
        auto screen = shown();
        QVERIFY(screen);
        const NotesListModel &model = screen->model();
        // Three rows: the Work folder and the two notes, none with a cloud mark.
        QCOMPARE(model.rowCount(), 3);
        for (int row = 0; row < model.rowCount(); ++row)
            QVERIFY(!model.index(row).data(NotesListModel::CloudMarkRole).toBool());
        Q_UNUSED(work);
    }

    void cloudMarksShowWhatTheLastSyncDidNotCover()
    {
        boot(true);
        QVERIFY(m_lib->state->googleConnected());
        const Folder marked = m_lib->folder(QStringLiteral("Marked"));
        const Folder unmarked = m_lib->folder(QStringLiteral("Unmarked"));
        const Note inStep = m_lib->note(QStringLiteral("In step"));
        const Note changed = m_lib->note(QStringLiteral("Changed since"));
        const Note fresh = m_lib->note(QStringLiteral("Never synced"));
        // The baseline equals the file's time, so the note counts as in step.
        m_lib->recordSynced(inStep, Core::Paths::modifiedMs(inStep.filePath));
        // The baseline is 1000 ms older than the file, so the note has changed since the last sync
        // and is marked.
        m_lib->recordSynced(changed, Core::Paths::modifiedMs(changed.filePath) - 1000);
        // Only Marked is covered by a marker; Unmarked is not.
        m_lib->recordFolderMarker(marked.path);

        auto screen = shown();
        QVERIFY(screen);
        const NotesListModel &model = screen->model();
        auto noteMark = [&](const Note &n) {
            return model.index(model.rowOfNote(n.id)).data(NotesListModel::CloudMarkRole).toBool();
        };
        QVERIFY(!noteMark(inStep));
        QVERIFY(noteMark(changed));
        QVERIFY(noteMark(fresh));
        // Folders are listed by name, so Marked is row 0 and Unmarked row 1; only the folder
        // without a marker is marked.
        QCOMPARE(model.folderAt(0)->id, marked.id);
        QVERIFY(!model.index(0).data(NotesListModel::CloudMarkRole).toBool());
        QCOMPARE(model.folderAt(1)->id, unmarked.id);
        QVERIFY(model.index(1).data(NotesListModel::CloudMarkRole).toBool());
    }

    void onlyTheNewestOfOverlappingReloadsIsShown()
    {
        // With a cloud on, a long listing gives way to the event loop while it reads file times.
        boot(true);
        const Folder inbox = m_lib->folder(QStringLiteral("Inbox"));
        const Note only = m_lib->note(QStringLiteral("Only one"), inbox.id);
        // 300 notes at the root make the root listing long enough to be caught half-way.
        for (int i = 0; i < 300; ++i)
            m_lib->note(QStringLiteral("Root note %1").arg(i));
        auto screen = shown();
        QVERIFY(screen);
        QTRY_VERIFY(!screen->isLoading());
        QSignalSpy reloads(screen.get(), &NotesListScreen::reloaded);

        // A fresh root listing that is still loading when this returns.
        screen->reload(); // the root again: stops half-way
        QVERIFY(screen->isLoading());
        // Lists Inbox synchronously and emits one reload; the unfinished root listing must neither
        // emit later nor replace these rows.
        screen->setRevealRequest(only.id, 1); // lists the small folder at once
        QCOMPARE(reloads.count(), 1);
        QTest::qWait(200);
        QCOMPARE(reloads.count(), 1);
        QCOMPARE(pathNames(*screen), QStringList {QStringLiteral("Inbox")});
        QCOMPARE(noteRows(*screen), QStringList {QStringLiteral("Only one")});
    }

    void pullingDownOrRefreshingSyncsAndReloads()
    {
        Core::AppState &s = boot();
        m_lib->folder(QStringLiteral("Work"));
        auto screen = shown();
        QVERIFY(screen);
        QSignalSpy reloads(screen.get(), &NotesListScreen::reloaded);
        QSignalSpy opened(screen.get(), &NotesListScreen::noteOpened);

        // Other changes of the state leave the list alone.
        s.setMediaThresholdDays(10);
        QCOMPARE(reloads.count(), 0);

        // A drag that starts on a row pulls the list; it does not enter the folder.
        m_lib->clock.advance(60'000);
        auto *viewport = child<QListView>(screen.get(), "notesList")->viewport();
        // The press lands on the first row, the Work folder; dragging 240 px down counts as a pull
        // and must not open the folder.
        QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(200, 20));
        for (int y = 40; y <= 260; y += 20)
            QTest::mouseMove(viewport, QPoint(200, y));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(200, 260));
        QTRY_COMPARE(s.lastSyncAt(), m_lib->clock.nowMs());
        QTRY_VERIFY(reloads.count() >= 1);
        QVERIFY(screen->folderPath().isEmpty());

        // A short drag is not a pull.
        const int afterPull = int(reloads.count());
        m_lib->clock.advance(60'000);
        QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(200, 20));
        // A 40 px drag falls short of a pull: no sync happens, so the last sync time stays behind
        // the clock.
        QTest::mouseMove(viewport, QPoint(200, 60));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(200, 60));
        QTest::qWait(50);
        QVERIFY(s.lastSyncAt() != m_lib->clock.nowMs());

        // The refresh button syncs and reloads just as a pull does.
        QTest::mouseClick(child<QToolButton>(screen.get(), "refreshButton"), Qt::LeftButton);
        QTRY_COMPARE(s.lastSyncAt(), m_lib->clock.nowMs());
        QTRY_VERIFY(reloads.count() > afterPull);
        // No drag or refresh opened a note.
        QCOMPARE(opened.count(), 0);
    }

    void openingANoteCallsTheHostsAction()
    {
        boot();
        m_lib->note(QStringLiteral("Open me"));
        auto screen = shown();
        QVERIFY(screen);
        QList<Note> opened;
        // The host's callback replaces opening the editor in the screen; it receives the note that
        // was clicked.
        screen->setOnOpenNote([&](const Note &n) { opened << n; });

        clickRow(*screen, QStringLiteral("Open me"));
        QTRY_COMPARE(opened.size(), 1);
        QCOMPARE(opened[0].firstLine, QStringLiteral("Open me"));

        // A new note is listed first, then opened.
        QTest::mouseClick(child<QToolButton>(screen.get(), "newNoteButton"), Qt::LeftButton);
        QTRY_COMPARE(opened.size(), 2);
        // The new note already has a row when the callback receives it.
        QVERIFY(screen->model().rowOfNote(opened[1].id) >= 0);
    }

    void aloneItPushesTheEditorAndReloadsWhenItCloses()
    {
        boot();
        Ui::Navigator navigator;
        auto *screen = new NotesListScreen(
            m_lib->state->actions(), m_lib->state->listing(), *m_lib->state, *m_l10n);
        navigator.setRoot(screen);
        navigator.resize(420, 720);
        navigator.QWidget::show(); // Navigator::show pushes a screen
        QVERIFY(QTest::qWaitForWindowExposed(&navigator));
        QStringList edited;
        // Records which note the editor was asked for and returns an empty screen instead of a
        // real editor.
        screen->setEditorFactory([&](const QString &noteId) {
            edited << noteId;
            return new Ui::Screen;
        });
        QSignalSpy reloads(screen, &NotesListScreen::reloaded);

        QTest::mouseClick(child<QToolButton>(screen, "newNoteButton"), Qt::LeftButton);
        // Making a note pushes its editor on top of the list, so the depth becomes 2.
        QTRY_COMPARE(navigator.depth(), 2);
        QCOMPARE(edited.size(), 1);
        // The new note is listed behind its editor at once; closing the editor lists again.
        QTRY_VERIFY(screen->model().rowOfNote(edited[0]) >= 0);
        const int before = int(reloads.count());
        // Finishing the editor pops it, and the list below reloads exactly once.
        navigator.top()->finish();
        QTRY_COMPARE(int(reloads.count()), before + 1);
        QVERIFY(screen->model().rowOfNote(edited[0]) >= 0);
    }

    // For looking at, not a check: saves the list as the app shows it when
    // FOLIVRA_SCREENSHOT_DIR names a folder.
    void screenshot()
    {
        // Skipped unless the variable names a folder for the images.
        const QString dir = qEnvironmentVariable("FOLIVRA_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("FOLIVRA_SCREENSHOT_DIR is not set");
        Core::AppState &s = boot(true);
        // Builds a light palette from the app's theme seed so the images look as the app does
        // rather than like the default style.
        const auto scheme = Core::ColorScheme::light(s.themeSeed());
        QPalette palette;
        palette.setColor(QPalette::Window, scheme.surface);
        palette.setColor(QPalette::WindowText, scheme.onSurface);
        palette.setColor(QPalette::Base, scheme.surface);
        palette.setColor(QPalette::Text, scheme.onSurface);
        palette.setColor(QPalette::PlaceholderText, scheme.onSurfaceVariant);
        palette.setColor(QPalette::Button, scheme.surfaceContainerHigh);
        palette.setColor(QPalette::ButtonText, scheme.onSurface);
        palette.setColor(QPalette::Highlight, scheme.primary);
        palette.setColor(QPalette::HighlightedText, scheme.onPrimary);
        palette.setColor(QPalette::Mid, scheme.outlineVariant);
        QApplication::setPalette(palette);

        // The data covers each kind of mark: a marked folder, an unmarked one with a long name, a
        // marked subfolder, and notes that are empty, synced, locked, or carry an attachment.
        const Folder work = m_lib->folder(QStringLiteral("Work"));
        m_lib->recordFolderMarker(work.path);
        m_lib->folder(
            QStringLiteral("Personal projects and a long folder name that will not fit"), work.id);
        const Folder year = m_lib->folder(QStringLiteral("2024"), work.id);
        m_lib->recordFolderMarker(year.path);
        m_lib->note(QString(), work.id);
        // 3 600 000 ms is one hour, so the notes get distinct times an hour apart.
        m_lib->clock.advance(3'600'000);
        const Note plan = m_lib->note(QStringLiteral("Quarterly plan: hiring, budget and the "
                                                     "office move in the spring"),
            work.id);
        m_lib->recordSynced(plan, Core::Paths::modifiedMs(plan.filePath));
        m_lib->clock.advance(3'600'000);
        const Note secret = m_lib->note(QStringLiteral("Passwords to change"), work.id);
        s.notes().upsert(secret.copyWith({.locked = true}));
        m_lib->recordSynced(secret, Core::Paths::modifiedMs(secret.filePath));
        m_lib->clock.advance(3'600'000);
        const Note photo = m_lib->note(QStringLiteral("Whiteboard from Monday"), work.id);
        s.attachments().create(QStringLiteral("board.png"), photo.id, 1);
        m_lib->clock.advance(3'600'000);
        const Note meeting = m_lib->note(QStringLiteral("Meeting notes"), work.id);
        m_lib->recordSynced(meeting, Core::Paths::modifiedMs(meeting.filePath));

        auto screen = shown();
        QVERIFY(screen);
        // Opens Work, where all the notes are, with the newest note selected.
        screen->setRevealRequest(meeting.id, 1);
        screen->setSelectedNoteId(meeting.id);
        QTest::qWait(100);
        QVERIFY(screen->grab().save(dir + QStringLiteral("/notes_list.png")));

        QMenu *menu = child<QToolButton>(screen.get(), "menuButton")->menu();
        // The menu is popped up by hand so that it can be captured on its own.
        menu->popup(screen->mapToGlobal(QPoint(200, 40)));
        QTest::qWait(100);
        QVERIFY(menu->grab().save(dir + QStringLiteral("/notes_list_menu.png")));
        menu->hide();

        // Entering 2024 gives a current folder, which the move and rename entries need.
        clickRow(*screen, QStringLiteral("2024"));
        child<QAction>(screen.get(), "move")->trigger();
        QDialog *picker = openDialog(screen.get(), "folderChooser");
        QVERIFY(picker);
        QVERIFY(picker->grab().save(dir + QStringLiteral("/notes_list_move_picker.png")));
        // Rejected, so nothing is moved or renamed.
        picker->reject();

        child<QAction>(screen.get(), "rename")->trigger();
        QDialog *name = openDialog(screen.get(), "folderNameDialog");
        QVERIFY(name);
        QVERIFY(name->grab().save(dir + QStringLiteral("/notes_list_name_dialog.png")));
        name->reject();

        // A search that matches nothing; waiting past the debounce lets the empty result show.
        QTest::keyClicks(child<QLineEdit>(screen.get(), "searchField"), QStringLiteral("zzz"));
        QTest::qWait(NotesListScreen::kSearchDebounceMs + 100);
        QVERIFY(screen->grab().save(dir + QStringLiteral("/notes_list_no_results.png")));
        // The palette is application-wide, so it is reset to keep it from reaching anything that
        // runs after this test.
        QApplication::setPalette(QPalette());
    }
};

// Creates the application, runs every private slot as a test with init and cleanup around each,
// and returns the failure count; the moc include is needed because the Q_OBJECT class is defined
// in this .cpp file.
QTEST_MAIN(NotesListScreenTest)
#include "notes_list_screen_test.moc"
