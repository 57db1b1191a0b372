// The notes list without the mouse and in a right-to-left language: the row menu and the keys
// on the current row, and the mirrored rows.

#include "ui/screens/notes_list_screen.h"

#include "data/library_storage.h"
#include "data/notes_repo.h"
#include "l10n/app_l10n.h"
#include "l10n/app_l10n_delegate.h"
#include "state/app_state.h"
#include "support/state_fixture.h"
#include "support/wait.h"
#include "ui/notes_list_rows.h"
#include "ui/widgets/confirm_action.h"
#include "ui/widgets/folder_chooser.h"
#include "ui/widgets/note_retitle.h"
#include "ui/widgets/notes_list_delegate.h"
#include "ui/widgets/notes_list_model.h"
#include "ui/widgets/snack_bar.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace Folivra;
using Core::Folder;
using Core::Note;
using Ui::NotesListModel;
using Ui::NotesListScreen;

namespace {

// A state fixture that is booted and settled as soon as it is constructed. Its destructor settles
// again before the base fixture is torn down.
struct Library : Test::StateFixture
{
    Library()
    {
        boot();
        settle();
    }
    ~Library() { settle(); }
};

// Returns an empty string when the file cannot be opened, so a missing file compares like an empty
// one.
QString fileText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// qWaitFor polls until the active popup is the menu named rowMenu. On a timeout the result is
// whatever popup was last seen, which may be null or some other menu.
QMenu *openMenu()
{
    QMenu *menu = nullptr;
    // The caller checks what it got.
    (void)QTest::qWaitFor([&] {
        menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        return menu && menu->objectName() == QStringLiteral("rowMenu");
    });
    return menu;
}

// Searches only among the screen's children, so the name dialog must be parented to the screen.
// Renaming a note from the list uses this same dialog name.
QDialog *nameDialog(QWidget *screen)
{
    QDialog *dialog = nullptr;
    (void)QTest::qWaitFor([&] {
        dialog = screen->findChild<QDialog *>(QStringLiteral("folderNameDialog"));
        return dialog && dialog->isVisible();
    });
    return dialog;
}

} // namespace

class NotesListKeysTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<Core::AppL10n> m_en = Core::AppL10nDelegate::load(QStringLiteral("en"));
    // Rebuilt in init and destroyed in cleanup, so each case gets its own library.
    std::unique_ptr<Library> m_lib;
    // Titles of every confirmation shown, in order, recorded by the hook set in init.
    QStringList m_confirmed;

    // Returns null instead of failing, so each case checks the result with QVERIFY. The screen is
    // returned only after its window is active and its first load has finished.
    std::unique_ptr<NotesListScreen> shown(const Core::AppL10n &l10n, QSize size = {420, 640})
    {
        Core::AppState &s = *m_lib->state;
        auto screen = std::make_unique<NotesListScreen>(s.actions(), s.listing(), s, l10n);
        screen->resize(size);
        screen->show();
        screen->activateWindow();
        if (!QTest::qWaitForWindowActive(screen.get()))
            return nullptr;
        if (!QTest::qWaitFor([&] { return !screen->isLoading(); }))
            return nullptr;
        return screen;
    }

    static QListView *listOf(NotesListScreen &screen)
    {
        return screen.findChild<QListView *>(QStringLiteral("notesList"));
    }

    // Puts the keyboard on the list at the row showing the text.
    static bool focusRow(NotesListScreen &screen, const QString &text)
    {
        QListView *list = listOf(screen);
        // Back from a dialog, the window takes the keys again.
        screen.activateWindow();
        if (!QTest::qWaitForWindowActive(&screen))
            return false;
        // Focuses the list as the Tab key would. Then rows are scanned in order and the first
        // whose display text equals the text becomes current; with no match, nothing changes and
        // false is returned.
        list->setFocus(Qt::TabFocusReason);
        for (int row = 0; row < screen.model().rowCount(); ++row) {
            if (screen.model().index(row).data().toString() == text) {
                list->setCurrentIndex(screen.model().index(row));
                return true;
            }
        }
        return false;
    }

