/*
 * Tests the note editor screen. Each case gets a fresh state fixture from init, creates notes and
 * folders through the library, and opens a NoteEditorScreen in its own active window through
 * open(). It then drives the screen with simulated clicks and key sequences. The checks cover the
 * source text, the exact bytes on disk, the history log and how often the onClosed and onChanged
 * callbacks ran. Confirm and folder-chooser dialogs are answered by auto-answer hooks that cases
 * set and cleanup clears. The fixture clock is moved by hand so that timestamps and history order
 * can be compared.
 */
#include "ui/preview_sample.h"
#include "ui/widget_lookup.h"
#include "support/state_fixture.h"

#include "data/attachments_repo.h"
#include "data/folders_repo.h"
#include "data/history_service.h"
#include "data/library_storage.h"
#include "data/notes_repo.h"
#include "l10n/app_l10n.h"
#include "l10n/app_l10n_delegate.h"
#include "support/wait.h"
#include "ui/screens/note_editor_screen.h"
#include "ui/widgets/confirm_action.h"
#include "ui/widgets/editor_icons.h"
#include "ui/widgets/folder_chooser.h"
#include "ui/widgets/markdown_source_editor.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/note_markdown.h"
#include "ui/widgets/snack_bar.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QTextDocument>
#include <QToolButton>
#include <QtTest>

using Folivra::Test::showActive;
using Folivra::Test::child;

using namespace Folivra;
using Body = Ui::NoteEditorScreen::Body;

namespace {

// Reads the file as raw bytes, so comparisons see exactly what was written, line endings included.
// A file that cannot be opened yields an empty array from readAll.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Puts bytes on disk without going through the library, so a case can hand the editor content it
// never produced. A QVERIFY failure here only returns from this helper; the calling case keeps
// running.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Every call of a callback, for onClosed and onChanged.
struct Calls
{
    // Incremented once per call of any callback handed out by callback().
    int count = 0;
    std::function<void()> callback()
    {
        // The lambda captures this, so a Calls must outlive every screen holding its callback. The
        // cases therefore declare each Calls before the screen that receives it.
        return [this] { ++count; };
    }
};

} // namespace

class NoteEditorScreenTest : public QObject
{
    Q_OBJECT

private:
    // Valid only between init and cleanup, because cleanup resets m_fixture.
    Core::AppState &state() { return *m_fixture->state; }

    // With no folderId the note is created without a folder; the root-note case shows its history
    // entry then has an empty folder path.
    Core::Note createNote(const QString &text, const std::optional<QString> &folderId = {})
    {
        return state().library().createNote(folderId, text);
    }

    // The screen shown in its own active window, once its note is loaded.
    std::unique_ptr<Ui::NoteEditorScreen> open(const QString &noteId,
        std::function<void()> onClosed = {}, std::function<void()> onChanged = {})
    {
        // Built without a parent, so the screen is its own top-level window. Either callback may
        // be empty.
        auto screen = std::make_unique<Ui::NoteEditorScreen>(state().actions(), state().listing(),
            state(), *m_l10n, noteId, std::move(onClosed), std::move(onChanged));
        showActive(screen.get());
        // The wait is wrapped in a lambda that is called at once because QTRY_VERIFY expands to a
        // plain return on failure, which cannot compile in a function returning a value. On a
        // timeout the failure is recorded but the screen is still returned.
        [&] { QTRY_VERIFY(screen->note()); }();
        return screen;
    }

    // Finds the QToolButton by object name and clicks its centre with the left button.
    static void click(QWidget *screen, const char *button)
    {
        QTest::mouseClick(child<QToolButton>(screen, button), Qt::LeftButton);
    }

    // Triggers the named action of the editor menu directly, without popping the menu up. The
    // QVERIFY rejects a missing or disabled entry, but since it only returns from this helper, the
    // caller goes on.
    static void chooseFromMenu(QWidget *screen, const char *entry)
    {
        auto *action = child<QMenu>(screen, "editorMenu")->findChild<QAction *>(entry);
        QVERIFY(action && action->isEnabled());
        action->trigger();
    }

