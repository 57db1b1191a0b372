// A first session with the whole application, driven only through what the window shows:
// accept the agreement, make a folder and a note, type, look at the preview, find the note by
// searching, move it and delete it. Runs in the wide split view and in the narrow layout.

#include "notes_list_rows.h"
#include "support/state_fixture.h"

#include "data/library_storage.h"
#include "data/notes_repo.h"
#include "ui/folivra_app.h"
#include "ui/root_view.h"
#include "ui/screens/agreement_screen.h"
#include "ui/screens/home_shell.h"
#include "ui/screens/note_editor_screen.h"
#include "ui/screens/notes_list_screen.h"
#include "ui/widgets/markdown_source_editor.h"
#include "ui/widgets/note_markdown.h"
#include "ui/widgets/wysiwyg_note_editor.h"

#include <QTextEdit>
#include "ui/widgets/notes_list_model.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace Folivra;
using Kind = Ui::NotesListModel::Kind;

namespace {

template <typename T>
T *visibleChild(QWidget *parent, const QString &name = {})
{
    for (T *w : parent->findChildren<T *>(name)) {
        if (w->isVisible())
            return w;
    }
    return nullptr;
}

QString fileText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<unreadable %1>").arg(path);
    return QString::fromUtf8(file.readAll());
}

} // namespace

class NewUserWalkTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Test::StateFixture> m_f;
    std::unique_ptr<Ui::FolivraApp> m_app;

    Ui::NotesListScreen *list() const { return visibleChild<Ui::NotesListScreen>(m_app.get()); }
    Ui::NoteEditorScreen *editor() const { return visibleChild<Ui::NoteEditorScreen>(m_app.get()); }

    static QStringList rows(const Ui::NotesListScreen *screen, Kind kind)
    {
        return Test::rowTexts(*screen, kind);
    }
    static bool clickRow(Ui::NotesListScreen *screen, Kind kind, const QString &text)
    {
        return Test::clickRow(*screen, text, kind);
    }

    // Presses the button, waits for the menu it opens and clicks the entry with that name.
    static bool chooseFromMenu(QAbstractButton *button, const QString &entry)
    {
        bool chosen = false;
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible())
                return;
            poll.stop();
            auto *action = menu->findChild<QAction *>(entry);
            if (!action || !action->isEnabled()) {
                menu->close();
                return;
            }
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            chosen = true;
        });
        poll.start();
        // A menu button runs its menu in a loop of its own while the click is still going on.
        QTest::mouseClick(button, Qt::LeftButton);
        (void)QTest::qWaitFor([&] { return chosen || !poll.isActive(); }, 2000);
        return chosen;
    }

    // The offscreen platform has no window manager to hand the keyboard back to the window
    // when a dialog closes; a desktop does that on its own.
    void refocusWindow()
    {
        m_app->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_app.get()));
    }

    QDialog *dialog(const QString &name) const
    {
        QDialog *found = nullptr;
        (void)QTest::qWaitFor([&] { return (found = visibleChild<QDialog>(m_app.get(), name)); }, 3000);
        return found;
    }

    void typeFolderName(const QString &name)
    {
        QDialog *ask = dialog(QStringLiteral("folderNameDialog"));
        QVERIFY(ask);
        auto *field = ask->findChild<QLineEdit *>(QStringLiteral("folderNameField"));
        // The field is where typing goes as soon as the dialog shows.
        QVERIFY(field && ask->focusWidget() == field);
        QPointer<QDialog> open(ask);
        QTest::keyClicks(field, name);
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_VERIFY(!open || !open->isVisible());
        refocusWindow();
    }

    void newFolder(const QString &name)
    {
        Ui::NotesListScreen *screen = list();
        QVERIFY(chooseFromMenu(screen->findChild<QToolButton *>(QStringLiteral("menuButton")),
            QStringLiteral("create")));
        typeFolderName(name);
        QTRY_VERIFY(rows(list(), Kind::Folder).contains(name));
    }

    void clickEditorButton(const QString &name)
    {
        auto *button = editor()->findChild<QToolButton *>(name);
        QVERIFY(button && button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
    }

    void confirm(const QString &buttonName)
    {
        QDialog *ask = dialog(QStringLiteral("confirmAction"));
        QVERIFY(ask);
        auto *yes = ask->findChild<QPushButton *>(buttonName);
        QVERIFY(yes);
        QTest::mouseClick(yes, Qt::LeftButton);
    }

    // Narrow, the editor covers the list and its back button returns to it; wide, both show.
    void backToList(bool wide)
    {
        if (!wide) {
            clickEditorButton(QStringLiteral("back"));
            QTRY_VERIFY(!editor());
        }
        QTRY_VERIFY(list());
    }

    QString rootPath() const { return m_f->state->library().libraryRoot(); }

private slots:
    void cleanup()
    {
        m_app.reset();
        if (m_f)
            m_f->settle();
        m_f.reset();
    }

    void walk_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("wide");
        QTest::newRow("wide") << QSize(1200, 800) << true;
        QTest::newRow("narrow") << QSize(600, 900) << false;
    }

    void walk()
    {
        QFETCH(QSize, size);
        QFETCH(bool, wide);

        m_f = std::make_unique<Test::StateFixture>();
        Core::AppState &state = m_f->make();
        m_app = std::make_unique<Ui::FolivraApp>(state, state.bootstrap(),
            QStringList {QStringLiteral("en")}, &Ui::defaultScreenFactories);
        m_app->resize(size);
        m_app->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_app.get()));
        m_app->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_app.get()));

        // The agreement: Continue waits for the tick.
        QTRY_VERIFY(visibleChild<Ui::AgreementScreen>(m_app.get()));
        auto *agreement = visibleChild<Ui::AgreementScreen>(m_app.get());
        QVERIFY(!agreement->continueButton()->isEnabled());
        agreement->acceptBox()->setFocus();
        QTest::keyClick(agreement->acceptBox(), Qt::Key_Space);
        QVERIFY(agreement->continueButton()->isEnabled());
        QTest::mouseClick(agreement->continueButton(), Qt::LeftButton);
        QTRY_VERIFY(list());
        auto *shell = visibleChild<Ui::HomeShell>(m_app.get());
        QVERIFY(shell);
        QCOMPARE(shell->isWide(), wide);

        // Two folders; into the first.
        newFolder(QStringLiteral("Recipes"));
        newFolder(QStringLiteral("Archive"));
        QVERIFY(clickRow(list(), Kind::Folder, QStringLiteral("Recipes")));
        QTRY_COMPARE(list()->folderPath().size(), 1);
        QCOMPARE(list()->folderPath().first().name, QStringLiteral("Recipes"));

        // A new note opens in its editor, in the Markdown source.
        QTest::mouseClick(
            list()->findChild<QToolButton *>(QStringLiteral("newNoteButton")), Qt::LeftButton);
        QTRY_VERIFY(editor() && editor()->note());
        QVERIFY(QDir(rootPath() + QStringLiteral("/Recipes")).exists());
        QTRY_VERIFY(editor()->sourceEditor()->isVisible());
        // The keyboard is already there: typing needs no click into the text.
        QWidget *source = QApplication::focusWidget();
        QCOMPARE(source, editor()->sourceEditor());
        QTest::keyClicks(source, QStringLiteral("# Pancakes"));
        QTest::keyClick(source, Qt::Key_Return);
        QTest::keyClick(source, Qt::Key_Return);
        QTest::keyClicks(source, QStringLiteral("Flour, milk and **eggs**."));

        // Rich text (a new user's default) shows what was typed; switching to it wrote the file.
        clickEditorButton(QStringLiteral("modeToggle"));
        Ui::WysiwygNoteEditor *rich = nullptr;
        QTRY_VERIFY((rich = visibleChild<Ui::WysiwygNoteEditor>(editor())));
        const QString shown = rich->textEdit()->toPlainText();
        QVERIFY(shown.contains(QStringLiteral("Pancakes")));
        QVERIFY(shown.contains(QStringLiteral("Flour, milk and eggs.")));
        QVERIFY(!shown.contains(QStringLiteral("**")));
        const QString noteId = editor()->note()->id;
        const QString written = QStringLiteral("# Pancakes\n\nFlour, milk and **eggs**.");
        QCOMPARE(fileText(editor()->note()->filePath), written);
        const QString title = state.notes().byId(noteId)->title;
        QVERIFY(title.contains(QStringLiteral("Pancakes")));

        // Back at the list (narrow) or beside it (wide): the note is listed under its title.
        backToList(wide);
        QTRY_COMPARE(rows(list(), Kind::Note), QStringList {title});

        // Search from the library root finds it by a word of its text.
        auto *home = list()->findChild<QAbstractButton *>(QStringLiteral("crumbHome"));
        QVERIFY(home);
        QTest::mouseClick(home, Qt::LeftButton);
        QTRY_VERIFY(list()->folderPath().isEmpty());
        auto *search = list()->findChild<QLineEdit *>(QStringLiteral("searchField"));
        QTest::mouseClick(search, Qt::LeftButton);
        QTest::keyClicks(search, QStringLiteral("eggs"));
        QTRY_COMPARE(rows(list(), Kind::Note), QStringList {title});
        QVERIFY(rows(list(), Kind::Folder).isEmpty());
        QVERIFY(clickRow(list(), Kind::Note, title));
        QTRY_VERIFY(editor() && editor()->note() && editor()->note()->id == noteId);

        // Move it to the other folder through the editor's menu.
        QVERIFY(chooseFromMenu(
            editor()->findChild<QToolButton *>(QStringLiteral("more")), QStringLiteral("move")));
        QDialog *chooser = dialog(QStringLiteral("folderChooser"));
        QVERIFY(chooser);
        QToolButton *archive = nullptr;
        for (auto *option : chooser->findChildren<QToolButton *>()) {
            if (option->text() == QStringLiteral("Archive"))
                archive = option;
        }
        QVERIFY(archive);
        QTest::mouseClick(archive, Qt::LeftButton);
        confirm(QStringLiteral("filledButton"));
        const QString movedPath = rootPath() + QStringLiteral("/Archive/");
        QTRY_VERIFY(state.notes().byId(noteId)->filePath.startsWith(movedPath));
        QCOMPARE(fileText(state.notes().byId(noteId)->filePath), written);
        QVERIFY(QDir(rootPath() + QStringLiteral("/Recipes"))
                    .entryList(QDir::Files | QDir::NoDotAndDotDot)
                    .isEmpty());

        // The list shows it in its new folder, and opening it from there shows the same note.
        backToList(wide);
        QTest::mouseClick(search, Qt::LeftButton);
        search->selectAll();
        QTest::keyClick(search, Qt::Key_Backspace);
        QTRY_VERIFY(list()->searchText().isEmpty());
        QTRY_VERIFY(rows(list(), Kind::Folder).contains(QStringLiteral("Archive")));
        QVERIFY(clickRow(list(), Kind::Folder, QStringLiteral("Archive")));
        QTRY_COMPARE(rows(list(), Kind::Note), QStringList {title});
        QVERIFY(clickRow(list(), Kind::Note, title));
        QTRY_VERIFY(editor() && editor()->note() && editor()->note()->id == noteId);

        // Delete it: after the confirmation it is gone from the folder and lies in the trash.
        QVERIFY(chooseFromMenu(
            editor()->findChild<QToolButton *>(QStringLiteral("more")), QStringLiteral("delete")));
        confirm(QStringLiteral("destructiveButton"));
        QTRY_VERIFY(!editor());
        QTRY_VERIFY(list());
        QTRY_VERIFY(rows(list(), Kind::Note).isEmpty());
        QVERIFY(QDir(movedPath).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
        QVERIFY(state.notes().byId(noteId)->deletedAt);
        QCOMPARE(fileText(state.notes().byId(noteId)->filePath), written);

        // Searching again finds nothing.
        QSignalSpy searched(list(), &Ui::NotesListScreen::reloaded);
        QTest::mouseClick(search, Qt::LeftButton);
        QTest::keyClicks(search, QStringLiteral("eggs"));
        QTRY_VERIFY(!searched.isEmpty());
        QCOMPARE(list()->searchText(), QStringLiteral("eggs"));
        QVERIFY(rows(list(), Kind::Note).isEmpty());
    }

    // Closing the window with a line typed and not saved: the editor's last save runs while
    // the window still has its catalogue, and the text is on disk.
    void quitWithUnsavedText()
    {
        m_f = std::make_unique<Test::StateFixture>();
        Core::AppState &state = m_f->make();
        m_app = std::make_unique<Ui::FolivraApp>(state, state.bootstrap(),
            QStringList {QStringLiteral("en")}, &Ui::defaultScreenFactories);
        m_app->resize(600, 900);
        m_app->show();
        QTRY_VERIFY(m_app->root());
        state.acceptAgreement();
        QTRY_VERIFY(list());
        QTest::mouseClick(
            list()->findChild<QToolButton *>(QStringLiteral("newNoteButton")), Qt::LeftButton);
        QTRY_VERIFY(editor() && editor()->note());
        if (editor()->isPreview())
            clickEditorButton(QStringLiteral("modeToggle"));
        QTRY_VERIFY(editor()->sourceEditor()->isVisible());
        QTest::keyClicks(editor()->sourceEditor(), QStringLiteral("Typed before quitting"));
        const QString path = editor()->note()->filePath;
        QVERIFY(fileText(path).isEmpty());

        m_app.reset();
        QCOMPARE(fileText(path), QStringLiteral("Typed before quitting"));
    }

    // The + button opens the new note in its source with the cursor in it: typing goes in.
    void newNoteOpensReadyToType()
    {
        m_f = std::make_unique<Test::StateFixture>();
        Core::AppState &state = m_f->make();
        m_app = std::make_unique<Ui::FolivraApp>(state, state.bootstrap(),
            QStringList {QStringLiteral("en")}, &Ui::defaultScreenFactories);
        m_app->resize(1200, 800);
        m_app->show();
        m_app->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_app.get()));
        QTRY_VERIFY(m_app->root());
        state.acceptAgreement();
        QTRY_VERIFY(list());
        QTest::mouseClick(
            list()->findChild<QToolButton *>(QStringLiteral("newNoteButton")), Qt::LeftButton);
        QTRY_VERIFY(editor() && editor()->note());
        QVERIFY(!editor()->isPreview());
        QTRY_COMPARE(QApplication::focusWidget(), editor()->sourceEditor());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("First words"));
        QCOMPARE(editor()->sourceText(), QStringLiteral("First words"));
    }
};

QTEST_MAIN(NewUserWalkTest)
#include "new_user_walk_test.moc"