private slots:
    void init()
    {
        m_lib = std::make_unique<Library>();
        m_confirmed.clear();
        // Every confirmation is accepted; the cases check afterwards which ones were asked.
        Ui::setConfirmAutoAnswer([this](const QString &title) {
            m_confirmed << title;
            return true;
        });
    }

    void cleanup()
    {
        Ui::setConfirmAutoAnswer({});
        Ui::setFolderChooserAutoAnswer({});
        m_lib.reset();
        // The layout direction is application-wide, so the Arabic case would otherwise mirror
        // every case that runs after it.
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    // A note is renamed (F2), moved (its menu, opened with the Menu key) and deleted (Delete)
    // from the list, and is never opened on the way.
    void aNoteIsRenamedMovedAndDeletedWithoutOpeningIt()
    {
        Core::LibraryStorage &library = m_lib->state->library();
        const Folder away = library.createFolder(QStringLiteral("Away"), std::nullopt);
        const Note note = library.createNote(std::nullopt, QStringLiteral("Plan\n\nthe body"));
        auto screen = shown(*m_en);
        QVERIFY(screen);
        QSignalSpy opened(screen.get(), &NotesListScreen::noteOpened);

        QVERIFY(focusRow(*screen, QStringLiteral("Plan")));
        QTest::keyClick(listOf(*screen), Qt::Key_F2);
        QDialog *dialog = nameDialog(screen.get());
        QVERIFY(dialog);
        auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("folderNameField"));
        // F2 opens the name dialog already filled with the note's title. Saving keeps the body, so
        // the file becomes "Budget\n\nthe body".
        QCOMPARE(field->text(), QStringLiteral("Plan"));
        field->setText(QStringLiteral("Budget"));
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE(Test::rowTexts(*screen, NotesListModel::Kind::Note),
            QStringList {QStringLiteral("Budget")});
        QCOMPARE(fileText(m_lib->state->notes().byId(note.id)->filePath),
            QStringLiteral("Budget\n\nthe body"));

        // Picks the option for Away by id and dismisses the chooser when Away is not offered.
        Ui::setFolderChooserAutoAnswer([&](const QList<Ui::FolderOption> &options) {
            for (int i = 0; i < options.size(); ++i) {
                if (options[i].folderId == away.id)
                    return std::optional<int>(i);
            }
            return std::optional<int>();
        });
        QVERIFY(focusRow(*screen, QStringLiteral("Budget")));
        QTest::keyClick(listOf(*screen), Qt::Key_Menu);
        QMenu *menu = openMenu();
        QVERIFY(menu);
        QStringList entries;
        for (QAction *a : menu->actions()) {
            if (!a->isSeparator())
                entries << a->objectName() + QLatin1Char('=') + a->shortcut().toString();
        }
        // The menu lists the keys that do the same from the list.
        QCOMPARE(entries,
            (QStringList {"openRow=", "renameRow=F2", "moveRow=", "duplicateRow=",
                "deleteRow=Del"}));
        menu->findChild<QAction *>(QStringLiteral("moveRow"), Qt::FindDirectChildrenOnly);
        // Makes Move the active entry, so Return in the menu triggers it.
        for (QAction *a : menu->actions()) {
            if (a->objectName() == QStringLiteral("moveRow"))
                menu->setActiveAction(a);
        }
        QTest::keyClick(menu, Qt::Key_Return);
        QTRY_COMPARE(m_lib->state->notes().byId(note.id)->folderId, std::optional(away.id));
        // Once moved, the note no longer shows among the root's notes.
        QTRY_VERIFY(Test::rowTexts(*screen, NotesListModel::Kind::Note).isEmpty());

        QVERIFY(focusRow(*screen, QStringLiteral("Away")));
        // Return on a folder row enters that folder, where the moved note shows again.
        QTest::keyClick(listOf(*screen), Qt::Key_Return);
        QTRY_COMPARE(Test::rowTexts(*screen, NotesListModel::Kind::Note),
            QStringList {QStringLiteral("Budget")});
        QVERIFY(focusRow(*screen, QStringLiteral("Budget")));
        QTest::keyClick(listOf(*screen), Qt::Key_Delete);
        QTRY_VERIFY(m_lib->state->notes().byId(note.id)->deletedAt.has_value());
        QTRY_VERIFY(Test::rowTexts(*screen, NotesListModel::Kind::Note).isEmpty());
        // Only the move and the trash asked for confirmation; the rename asked for none.
        QCOMPARE(m_confirmed,
            (QStringList {m_en->confirmMoveTo(QStringLiteral("Away")), m_en->confirmTrashNote()}));
        QCOMPARE(opened.count(), 0);
    }

    // Shift+F10 opens the same menu; a folder row's menu has no duplicate, and a locked note
    // cannot be renamed (its text does not change).
    void shiftF10OpensTheRowMenuWithWhatTheRowAllows()
    {
        Core::LibraryStorage &library = m_lib->state->library();
        library.createFolder(QStringLiteral("Work"), std::nullopt);
        const Note secret = library.createNote(std::nullopt, QStringLiteral("Secret"));
        m_lib->state->notes().upsert(secret.copyWith({.locked = true}));
        auto screen = shown(*m_en);
        QVERIFY(screen);

        // Lists visible non-separator entries and marks disabled ones with " (off)". Hidden
        // entries, such as duplicate on a folder row, are left out entirely.
        auto visibleEntries = [](QMenu *menu) {
            QStringList names;
            for (QAction *a : menu->actions()) {
                if (!a->isSeparator() && a->isVisible())
                    names << a->objectName() + (a->isEnabled() ? "" : " (off)");
            }
            return names;
        };
        QVERIFY(focusRow(*screen, QStringLiteral("Work")));
        QTest::keyClick(listOf(*screen), Qt::Key_F10, Qt::ShiftModifier);
        QMenu *menu = openMenu();
        QVERIFY(menu);
        QCOMPARE(visibleEntries(menu),
            (QStringList {"openRow", "renameRow", "moveRow", "deleteRow"}));
        menu->close();

        QVERIFY(focusRow(*screen, QStringLiteral("Secret")));
        QTest::keyClick(listOf(*screen), Qt::Key_F10, Qt::ShiftModifier);
        menu = openMenu();
        QVERIFY(menu);
        QCOMPARE(visibleEntries(menu),
            (QStringList {"openRow", "renameRow (off)", "moveRow", "duplicateRow", "deleteRow"}));
        menu->close();
    }

    // Arrows walk the rows and Enter opens the note (or enters the folder).
    void arrowsAndEnterOpenTheNote()
    {
        Core::LibraryStorage &library = m_lib->state->library();
        library.createNote(std::nullopt, QStringLiteral("Older"));
        // The clock moves a minute, so the two notes get different creation times.
        m_lib->clock.advance(60'000);
        const Note newer = library.createNote(std::nullopt, QStringLiteral("Newer"));
        auto screen = shown(*m_en);
        QVERIFY(screen);
        std::optional<QString> openedId;
        screen->setOnOpenNote([&](const Note &n) { openedId = n.id; });

        QListView *list = listOf(*screen);
        QTest::keyClick(screen.get(), Qt::Key_F, Qt::ControlModifier);
        // From the search field Tab reaches the list, past the breadcrumb's home button.
        for (int i = 0; i < 3 && QApplication::focusWidget() != list; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), list);
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Up);
        // Down and then Up come back to the starting row, and Return opens the note there: Newer,
        // the later-created note.
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(openedId, std::optional(newer.id));

        // Down from the search field goes to the first result.
        auto *search = screen->findChild<QLineEdit *>(QStringLiteral("searchField"));
        QTest::keyClick(screen.get(), Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(search, QStringLiteral("Older"));
        QTRY_COMPARE(Test::rowTexts(*screen, NotesListModel::Kind::Note),
            QStringList {QStringLiteral("Older")});
        // Down in the search field moves the keyboard to the list with the first result current.
        QTest::keyClick(search, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), list);
        QCOMPARE(list->currentIndex().row(), 0);
    }

    void retitlingKeepsTheRestOfTheText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("retitled");
        QTest::newRow("plain title") << "Plan\n\nbody" << "New\n\nbody";
        QTest::newRow("heading keeps its marks") << "## Plan\nbody" << "## New\nbody";
        QTest::newRow("blank lines above stay") << "\n\n# Plan\r\nbody" << "\n\n# New\r\nbody";
        // An empty note takes the new title as its whole text.
        QTest::newRow("empty note") << "" << "New";
        // One long paragraph is text, not a title: it stays whole under the new title.
        const QString paragraph = QString(300, QLatin1Char('x'));
        // For 300 'x' characters the result is "New", a blank line, then the untouched paragraph.
        QTest::newRow("one long paragraph") << paragraph << "New\n\n" + paragraph;
    }

    void retitlingKeepsTheRestOfTheText()
    {
        QFETCH(QString, text);
        QFETCH(QString, retitled);
        QCOMPARE(Ui::retitledText(text, QStringLiteral("New")), retitled);
    }

    // An empty search result says so in its own words; results name their folder and show the
    // text around the match, so two notes with one title can be told apart.
    void searchResultsShowFolderAndSnippetOrSayNothingMatched()
    {
        Core::LibraryStorage &library = m_lib->state->library();
        const Folder work = library.createFolder(QStringLiteral("Work"), std::nullopt);
        library.createNote(work.id, QStringLiteral("Plan\n\nhire two people in spring"));
        library.createNote(std::nullopt, QStringLiteral("Plan\n\nbuy a bike in spring"));
        auto screen = shown(*m_en);
        QVERIFY(screen);
        auto *search = screen->findChild<QLineEdit *>(QStringLiteral("searchField"));
        QTest::keyClicks(search, QStringLiteral("bike"));
        QTRY_VERIFY(Test::rowTexts(*screen, NotesListModel::Kind::Folder).isEmpty());
        QCOMPARE(Test::rowTexts(*screen, NotesListModel::Kind::Note).size(), 1);
        const QModelIndex row = screen->model().index(0);
        // The snippet joins the title and the matching text on one line: "Plan" plus "buy a bike
        // in spring".
        QCOMPARE(row.data(NotesListModel::SnippetRole).toString(),
            QStringLiteral("Plan buy a bike in spring"));
        // A note without a folder is named by the localised root name at the start of its
        // subtitle.
        QVERIFY(row.data(NotesListModel::SubtitleRole).toString().startsWith(m_en->rootFolder()));

        search->clear();
        QTest::keyClicks(search, QStringLiteral("people"));
        // A note in a folder has the folder name, then " · ", at the start of its subtitle.
        QTRY_VERIFY(screen->model().index(0).data(NotesListModel::SubtitleRole).toString()
                        .startsWith(QStringLiteral("Work · ")));

        search->clear();
        QTest::keyClicks(search, QStringLiteral("nothing like this"));
        // With no match the model shows a single placeholder row whose text is the localised
        // no-results message.
        QTRY_COMPARE(screen->model().kindAt(0), NotesListModel::Kind::Placeholder);
        QCOMPARE(screen->model().index(0).data().toString(), m_en->noSearchResults());
    }

    // In Arabic the row is mirrored: the icon at the right edge, the title to its left, the
    // marks at the left edge; the + button goes to the left corner.
    void rowsAreMirroredInArabic()
    {
        const auto ar = Core::AppL10nDelegate::load(QStringLiteral("ar"));
        QApplication::setLayoutDirection(Qt::RightToLeft);
        Core::LibraryStorage &library = m_lib->state->library();
        library.createFolder(QStringLiteral("Work"), std::nullopt);
        const Note locked = library.createNote(std::nullopt, QStringLiteral("Ready?"));
        m_lib->state->notes().upsert(locked.copyWith({.locked = true}));
        auto screen = shown(*ar, {360, 640});
        QVERIFY(screen);
        QCOMPARE(screen->layoutDirection(), Qt::RightToLeft);
        QListView *list = listOf(*screen);

        // Lays out both rows, the Work folder and the locked note, as the delegate would paint
        // them. Each row must show its icon right of the title, within 48 px of the right edge,
        // and exactly one mark left of the title.
        for (int row = 0; row < 2; ++row) {
            QStyleOptionViewItem option;
            option.initFrom(list->viewport());
            option.rect = list->visualRect(screen->model().index(row));
            option.font = list->font();
            const auto laid = Ui::NotesListDelegate::layoutRow(option, screen->model().index(row));
            QVERIFY2(laid.icon.left() > laid.title.right(), qPrintable(QString::number(row)));
            QVERIFY(laid.icon.right() > option.rect.right() - 48);
            QCOMPARE(laid.marks.size(), 1);
            QVERIFY(laid.marks.first().left() < laid.title.left());
        }
        auto *add = screen->findChild<QToolButton *>(QStringLiteral("newNoteButton"));
        QVERIFY(add->geometry().right() < screen->width() / 2);
        // The title starts as far from the right edge as it does from the left one left to
        // right, and the header's buttons sit at the left.
        auto *title = screen->findChild<QWidget *>(QStringLiteral("notesListTitle"));
        const QRect titleBox(title->mapTo(screen.get(), QPoint(0, 0)), title->size());
        // QRect::right is inclusive, so the gap is width - 1 - right. For example, a width of 360
        // with right at 343 gives 16.
        QCOMPARE(screen->width() - 1 - titleBox.right(), 16);
        auto *menu = screen->findChild<QToolButton *>(QStringLiteral("menuButton"));
        QVERIFY(menu->mapTo(screen.get(), QPoint(0, 0)).x() < titleBox.left());
    }

    // A message sits beside the + button in the band below the rows, never over either.
    void messagesSitClearOfTheRowsAndTheButton()
    {
        for (int i = 0; i < 12; ++i)
            m_lib->state->library().createNote(std::nullopt, QStringLiteral("Note %1").arg(i));
        auto screen = shown(*m_en);
        QVERIFY(screen);
        Ui::showMessage(screen.get(), QStringLiteral("Imported: 3"));
        QWidget *bar = screen->findChild<QWidget *>(QStringLiteral("folivraSnackBar"));
        QVERIFY(bar && bar->isVisible());
        auto *add = screen->findChild<QToolButton *>(QStringLiteral("newNoteButton"));
        QListView *list = listOf(*screen);
        const QRect rows(list->viewport()->mapTo(screen.get(), QPoint(0, 0)),
            list->viewport()->size());
        // Neither the + button nor the rows' viewport may overlap the message bar; the viewport's
        // rect is mapped into screen coordinates first.
        QVERIFY(!bar->geometry().intersects(add->geometry()));
        QVERIFY(!bar->geometry().intersects(rows));
        // It has a background of its own: the window's inverse colour, its text in the other.
        const QImage shot = bar->grab().toImage();
        // Samples one pixel near the middle of the bar's top edge, which must be the palette's
        // tooltip background.
        QCOMPARE(shot.pixelColor(bar->width() / 2, 3), QApplication::palette().color(QPalette::ToolTipBase));
    }
};

QTEST_MAIN(NotesListKeysTest)
#include "notes_list_keys_test.moc"