    // Switches to the source editor and puts the cursor into it, as a click would.
    static Ui::MarkdownSourceEditor *editSource(Ui::NoteEditorScreen *screen)
    {
        // Toggles only when the preview is showing, because a click on modeToggle while the source
        // is shown would switch back to the preview.
        if (screen->isPreview())
            click(screen, "modeToggle");
        auto *editor = screen->sourceEditor();
        // A click near the viewport's top-left corner focuses the editor and places a cursor.
        // shortcutsDoNothingBeforeTheFieldHadACursor shows that formatting keys are ignored until
        // this happens.
        QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, QPoint(2, 2));
        return editor;
    }

    // Counts only the events on the history's first page, one per event whose action matches
    // exactly.
    int historyCount(const QString &action)
    {
        int n = 0;
        for (const Core::HistoryEvent &e : state().history().page())
            n += e.action == action;
        return n;
    }

    // Loaded once for the whole test object and never reset, so tooltips and messages can be
    // compared against the English strings in every case.
    std::unique_ptr<Core::AppL10n> m_l10n = Core::AppL10nDelegate::load(QStringLiteral("en"));
    // Rebuilt in init and destroyed in cleanup, so each case starts from a newly bootstrapped
    // library.
    std::unique_ptr<Test::StateFixture> m_fixture;

private slots:
    void init()
    {
        m_fixture = std::make_unique<Test::StateFixture>();
        // Blocks until bootstrap has finished. settle is then run before the case starts, and
        // again in cleanup before the fixture is destroyed.
        Test::wait(m_fixture->make().bootstrap());
        m_fixture->settle();
        // These cases are about the preview and the source editor; rich text has its own.
        state().setOpenInEdit(false);
    }

    void cleanup()
    {
        // The hooks set by cases capture the case's locals by reference. Clearing them here keeps
        // a later dialog from calling into a finished case's stack frame.
        Ui::setConfirmAutoAnswer({});
        Ui::setFolderChooserAutoAnswer({});
        m_fixture->settle();
        m_fixture.reset();
    }

    void opensInThePreviewAndLogsTheOpening()
    {
        const Core::Folder folder = state().library().createFolder(QStringLiteral("Trips"));
        const Core::Note note
            = createNote(QStringLiteral("# Lake trip\n\nPack **boots**.\n"), folder.id);
        auto screen = open(note.id);

        // Opens in the preview because init turned open-in-edit off.
        QCOMPARE(screen->body(), Body::preview);
        QVERIFY(screen->preview());
        QCOMPARE(screen->sourceText(), QStringLiteral("# Lake trip\n\nPack **boots**.\n"));
        QCOMPARE(child<QLabel>(screen.get(), "title")->toolTip(), QStringLiteral("Lake trip"));
        QVERIFY(!child<QLabel>(screen.get(), "titleLock")->isVisible());
        QCOMPARE(child<QToolButton>(screen.get(), "modeToggle")->toolTip(), m_l10n->raw());
        QCOMPARE(child<QToolButton>(screen.get(), "lockToggle")->toolTip(), m_l10n->lock());

        // The first page lists the newest event first, so the opening is at the front right after
        // open().
        const Core::HistoryEvent opened = state().history().page().first();
        QCOMPARE(opened.action, QStringLiteral("open"));
        QCOMPARE(opened.noteId, note.id);
        QCOMPARE(opened.title, QStringLiteral("Lake trip"));
        QCOMPARE(opened.folderPath, QStringLiteral("Trips"));

        // Switching to the source flips the toggle's tooltip to name the mode it would go back to.
        click(screen.get(), "modeToggle");
        QCOMPARE(screen->body(), Body::source);
        QCOMPARE(child<QToolButton>(screen.get(), "modeToggle")->toolTip(), m_l10n->preview());
        auto *toolbar = child<QScrollArea>(screen.get(), "formattingToolbar");
        QVERIFY(toolbar->isVisible());
        QCOMPARE(toolbar->height(), 42);
        // Nine buttons, one per formatting operation exercised in selectionOperations: bold,
        // italic, strike, code, link, heading, list, checklist and quote.
        QCOMPARE(toolbar->widget()->findChildren<QToolButton *>().size(), 9);
        QCOMPARE(screen->sourceEditor()->font().pixelSize(), 14);
        QCOMPARE(screen->sourceEditor()->placeholderText(), QStringLiteral("# \u2026"));
        QVERIFY(!screen->sourceEditor()->isReadOnly());
    }

    void aNoteInTheRootLogsAnEmptyFolderAndLooksForItsAttachments()
    {
        const Core::Note note = createNote(QStringLiteral("Root note"));
        state().attachments().create(QStringLiteral("missing.png"), note.id, 1);
        // The clock moves 5000 ms past the attachment's creation, so lastAccessedAt can equal
        // nowMs only if opening the note touched the attachment again.
        m_fixture->clock.advance(5000);
        auto screen = open(note.id);
        QCOMPARE(state().history().page().first().folderPath, QString());
        // The look-up for files to fetch touches every attachment of the note.
        QTRY_COMPARE(state().attachments().forNote(note.id).first().lastAccessedAt,
            m_fixture->clock.nowMs());
    }

    void aMissingNoteClosesTheEditor()
    {
        // The first screen is never shown; loading an unknown id alone must call onClosed exactly
        // once.
        Calls closed;
        Ui::NoteEditorScreen pane(state().actions(), state().listing(), state(), *m_l10n,
            QStringLiteral("no-such-note"), closed.callback());
        QTRY_COMPARE(closed.count, 1);

        Ui::Navigator nav;
        nav.setRoot(new Ui::Screen);
        bool popped = false;
        auto *gone = new Ui::NoteEditorScreen(
            state().actions(), state().listing(), state(), *m_l10n, QStringLiteral("gone"));
        // The push's result completes when the screen leaves the navigator, so popped turns true
        // only once the missing note has closed the screen itself. Depth 1 means only the root is
        // left.
        QCoro::connect(nav.push(gone),
            &nav, [&](const QVariant &) { popped = true; });
        QTRY_VERIFY(popped);
        QCOMPARE(nav.depth(), 1);
    }

    // base and extent are character offsets of the selection. Example: in "a **word** b", 2..10
    // spans "**word**"; bold removes the marks, giving "a word b" with 2..6 on "word". Wrapping it
    // again selects 4..8, the word inside the new marks. A collapsed cursor at 2 in "abcd" inserts
    // "****" and leaves the cursor between the pairs, at 4.
    void selectionOperations_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("base");
        QTest::addColumn<int>("extent");
        QTest::addColumn<QString>("trigger"); // a toolbar button or a key sequence
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("expectedBase");
        QTest::addColumn<int>("expectedExtent");

        QTest::newRow("bold unwraps a marked word") << "a **word** b" << 2 << 10 << "fmtBold"
                                                    << "a word b" << 2 << 6;
        QTest::newRow("bold wraps it again") << "a word b" << 2 << 6 << "Ctrl+B"
                                             << "a **word** b" << 4 << 8;
        QTest::newRow("lone asterisk") << "a * b" << 2 << 3 << "fmtItalic"
                                       << "a *** b" << 3 << 4;
        QTest::newRow("collapsed cursor") << "abcd" << 2 << 2 << "Ctrl+B"
                                          << "ab****cd" << 4 << 4;
        QTest::newRow("Command key") << "abcd" << 2 << 2 << "Meta+B"
                                     << "ab****cd" << 4 << 4;
        QTest::newRow("italic key") << "ab" << 0 << 2 << "Ctrl+I"
                                    << "*ab*" << 1 << 3;
        QTest::newRow("strike key") << "ab" << 0 << 2 << "Ctrl+Shift+X"
                                    << "~~ab~~" << 2 << 4;
        QTest::newRow("strike button") << "ab" << 0 << 2 << "fmtStrike"
                                       << "~~ab~~" << 2 << 4;
        QTest::newRow("code button") << "ab" << 0 << 2 << "fmtCode"
                                     << "`ab`" << 1 << 3;
        QTest::newRow("link key") << "see word" << 4 << 8 << "Ctrl+K"
                                  << "see [word](url)" << 5 << 9;
        QTest::newRow("link button") << "word" << 0 << 4 << "fmtLink"
                                     << "[word](url)" << 1 << 5;
        // Line operations add the prefix to every line unless all already carry it, and then they
        // remove it. They leave a collapsed cursor at the end of the last affected line. Here "#
        // b" becomes "# # b", and the 13-character result puts the cursor at 13; the uniform case
        // strips the prefixes, giving length 5.
        QTest::newRow("heading on mixed lines") << "a\n# b\nc" << 0 << 7 << "fmtHeading"
                                                << "# a\n# # b\n# c" << 13 << 13;
        QTest::newRow("heading on uniform lines") << "# a\n# b\n# c" << 0 << 11 << "fmtHeading"
                                                  << "a\nb\nc" << 5 << 5;
        QTest::newRow("first empty line") << "\nabc" << 0 << 0 << "fmtHeading"
                                          << "# \nabc" << 2 << 2;
        QTest::newRow("list") << "one\ntwo" << 5 << 5 << "fmtList"
                              << "one\n- two" << 9 << 9;
        QTest::newRow("checklist") << "buy" << 1 << 1 << "fmtCheck"
                                   << "- [ ] buy" << 9 << 9;
        QTest::newRow("quote") << "said" << 0 << 0 << "fmtQuote"
                               << "> said" << 6 << 6;
        // A checklist line counts as a list item, so the list button removes "- " and keeps "[ ]
        // x", with the cursor at its end, 5.
        QTest::newRow("list on a checklist line") << "- [ ] x" << 0 << 0 << "fmtList"
                                                  << "[ ] x" << 5 << 5;
    }

    void selectionOperations()
    {
        QFETCH(QString, text);
        QFETCH(int, base);
        QFETCH(int, extent);
        QFETCH(QString, trigger);
        QFETCH(QString, expected);
        QFETCH(int, expectedBase);
        QFETCH(int, expectedExtent);

        auto screen = open(createNote(text).id);
        auto *editor = editSource(screen.get());
        editor->setSelection({base, extent});
        // Triggers starting with "fmt" are object names of toolbar buttons; anything else is
        // parsed as a key sequence and sent to the editor.
        if (trigger.startsWith(QLatin1String("fmt")))
            click(screen.get(), trigger.toLatin1().constData());
        else
            QTest::keySequence(editor, QKeySequence(trigger));

        QCOMPARE(screen->sourceText(), expected);
        // The braced value is in parentheses because its comma would otherwise split the macro
        // arguments.
        QCOMPARE(editor->selection(), (Ui::TextSelection {expectedBase, expectedExtent}));
    }

    // The selection made in the source survives the switch to the preview. Ctrl+B sent to the
    // screen while the preview shows still wraps that selection in the source, and the preview
    // re-renders at once.
    void formattingActsOnTheSourceInThePreviewToo()
    {
        auto screen = open(createNote(QStringLiteral("word")).id);
        auto *editor = editSource(screen.get());
        editor->setSelection({0, 4});
        click(screen.get(), "modeToggle");
        QCOMPARE(screen->body(), Body::preview);

        QTest::keySequence(screen.get(), QKeySequence(QStringLiteral("Ctrl+B")));
        QCOMPARE(screen->sourceText(), QStringLiteral("**word**"));
        // The preview shows the new text.
        QCOMPARE(screen->preview()->text(), QStringLiteral("**word**"));
    }

    // editSource is never called, so the screen holds focus but the editor has never had a cursor,
    // and Ctrl+B leaves the text alone.
    void shortcutsDoNothingBeforeTheFieldHadACursor()
    {
        auto screen = open(createNote(QStringLiteral("word")).id);
        QVERIFY(screen->hasFocus());
        QTest::keySequence(screen.get(), QKeySequence(QStringLiteral("Ctrl+B")));
        QCOMPARE(screen->sourceText(), QStringLiteral("word"));
    }

    void theModeToggleMovesTheKeyboardWithIt()
    {
        auto screen = open(createNote(QStringLiteral("text")).id);
        click(screen.get(), "modeToggle");
        QVERIFY(screen->sourceEditor()->hasFocus());
        // The editor's cursor starts at offset 0, so the typed text lands before the original,
        // giving "my text".
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("my "));
        QCOMPARE(screen->sourceText(), QStringLiteral("my text"));

        click(screen.get(), "modeToggle");
        // Going back to the preview hands the keyboard to the screen itself, and the preview shows
        // the edited text.
        QVERIFY(screen->hasFocus());
        QCOMPARE(screen->preview()->text(), QStringLiteral("my text"));
    }

    void typingDoesNotRenderThePreview()
    {
        auto screen = open(createNote(QStringLiteral("start")).id);
        // The pointer is kept to show below that toggling re-renders this same widget instead of
        // replacing it.
        Ui::NoteMarkdown *rendered = screen->preview();
        QCOMPARE(rendered->text(), QStringLiteral("start"));
        auto *editor = editSource(screen.get());
        QTest::keyClicks(editor, QStringLiteral("typed "));
        QCOMPARE(screen->sourceText(), QStringLiteral("typed start"));
        QCOMPARE(rendered->text(), QStringLiteral("start"));

        click(screen.get(), "modeToggle");
        // The text typed in the source reaches the preview only when the mode toggles.
        QCOMPARE(screen->preview(), rendered);
        QCOMPARE(rendered->text(), QStringLiteral("typed start"));
    }

    void closingRightAfterTypingWritesOnce()
    {
        const Core::Note note = createNote(QStringLiteral("# Plan\n"));
        Calls changed;
        Ui::Navigator nav;
        nav.setRoot(new Ui::Screen);
        showActive(&nav);
        // The screen is created with new and handed to the navigator by push. Its lifetime ends
        // through the navigator, not through this case.
        auto *screen = new Ui::NoteEditorScreen(state().actions(), state().listing(), state(),
            *m_l10n, note.id, {}, changed.callback());
        bool closed = false;
        QCoro::connect(nav.push(screen), &nav, [&](const QVariant &) { closed = true; });
        QTRY_VERIFY(screen->note());
        const int editsBefore = historyCount(QStringLiteral("edit"));

        auto *editor = editSource(screen);
        // The cursor goes after "# Plan\n", so the saved file must read "# Plan\nBuy milk".
        editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor, QStringLiteral("Buy milk"));
        QCOMPARE(changed.count, 0); // nothing is saved while typing
        // The clock moves ahead so a write at close gets an updatedAt that differs from the note's
        // creation time.
        m_fixture->clock.advance(60000);
        click(screen, "back");
        QTRY_VERIFY(closed);
        // Runs pending deferred deletions, so any deleteLater of the popped screen has finished
        // before the file and the counters are read.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        QCOMPARE(fileBytes(note.filePath), QByteArray("# Plan\nBuy milk"));
        QCOMPARE(changed.count, 1);
        QCOMPARE(historyCount(QStringLiteral("edit")), editsBefore + 1);
        const qint64 savedAt = state().notes().byId(note.id)->updatedAt;
        // The clock moves again, so any write while the reopened screen is disposed would change
        // updatedAt from savedAt.
        m_fixture->clock.advance(60000);

        auto again = open(note.id);
        QCOMPARE(again->sourceText(), QStringLiteral("# Plan\nBuy milk"));
        again.reset(); // disposal with nothing new writes nothing
        QCOMPARE(state().notes().byId(note.id)->updatedAt, savedAt);
        QCOMPARE(historyCount(QStringLiteral("edit")), editsBefore + 1);
    }

    void saveShortcutAndDisposal()
    {
        const Core::Note note = createNote(QStringLiteral("one"));
        Calls changed;
        auto screen = open(note.id, {}, changed.callback());
        auto *editor = editSource(screen.get());
        editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor, QStringLiteral(" two"));
        // Ctrl+S writes the text typed so far and refreshes the screen's note; the title follows
        // the first line, "one two".
        QTest::keySequence(editor, QKeySequence(QStringLiteral("Ctrl+S")));
        QCOMPARE(fileBytes(note.filePath), QByteArray("one two"));
        QCOMPARE(screen->note()->title, QStringLiteral("one two"));
        QCOMPARE(changed.count, 1);

        QTest::keyClicks(editor, QStringLiteral(" three"));
        // Destroying the screen with unsaved text writes it, which is the second onChanged call.
        screen.reset();
        QCOMPARE(fileBytes(note.filePath), QByteArray("one two three"));
        QCOMPARE(changed.count, 2);
    }

    void lineBreaksAndSpecialSpacesSurviveTheField()
    {
        // CRLF line endings and a UTF-8 encoded no-break space, which a text field could rewrite
        // if it normalised them.
        const QByteArray original("# T\r\nline\xc2\xa0with nbsp\r\n");
        const Core::Note note = createNote(QStringLiteral("x"));
        writeBytes(note.filePath, original);
        Calls changed;
        {
            auto screen = open(note.id, {}, changed.callback());
            click(screen.get(), "modeToggle");
            click(screen.get(), "modeToggle");
        }
        QCOMPARE(changed.count, 0);
        QCOMPARE(fileBytes(note.filePath), original);

        auto screen = open(note.id, {}, changed.callback());
        auto *editor = editSource(screen.get());
        editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor, QStringLiteral("end"));
        QTest::keySequence(editor, QKeySequence(QStringLiteral("Ctrl+S")));
        // After a real edit the file still holds the original bytes, CRLFs and all, with only the
        // typed text added.
        QCOMPARE(fileBytes(note.filePath), original + "end");
    }

    void aLockedNoteCannotBeEdited()
    {
        const Core::Note note = createNote(QStringLiteral("# Secret\nkeep"));
        // The locked copy is stored in the repository before opening, so the screen loads it as
        // locked.
        state().notes().upsert(note.copyWith({.locked = true}));
        Calls changed;
        auto screen = open(note.id, {}, changed.callback());

        QCOMPARE(screen->body(), Body::preview);
        QVERIFY(child<QLabel>(screen.get(), "titleLock")->isVisible());
        QCOMPARE(child<QToolButton>(screen.get(), "lockToggle")->toolTip(), m_l10n->unlock());

        auto *editor = editSource(screen.get());
        QCOMPARE(screen->body(), Body::source);
        QVERIFY(editor->isReadOnly());
        QVERIFY(!child<QScrollArea>(screen.get(), "formattingToolbar")->isVisible());
        // Offsets 9..13 select "keep", right after the 9-character "# Secret\n". Typing, bolding
        // and saving must all leave the text and the file unchanged.
        editor->setSelection({9, 13});
        QTest::keyClicks(editor, QStringLiteral("typed"));
        QTest::keySequence(editor, QKeySequence(QStringLiteral("Ctrl+B")));
        QTest::keySequence(editor, QKeySequence(QStringLiteral("Ctrl+S")));
        QCOMPARE(screen->sourceText(), QStringLiteral("# Secret\nkeep"));
        QCOMPARE(fileBytes(note.filePath), QByteArray("# Secret\nkeep"));
        QCOMPARE(changed.count, 0);
    }

    void lockToggleSavesFirstAndLogs()
    {
        const Core::Note note = createNote(QStringLiteral("draft"));
        auto screen = open(note.id);
        auto *editor = editSource(screen.get());
        editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor, QStringLiteral(" done"));

        // Later than the opening, so the history lists the lock first.
        m_fixture->clock.advance(1000);
        // Locking first writes the pending " done", so the lock is logged under the updated title
        // "draft done".
        click(screen.get(), "lockToggle");
        QCOMPARE(fileBytes(note.filePath), QByteArray("draft done"));
        QVERIFY(state().notes().byId(note.id)->locked);
        QVERIFY(screen->note()->locked);
        QVERIFY(editor->isReadOnly());
        QCOMPARE(state().history().page().first().action, QStringLiteral("lock"));
        QCOMPARE(state().history().page().first().title, QStringLiteral("draft done"));

        m_fixture->clock.advance(1000);
        // Unlocking makes the same editor writable again without reopening it.
        click(screen.get(), "lockToggle");
        QVERIFY(!state().notes().byId(note.id)->locked);
        QVERIFY(!editor->isReadOnly());
        QCOMPARE(state().history().page().first().action, QStringLiteral("unlock"));
    }

    void duplicateShowsTheCopysTitleAndStays()
    {
        const Core::Note note = createNote(QStringLiteral("# Recipe\n"));
        auto screen = open(note.id);
        auto *editor = editSource(screen.get());
        editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor, QStringLiteral("salt"));

        // The duplicate is made after the typed "salt" is written, so the original and the copy
        // both hold "# Recipe\nsalt". The snack bar names the copy by its title, and the screen
        // keeps the original note.
        chooseFromMenu(screen.get(), "duplicate");
        QTRY_COMPARE(state().notes().listActive().size(), 2);
        QTRY_COMPARE(Ui::currentMessage(screen.get()), QStringLiteral("Recipe"));
        QCOMPARE(screen->note()->id, note.id);
        for (const Core::Note &n : state().notes().listActive())
            QCOMPARE(fileBytes(n.filePath), QByteArray("# Recipe\nsalt"));
    }

    void moveAsksForTheFolderThenConfirms()
    {
        const Core::Folder work = state().library().createFolder(QStringLiteral("Work"));
        const Core::Folder drafts
            = state().library().createFolder(QStringLiteral("Drafts"), work.id);
        const Core::Note note = createNote(QStringLiteral("memo"));
        auto screen = open(note.id);

        QList<Ui::FolderOption> offered;
        std::optional<int> pick;
        // The hook receives the offered folders and returns an index into them, or nullopt to
        // dismiss. pick is captured by reference, so later assignments change the answer.
        Ui::setFolderChooserAutoAnswer([&](const QList<Ui::FolderOption> &options) {
            offered = options;
            return pick;
        });
        QStringList asked;
        bool confirm = false;
        Ui::setConfirmAutoAnswer([&](const QString &title) {
            asked << title;
            return confirm;
        });

        // Dismissing the choice asks nothing more.
        chooseFromMenu(screen.get(), "move");
        // Three options: the root under its localised name, then Work, then Drafts. The third
        // field is the nesting depth, 0 for the root and Work and 1 for Drafts inside Work.
        QTRY_COMPARE(offered.size(), 3);
        QCOMPARE(offered.at(0), (Ui::FolderOption {std::nullopt, m_l10n->rootFolder(), 0}));
        QCOMPARE(offered.at(1), (Ui::FolderOption {work.id, QStringLiteral("Work"), 0}));
        QCOMPARE(offered.at(2), (Ui::FolderOption {drafts.id, QStringLiteral("Drafts"), 1}));
        QVERIFY(asked.isEmpty());

        // Declining the confirmation leaves the note where it is.
        pick = 2;
        chooseFromMenu(screen.get(), "move");
        QTRY_COMPARE(asked.size(), 1);
        QCOMPARE(asked.first(), m_l10n->confirmMoveTo(QStringLiteral("Drafts")));
        QCOMPARE(state().notes().byId(note.id)->folderId, std::nullopt);

        confirm = true;
        chooseFromMenu(screen.get(), "move");
        QTRY_COMPARE(screen->note()->folderId, std::optional<QString>(drafts.id));
        QCOMPARE(state().notes().byId(note.id)->folderId, std::optional<QString>(drafts.id));
        // The note's file moves on disk into the nested folder path, and its content stays the
        // same.
        QVERIFY(QFileInfo(screen->note()->filePath)
                    .absolutePath()
                    .endsWith(QStringLiteral("Work/Drafts")));
        QCOMPARE(fileBytes(screen->note()->filePath), QByteArray("memo"));

        // The root is offered under its own name.
        pick = 0;
        chooseFromMenu(screen.get(), "move");
        QTRY_COMPARE(screen->note()->folderId, std::nullopt);
        QCOMPARE(asked.last(), m_l10n->confirmMoveTo(m_l10n->rootFolder()));
    }

    void deleteTrashesAfterConfirmingAndCloses()
    {
        const Core::Note note = createNote(QStringLiteral("old"));
        Calls closed;
        Calls changed;
        auto screen = open(note.id, closed.callback(), changed.callback());
        auto *editor = editSource(screen.get());
        QTest::keyClicks(editor, QStringLiteral("unsaved "));

        QStringList asked;
        bool confirm = false;
        Ui::setConfirmAutoAnswer([&](const QString &title) {
            asked << title;
            return confirm;
        });
        chooseFromMenu(screen.get(), "delete");
        // The first attempt is declined, so the note is not trashed and onClosed is not called.
        QTRY_COMPARE(asked, QStringList {m_l10n->confirmTrashNote()});
        QVERIFY(!state().notes().byId(note.id)->deletedAt);
        QCOMPARE(closed.count, 0);

        confirm = true;
        chooseFromMenu(screen.get(), "delete");
        QTRY_COMPARE(closed.count, 1);
        QCOMPARE(changed.count, 1);
        const Core::Note trashed = *state().notes().byId(note.id);
        QVERIFY(trashed.deletedAt);
        // After trashing, the screen no longer holds a note.
        QVERIFY(!screen->note());
        screen.reset();
        // The trashed file still holds "old", and onChanged stays at 1 after disposal. The unsaved
        // "unsaved " text is dropped, not written when the screen goes.
        QCOMPARE(fileBytes(trashed.filePath), QByteArray("old"));
        QCOMPARE(changed.count, 1);
    }

    void aSaveIntoANoteASyncTrashedOffersToRestoreIt()
    {
        const Core::Note note = createNote(QStringLiteral("draft"));
        Calls closed;
        auto screen = open(note.id, closed.callback());
        auto *editor = editSource(screen.get());
        editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor, QStringLiteral(" more"));
        // A sync trashes the note while the editor has it open.
        const Core::Note trashed = state().library().moveToTrash(note);

        QStringList asked;
        bool restore = false;
        Ui::setConfirmAutoAnswer([&](const QString &title) {
            asked << title;
            return restore;
        });
        click(screen.get(), "modeToggle"); // saves first
        // A save into a trashed note asks whether to restore it. Declining keeps the note trashed:
        // the old path is gone and the trashed file still holds only "draft".
        QTRY_COMPARE(asked, QStringList {m_l10n->noteInTrashRestore()});
        QCOMPARE(closed.count, 0);
        QVERIFY(state().notes().byId(note.id)->deletedAt);
        QVERIFY(!QFileInfo::exists(note.filePath));
        QCOMPARE(fileBytes(trashed.filePath), QByteArray("draft"));

        restore = true;
        click(screen.get(), "modeToggle"); // saves first
        // Accepting on the second attempt restores the note and then writes the pending " more"
        // into the restored file.
        QTRY_COMPARE(asked.size(), 2);
        QTRY_VERIFY(!state().notes().byId(note.id)->deletedAt);
        const Core::Note restored = *state().notes().byId(note.id);
        QCOMPARE(fileBytes(restored.filePath), QByteArray("draft more"));
    }

    // Pictures of the editor for review, written only where FOLIVRA_SCREENSHOT_DIR points.
    void screenshots()
    {
        const QString dir = qEnvironmentVariable("FOLIVRA_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("FOLIVRA_SCREENSHOT_DIR is not set");
        // Creates the target directory if needed. writePreviewSample writes into the folder's
        // directory on disk and returns note text for createNote.
        QDir().mkpath(dir);
        const Core::Folder folder = state().library().createFolder(QStringLiteral("Trips"));
        const QString folderDir = QDir(state().library().libraryRoot()).filePath(folder.path);
        const Core::Note note = createNote(Test::writePreviewSample(folderDir), folder.id);
        auto screen = open(note.id);
        screen->resize(900, 720);
        // Gives the window time to paint before it is grabbed.
        QTest::qWait(50);
        QVERIFY(screen->grab().save(dir + QStringLiteral("/note_editor_preview.png")));

        auto *editor = editSource(screen.get());
        // Selects offsets 2..15 so the shot shows a highlighted selection.
        editor->setSelection({2, 15});
        QTest::qWait(50);
        QVERIFY(screen->grab().save(dir + QStringLiteral("/note_editor_source.png")));

        // Stores a locked copy, then opens a second screen that loads the note as locked.
        state().notes().upsert(screen->note()->copyWith({.locked = true}));
        auto locked = open(note.id);
        click(locked.get(), "modeToggle");
        locked->resize(520, 360); // narrow: the title is shortened
        QTest::qWait(50);
        QVERIFY(locked->grab().save(dir + QStringLiteral("/note_editor_locked_source.png")));

        // Every pictogram at 48 px, to look at their shapes.
        const int count = int(Ui::EditorIcon::Folder) + 1;
        QImage sheet(count * 56, 56, QImage::Format_ARGB32);
        sheet.fill(Qt::white);
        QPainter painter(&sheet);
        for (int i = 0; i < count; ++i)
            Ui::drawEditorIcon(
                painter, Ui::EditorIcon(i), QRectF(i * 56 + 4, 4, 48, 48), Qt::black);
        painter.end();
        QVERIFY(sheet.save(dir + QStringLiteral("/editor_icons.png")));
    }
};

// QTEST_MAIN creates the QApplication and runs every private slot, with init and cleanup around
// each one. The moc include is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(NoteEditorScreenTest)
#include "note_editor_screen_test.moc"
