/*
 * Drives the note editor screen through Qt Test, acting as the user with clicks, keystrokes,
 * scripted file picks and answers on the drawing and diagram screens the editor pushes. Each test
 * checks the effect on the title bar, the menu, the note text, the files beside the note, the
 * attachment rows and the shared output. Every test slot gets a fresh app state from a fixture
 * tied to a cloud emulator, and opens its note in an editor that is the root of a shown navigator.
 * The platform hooks handed to the editor are members reset in init, so a test scripts them before
 * it calls open. Async editor calls return tasks that Test::wait runs to completion, and cleanup
 * drops the navigator before the fixture the editor uses.
 */
#include "support/recording_share_facility.h"
#include "ui/widget_lookup.h"
#include "support/scripted_file_picker.h"
#include "support/scripted_save_file_picker.h"
#include "support/state_fixture.h"
#include "support/test_pictures.h"
#include "support/wait.h"
#include "fakes/yandex_emulator.h"

#include "data/attachments_repo.h"
#include "data/library_storage.h"
#include "l10n/app_l10n.h"
#include "l10n/app_l10n_delegate.h"
#include "markdown/wysiwyg_document.h"
#include "ui/screens/drawing_screen.h"
#include "ui/screens/mermaid_builder_screen.h"
#include "ui/screens/note_editor_screen.h"
#include "ui/widgets/markdown_source_editor.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/wysiwyg_note_editor.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

#include <QCoro/QCoroTimer>

using Folivra::Test::child;

using namespace Folivra;
using Body = Ui::NoteEditorScreen::Body;

namespace {

// Reads the whole file as bytes, so tests can compare a note or a copied attachment with the
// expected content.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Writes the bytes to the path, creating missing parent folders first, and returns the path so one
// call can both make a source file and feed it to the scripted picker. Truncate makes a later
// write replace earlier content instead of appending to it.
QString put(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
    return path;
}

// The drawing handed back by the drawing screen; the saved attachment is compared byte for byte
// with its UTF-8 form.
const QString kSvg = QStringLiteral(
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 1000 1400\"><path d=\"M 1 1 L 9 9\" "
    "stroke=\"#000000\"/></svg>");
// A fenced flowchart ending in a newline. Tests expect its inner source, without the fences and
// the final newline, as the key of the rasters given to the PDF sharer.
const QString kFlowchart = QStringLiteral("```mermaid\nflowchart TD\n  A[Start] --> B[End]\n```\n");

} // namespace

// Each private slot is one test; the members hold the fakes and hooks that every editor opened by
// a test is built with.
class NoteEditorRichTest : public QObject
{
    Q_OBJECT

private:
    // Valid only between init and cleanup, because the fixture is rebuilt for every test.
    Core::AppState &state() { return *m_fixture->state; }

    // The folder holding the note's file, which is where attached files are copied.
    QString folderOf(const Core::Note &note) { return QFileInfo(note.filePath).absolutePath(); }

    // The editor on the root of a navigator, as the shell shows it, once its note is loaded.
    Ui::NoteEditorScreen *open(const Core::Note &note)
    {
        // The platform points at this test's fakes. m_rasterize and m_sharePdf are assigned here
        // when the editor is opened, so a test must set them before calling open.
        Ui::NoteEditorPlatform platform;
        platform.filePicker = &m_picker;
        platform.shareFacility = &m_shared;
        platform.savePicker = &m_savePicker;
        // Shared archives are written under this folder; the Markdown sharing test checks the path
        // prefix.
        platform.shareDir = m_tmp.filePath(QStringLiteral("share"));
        platform.rasterize = m_rasterize;
        platform.sharePdf = m_sharePdf;
        auto *screen = new Ui::NoteEditorScreen(state().actions(), state().listing(), state(),
            *m_l10n, note.id, {}, {}, platform);
        // Replacing m_nav destroys any navigator left from an earlier open in the same test.
        m_nav = std::make_unique<Ui::Navigator>();
        m_nav->resize(720, 600);
        m_nav->setRoot(screen);
        m_nav->QWidget::show();
        // QVERIFY returns from its function on failure, but open returns a pointer, so each check
        // runs in a void lambda that is called at once. A failed check is still recorded, while
        // open carries on and returns the screen.
        [&] { QVERIFY(QTest::qWaitForWindowExposed(m_nav.get())); }();
        m_nav->activateWindow();
        [&] { QVERIFY(QTest::qWaitForWindowActive(m_nav.get())); }();
        // Polls until the screen has loaded its note, so that every test starts with the body
        // already chosen.
        [&] { QTRY_VERIFY(screen->note()); }();
        return screen;
    }

    // Finds a menu action by object name in the screen's "editorMenu"; it gives null when no such
    // entry exists.
    static QAction *menuEntry(QWidget *screen, const char *name)
    {
        return child<QMenu>(screen, "editorMenu")->findChild<QAction *>(QLatin1String(name));
    }

    // The screen a test answers in place of the user: the top of the navigator once pushed.
    template <typename T>
    T *pushed()
    {
        // Polls until the navigator's top screen casts to T, meaning the editor has pushed it. It
        // stays null if that never happens within the QTRY timeout.
        T *top = nullptr;
        [&] { QTRY_VERIFY((top = qobject_cast<T *>(m_nav->top()))); }();
        return top;
    }

    // Puts the source cursor at a position, as a click in the source editor would.
    static void placeSourceCursor(Ui::NoteEditorScreen *screen, int position)
    {
        // Sets an empty selection at the given index into the source text. For example, 3 in
        // "One\nTwo" is just before the line break.
        screen->sourceEditor()->setSelection({position, position});
    }

    // English strings, so tooltips and menu texts can be compared with what the app shows.
    std::unique_ptr<Core::AppL10n> m_l10n = Core::AppL10nDelegate::load(QStringLiteral("en"));
    std::unique_ptr<Test::StateFixture> m_fixture;
    std::unique_ptr<Test::YandexEmulator> m_yandex;
    std::unique_ptr<Ui::Navigator> m_nav;
    QTemporaryDir m_tmp;
    Test::ScriptedFilePicker m_picker;
    Test::RecordingShareFacility m_shared;
    Test::ScriptedSaveFilePicker m_savePicker;
    // Cleared in init; when it is left empty, the flowchart test relies on the editor's default of
    // measuring rather than drawing.
    std::function<QCoro::Task<std::optional<Core::FlowRaster>>(QString)> m_rasterize;
    std::function<QCoro::Task<>(
        Core::Note, QString, QList<Core::Attachment>, QHash<QString, Core::FlowRaster>)>
        m_sharePdf;

private slots:
    // Builds the state, points the emulator at the fixture's clock and config before the app is
    // bootstrapped, and lets pending work settle. It then resets the scripted fakes so one test's
    // answers cannot leak into the next.
    void init()
    {
        m_fixture = std::make_unique<Test::StateFixture>();
        m_yandex = std::make_unique<Test::YandexEmulator>(&m_fixture->clock);
        m_yandex->configure(m_fixture->config);
        Test::wait(m_fixture->make().bootstrap());
        m_fixture->settle();
        m_picker = {};
        m_shared.shared.clear();
        m_rasterize = {};
        m_sharePdf = {};
    }

    void cleanup()
    {
        // The navigator, and the editor under it, go first so no editor outlives the state it
        // uses; settle lets queued work finish before the fixture is destroyed.
        m_nav.reset();
        m_fixture->settle();
        m_fixture.reset();
        m_yandex.reset();
    }

    void titleBarAndMenuInTheirOrder()
    {
        // No folder is given, and notes open in rich text by default, so the body is wysiwyg.
        auto *screen = open(state().library().createNote(std::nullopt, QStringLiteral("Plan\n")));
        QCOMPARE(screen->body(), Body::wysiwyg);

        // Left to right: mode, edit (hidden while rich text is on), dictate, attach, lock, menu.
        QStringList order;
        // Buttons are sorted by global x position so the list reads left to right. Only visible
        // buttons directly in editorTitleBar are kept, which drops the hidden editNote button.
        QList<QToolButton *> buttons = screen->findChildren<QToolButton *>();
        std::sort(buttons.begin(), buttons.end(),
            [](auto *a, auto *b) { return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x(); });
        for (QToolButton *b : buttons) {
            if (b->isVisible() && b->parentWidget()->objectName() == QLatin1String("editorTitleBar"))
                order << b->objectName();
        }
        QCOMPARE(order, QStringList({"back", "modeToggle", "dictate", "attach", "lockToggle", "more"}));
        QCOMPARE(child<QToolButton>(screen, "dictate")->toolTip(), m_l10n->voiceRecord());
        QCOMPARE(child<QToolButton>(screen, "attach")->toolTip(), m_l10n->addAttachment());

        QStringList entries;
        // Separators are recorded as "|" so the grouping of entries is part of the comparison.
        for (QAction *a : child<QMenu>(screen, "editorMenu")->actions())
            entries << (a->isSeparator() ? QStringLiteral("|") : a->objectName());
        QCOMPARE(entries, QStringList({"diagram", "draw", "|", "pdf", "md", "|", "duplicate",
                              "move", "|", "delete"}));
        // The label is built from the localized share word, ": " and the format name.
        QCOMPARE(menuEntry(screen, "pdf")->text(), m_l10n->share() + ": " + m_l10n->sharePdf());
        QCOMPARE(menuEntry(screen, "md")->text(), m_l10n->share() + ": " + m_l10n->shareMd());
    }

    void theEditButtonTurnsRichTextOn()
    {
        // With open-in-edit off, a new note opens in preview and shows the edit button.
        state().setOpenInEdit(false);
        auto *screen = open(state().library().createNote(std::nullopt, QStringLiteral("Plan\n")));
        QCOMPARE(screen->body(), Body::preview);
        auto *edit = child<QToolButton>(screen, "editNote");
        QVERIFY(edit->isVisible());
        QCOMPARE(edit->toolTip(), m_l10n->editNote());
        QTest::mouseClick(edit, Qt::LeftButton);
        QCOMPARE(screen->body(), Body::wysiwyg);
        QVERIFY(!edit->isVisible());
        QCOMPARE(screen->wysiwygEditor()->objectName(), QStringLiteral("wysiwyg-0-1"));
    }

    void aLockedNoteCanStillBeSharedButNotChanged()
    {
        Core::Note note = state().library().createNote(std::nullopt, QStringLiteral("Secret\n"));
        auto *screen = open(note);
        // Locking switches the body to preview. Editing controls are disabled, but both share
        // entries stay enabled.
        QTest::mouseClick(child<QToolButton>(screen, "lockToggle"), Qt::LeftButton);
        QVERIFY(screen->note()->locked);

        QCOMPARE(screen->body(), Body::preview);
        QVERIFY(!child<QToolButton>(screen, "editNote")->isVisible());
        QVERIFY(!child<QToolButton>(screen, "dictate")->isEnabled());
        QVERIFY(!child<QToolButton>(screen, "attach")->isEnabled());
        QVERIFY(!menuEntry(screen, "diagram")->isEnabled());
        QVERIFY(!menuEntry(screen, "draw")->isEnabled());
        QVERIFY(menuEntry(screen, "pdf")->isEnabled());
        QVERIFY(menuEntry(screen, "md")->isEnabled());

        // With no attachments, a Markdown share is a single markdown file carrying the note text
        // unchanged; compare this with the zip in the Markdown sharing test.
        Test::wait(screen->share(QStringLiteral("md")));
        QCOMPARE(m_shared.shared.size(), 1);
        QCOMPARE(m_shared.shared.first().mimeType, QStringLiteral("text/markdown"));
        QCOMPARE(m_shared.shared.first().bytes, QByteArray("Secret\n"));
    }

    void anAttachedNameWithASpaceLinksEncodedAndKeepsTheSpaceInTheText()
    {
        state().setOpenInEdit(false);
        Core::Note note = state().library().createNote(std::nullopt, QStringLiteral("One\nTwo"));
        auto *screen = open(note);
        // From preview, the mode toggle opens the source editor, where attachments go to the
        // cursor.
        QTest::mouseClick(child<QToolButton>(screen, "modeToggle"), Qt::LeftButton);
        // The cursor is placed after "One". The expected text is "One\n", then the link, then
        // "\n\n" before "Two", so the link gets a block of its own.
        placeSourceCursor(screen, 3);
        const QByteArray picture = Test::pngBytes(QSize(4, 4));
        m_picker.answer = {put(m_tmp.filePath(QStringLiteral("in/my photo.png")), picture)};

        Test::wait(screen->attach());
        const QString expected = QStringLiteral("One\n![my photo.png](my%20photo.png)\n\nTwo");
        QCOMPARE(screen->sourceText(), expected);
        QCOMPARE(QString::fromUtf8(fileBytes(note.filePath)), expected);
        // The picture is copied beside the note under its own name, space included, while the link
        // target is percent-encoded.
        QCOMPARE(fileBytes(folderOf(note) + QStringLiteral("/my photo.png")), picture);
        const QList<Core::Attachment> rows = state().attachments().forNote(note.id);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().fileName, QStringLiteral("my photo.png"));
    }

    // The link's text is the file name as it is; its target is encoded (spaces, letters beyond
    // ASCII). In rich text the link goes to the end of the note and the picture shows there.
    void attachedNamesLinkEncodedInEitherMode_data()
    {
        QTest::addColumn<bool>("richText");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("link");
        QTest::newRow("space, rich text") << true << QStringLiteral("my photo.png")
                                          << QStringLiteral("![my photo.png](my%20photo.png)");
        QTest::newRow("accents, source") << false << QStringLiteral("caf\u00e9 men\u00fc.png")
                                         << QStringLiteral("![caf\u00e9 men\u00fc.png](caf%C3%A9%20men%C3%BC.png)");
        QTest::newRow("accents, rich text") << true << QStringLiteral("caf\u00e9 men\u00fc.png")
                                            << QStringLiteral("![caf\u00e9 men\u00fc.png](caf%C3%A9%20men%C3%BC.png)");
    }

    void attachedNamesLinkEncodedInEitherMode()
    {
        QFETCH(bool, richText);
        QFETCH(QString, fileName);
        QFETCH(QString, link);
        state().setOpenInEdit(richText);
        Core::Note note = state().library().createNote(std::nullopt, QStringLiteral("One\nTwo"));
        auto *screen = open(note);
        // Rich-text rows already open in wysiwyg; only source rows need the toggle.
        if (!richText)
            QTest::mouseClick(child<QToolButton>(screen, "modeToggle"), Qt::LeftButton);
        QCOMPARE(screen->body(), richText ? Body::wysiwyg : Body::source);
        // The cursor is placed in both modes. In rich text it is ignored, and "One\nTwo" gains a
        // line break, then the link, then a final line break.
        placeSourceCursor(screen, 3);
        m_picker.answer = {put(m_tmp.filePath(QStringLiteral("in/") + fileName), Test::pngBytes(QSize(4, 4)))};

        Test::wait(screen->attach());
        const QString expected = richText ? QStringLiteral("One\nTwo\n") + link + QLatin1Char('\n')
                                          : QStringLiteral("One\n") + link + QStringLiteral("\n\nTwo");
        QCOMPARE(screen->sourceText(), expected);
        QCOMPARE(QString::fromUtf8(fileBytes(note.filePath)), expected);
        const QString copied = folderOf(note) + QLatin1Char('/') + fileName;
        QVERIFY(QFileInfo::exists(copied));
        if (richText) {
            QCOMPARE(screen->body(), Body::wysiwyg);
            QStringList pictures;
            // Walks every fragment of every block and collects image names. Exactly one picture is
            // expected, named by the copied file's absolute path.
            const QTextDocument *doc = screen->wysiwygEditor()->textEdit()->document();
            for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
                for (auto it = b.begin(); !it.atEnd(); ++it) {
                    if (it.fragment().charFormat().isImageFormat())
                        pictures << it.fragment().charFormat().toImageFormat().name();
                }
            }
            QCOMPARE(pictures, QStringList {copied});
        }
    }

    // Appended in rich text after a list, a table or a quote, a link starts a block of its own:
    // on the next line it would join the last item (or row, or quote) in the Markdown, and the
    // preview and the PDF would show the picture inside it.
    void anAdditionInRichTextStaysOutOfTheLastList_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // The same picture is attached in every row, so only the text before it differs.
        const QString link = QStringLiteral("![pic.png](pic.png)\n");
        QTest::newRow("list") << QStringLiteral("Top\n- Milk\n- Bread\n")
                              << QStringLiteral("Top\n- Milk\n- Bread\n\n") + link;
        // Without a final break after the list, both line breaks are added before the link.
        QTest::newRow("numbered, no final break") << QStringLiteral("Top\n1. One\n2. Two")
                                                  << QStringLiteral("Top\n1. One\n2. Two\n\n") + link;
        QTest::newRow("table") << QStringLiteral("Top\n\n| a | b |\n|---|---|\n| 1 | 2 |\n")
                               << QStringLiteral("Top\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n") + link;
        QTest::newRow("quote") << QStringLiteral("Top\n> said\n")
                               << QStringLiteral("Top\n> said\n\n") + link;
        // After a plain paragraph no blank line is added; the link goes straight onto the next
        // line.
        QTest::newRow("paragraph") << QStringLiteral("Top\nPlain\n")
                                   << QStringLiteral("Top\nPlain\n") + link;
    }

    void anAdditionInRichTextStaysOutOfTheLastList()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        Core::Note note = state().library().createNote(std::nullopt, text);
        auto *screen = open(note);
        QCOMPARE(screen->body(), Body::wysiwyg);
        m_picker.answer = {put(m_tmp.filePath(QStringLiteral("p/pic.png")), Test::pngBytes(QSize(2, 2)))};
        Test::wait(screen->attach());
        QCOMPARE(QString::fromUtf8(fileBytes(note.filePath)), expected);

        // Written back from rich text again, the note keeps its shape.
        QTextEdit *edit = screen->wysiwygEditor()->textEdit();
        // A new cursor starts at position 0, so "X" goes in front. Saving must then reproduce the
        // expected shape with X first, which shows that the blank line before the link survives a
        // round trip through rich text.
        QTextCursor cursor(edit->document());
        cursor.insertText(QStringLiteral("X"));
        QTest::keyClick(screen, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(QString::fromUtf8(fileBytes(note.filePath)), QStringLiteral("X") + expected);
    }

    // Attaching never overwrites what already lies next to the note under the same name.
    void attachingNeverReplacesAnotherFile()
    {
        state().setOpenInEdit(false);
        // Both notes live in one folder, so their files and attachments share a directory.
        const Core::Folder folder = state().library().createFolder(QStringLiteral("Trips"));
        Core::Note note = state().library().createNote(folder.id, QStringLiteral("Trip\n"));
        Core::Note other = state().library().createNote(folder.id, QStringLiteral("Other\n"));
        const QString dir = folderOf(note);
        auto *screen = open(note);
        QTest::mouseClick(child<QToolButton>(screen, "modeToggle"), Qt::LeftButton);
        placeSourceCursor(screen, 0);

        // Another attachment of the same name.
        put(dir + QStringLiteral("/photo.jpg"), "old photo");
        m_picker.answer = {put(m_tmp.filePath(QStringLiteral("a/photo.jpg")), "new photo")};
        Test::wait(screen->attach());
        QCOMPARE(fileBytes(dir + QStringLiteral("/photo.jpg")), QByteArray("old photo"));
        QCOMPARE(fileBytes(dir + QStringLiteral("/photo_1.jpg")), QByteArray("new photo"));
        QVERIFY(screen->sourceText().contains(QStringLiteral("![photo_1.jpg](photo_1.jpg)")));

        // An attachment of another note whose local copy was evicted: its name stays its own.
        state().attachments().create(QStringLiteral("scan.png"), other.id, 1);
        m_picker.answer = {put(m_tmp.filePath(QStringLiteral("a/scan.png")), "my scan")};
        Test::wait(screen->attach());
        QVERIFY(!QFileInfo::exists(dir + QStringLiteral("/scan.png")));
        QCOMPARE(fileBytes(dir + QStringLiteral("/scan_1.png")), QByteArray("my scan"));

        // A note of the same name.
        const QString otherName = QFileInfo(other.filePath).fileName();
        m_picker.answer = {put(m_tmp.filePath(QStringLiteral("b/") + otherName), "not a note")};
        Test::wait(screen->attach());
        QCOMPARE(fileBytes(other.filePath), QByteArray("Other\n"));
        QVERIFY(QFileInfo::exists(dir + QLatin1Char('/') + QFileInfo(otherName).completeBaseName()
            + QStringLiteral("_1.md")));

        // The very file already there: linked as it is, registered once.
        const int rowsBefore = state().attachments().forNote(note.id).size();
        // Picking the file already in the note's folder copies nothing and adds no row, but the
        // link is inserted a second time.
        m_picker.answer = {dir + QStringLiteral("/photo_1.jpg")};
        Test::wait(screen->attach());
        QCOMPARE(fileBytes(dir + QStringLiteral("/photo_1.jpg")), QByteArray("new photo"));
        QVERIFY(!QFileInfo::exists(dir + QStringLiteral("/photo_1_1.jpg")));
        QCOMPARE(screen->sourceText().count(QStringLiteral("![photo_1.jpg](photo_1.jpg)")), 2);
        QCOMPARE(state().attachments().forNote(note.id).size(), rowsBefore);
        // The file on disk matches the editor text after all the attaches, so each attach was
        // saved.
        QCOMPARE(QString::fromUtf8(fileBytes(note.filePath)), screen->sourceText());
    }

    // In rich text the additions go to the end of the note, wherever the source cursor stood;
    // in the source editor they go to the cursor.
    void drawingsAndDiagramsGoToTheEndInRichTextAndToTheCursorInSource()
    {
        Core::Note note = state().library().createNote(std::nullopt, QStringLiteral("Alpha\nBeta"));
        auto *screen = open(note);
        QCOMPARE(screen->body(), Body::wysiwyg);
        placeSourceCursor(screen, 0);

        // The drawing's file name comes from the clock. If the clock reads 5000 ms after
        // advancing, the file is drawing_5000.svg.
        m_fixture->clock.advance(1000);
        const qint64 drawnAt = m_fixture->clock.nowMs();
        // The task is started first, which pushes the drawing screen; the test answers on that
        // screen and only then waits for the task.
        auto insert = screen->insertDrawing();
        pushed<Ui::DrawingScreen>()->finish(kSvg);
        Test::wait(std::move(insert));
        const QString drawing = QStringLiteral("drawing_%1.svg").arg(drawnAt);
        QCOMPARE(screen->sourceText(),
            QStringLiteral("Alpha\nBeta\n![%1](%1)\n").arg(drawing));
        QCOMPARE(fileBytes(folderOf(note) + QLatin1Char('/') + drawing), kSvg.toUtf8());
        QCOMPARE(QString::fromUtf8(fileBytes(note.filePath)), screen->sourceText());
        // The insertion is saved to the file, yet the document still counts as changed.
        QVERIFY(screen->documentState().changed());
        QCOMPARE(screen->body(), Body::wysiwyg);

        // A diagram follows without a line break of its own.
        auto diagram = screen->insertDiagram();
        pushed<Ui::MermaidBuilderScreen>()->finish(kFlowchart);
        Test::wait(std::move(diagram));
        QVERIFY(fileBytes(note.filePath).endsWith(
            QStringLiteral("![%1](%1)\n").arg(drawing).toUtf8() + kFlowchart.toUtf8()));

        // In the source editor: at the cursor, unchanged.
        QTest::mouseClick(child<QToolButton>(screen, "modeToggle"), Qt::LeftButton);
        QCOMPARE(screen->body(), Body::source);
        // Position 5 is after "Alpha". The fenced block goes in there verbatim, leaving "\nBeta"
        // after it.
        placeSourceCursor(screen, 5);
        auto atCursor = screen->insertDiagram();
        pushed<Ui::MermaidBuilderScreen>()->finish(kFlowchart);
        Test::wait(std::move(atCursor));
        QVERIFY(screen->sourceText().startsWith(QStringLiteral("Alpha") + kFlowchart + "\nBeta"));
        QCOMPARE(QString::fromUtf8(fileBytes(note.filePath)), screen->sourceText());

        // Going back from the pad inserts nothing.
        const QString before = screen->sourceText();
        auto cancelled = screen->insertDrawing();
        // finish without an argument acts as going back from the pad.
        pushed<Ui::DrawingScreen>()->finish();
        Test::wait(std::move(cancelled));
        QCOMPARE(screen->sourceText(), before);
    }

    // What the user types in rich text reaches the file on save; an untouched document saves
    // nothing (not even a reformatted note).
    void richTextIsWrittenBackOnlyOnceChanged()
    {
        // The list is written loosely spaced, so a rewrite from rich text would change it; an
        // untouched save must keep it byte for byte.
        const QString text = QStringLiteral("# Title\n\n*  loose   item\n");
        Core::Note note = state().library().createNote(std::nullopt, text);
        auto *screen = open(note);
        QCOMPARE(screen->body(), Body::wysiwyg);
        QTest::keyClick(screen, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(!screen->documentState().changed());
        QCOMPARE(QString::fromUtf8(fileBytes(note.filePath)), text);

        QTextEdit *edit = screen->wysiwygEditor()->textEdit();
        QTextCursor cursor(edit->document());
        // The cursor is moved to the end and focus given before typing, so the keystrokes go
        // through the text edit and the document records them as a change.
        cursor.movePosition(QTextCursor::End);
        edit->setTextCursor(cursor);
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("Typed"));
        QVERIFY(screen->documentState().changed());
        QTest::keyClick(screen, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(QString::fromUtf8(fileBytes(note.filePath)).contains(QStringLiteral("Typed")));
        // After the edit, the save keeps the heading line as written and adds the typed text.
        QVERIFY(QString::fromUtf8(fileBytes(note.filePath)).startsWith(QStringLiteral("# Title\n")));
    }

    void twoIdenticalFlowchartsAreBothDrawnAndKeptOnce()
    {
        // Two identical flowcharts followed by a mermaid block that is not a valid chart.
        const QString text = QStringLiteral("Two\n") + kFlowchart + QStringLiteral("and\n")
            + kFlowchart + QStringLiteral("```mermaid\nnot a chart\n```\n");
        Core::Note note = state().library().createNote(std::nullopt, text);
        QStringList drawn;
        // Records each source it is asked for, then draws it with the real flowchart rasterizer.
        m_rasterize = [&drawn](QString source) -> QCoro::Task<std::optional<Core::FlowRaster>> {
            drawn << source;
            co_return co_await Core::MermaidFlowchart::rasterizeToPng(source);
        };
        std::optional<QHash<QString, Core::FlowRaster>> handed;
        QString handedText;
        m_sharePdf = [&](Core::Note, QString shared, QList<Core::Attachment>,
                         QHash<QString, Core::FlowRaster> rasters) -> QCoro::Task<> {
            handedText = shared;
            handed = rasters;
            co_return;
        };
        auto *screen = open(note);
        Test::wait(screen->share(QStringLiteral("pdf")));
        // All three blocks reach the rasterizer, the first two with equal source. Only one raster
        // is handed on, keyed by the chart source without fences, and it carries PNG bytes.
        QCOMPARE(drawn.size(), 3);
        QCOMPARE(drawn.at(0), drawn.at(1));
        QVERIFY(handed);
        QCOMPARE(handed->size(), 1);
        QVERIFY(handed->contains(QStringLiteral("flowchart TD\n  A[Start] --> B[End]")));
        QVERIFY(!handed->value(QStringLiteral("flowchart TD\n  A[Start] --> B[End]")).png.isEmpty());
        // The PDF sharer receives the note text unchanged.
        QCOMPARE(handedText, text);
    }

    // By default a flowchart is only measured for the PDF, which draws it from its source.
    void flowchartsAreMeasuredNotRasterisedByDefault()
    {
        // m_rasterize stays empty here, so the editor's default applies.
        Core::Note note = state().library().createNote(std::nullopt, QStringLiteral("One\n") + kFlowchart);
        std::optional<QHash<QString, Core::FlowRaster>> handed;
        m_sharePdf = [&](Core::Note, QString, QList<Core::Attachment>,
                         QHash<QString, Core::FlowRaster> rasters) -> QCoro::Task<> {
            handed = rasters;
            co_return;
        };
        auto *screen = open(note);
        Test::wait(screen->share(QStringLiteral("pdf")));
        QVERIFY(handed);
        QCOMPARE(handed->size(), 1);
        // The default entry has the same width and height as a real rasterization of the same
        // source, but no PNG bytes.
        const Core::FlowRaster measured = handed->value(QStringLiteral("flowchart TD\n  A[Start] --> B[End]"));
        const auto raster = Test::wait(Core::MermaidFlowchart::rasterizeToPng(
            QStringLiteral("flowchart TD\n  A[Start] --> B[End]")));
        QVERIFY(raster);
        QCOMPARE(measured.w, raster->w);
        QCOMPARE(measured.h, raster->h);
        QVERIFY(measured.png.isEmpty());
    }

    // Leaving while a flowchart is being drawn shares nothing, and draws no further ones.
    void nothingIsSharedWhenTheScreenGoesAwayWhileDrawing()
    {
        Core::Note note = state().library().createNote(
            std::nullopt, QStringLiteral("Two\n") + kFlowchart + kFlowchart);
        int drawn = 0;
        // The first drawing schedules the navigator's destruction for the next event loop turn,
        // then sleeps 30 ms, so the screen is gone before drawing returns.
        m_rasterize = [&](QString source) -> QCoro::Task<std::optional<Core::FlowRaster>> {
            ++drawn;
            QTimer::singleShot(0, this, [this] { m_nav.reset(); });
            co_await QCoro::sleepFor(std::chrono::milliseconds(30));
            co_return co_await Core::MermaidFlowchart::rasterizeToPng(source);
        };
        bool shared = false;
        m_sharePdf = [&](Core::Note, QString, QList<Core::Attachment>,
                         QHash<QString, Core::FlowRaster>) -> QCoro::Task<> {
            shared = true;
            co_return;
        };
        auto *screen = open(note);
        // QPointer turns null once the screen is destroyed, so !alive shows that resetting the
        // navigator took the editor with it.
        QPointer<Ui::NoteEditorScreen> alive(screen);
        Test::wait(screen->share(QStringLiteral("pdf")));
        QVERIFY(!alive);
        // Only the first of the two flowcharts was drawn, and neither the PDF sharer nor the share
        // facility was reached.
        QCOMPARE(drawn, 1);
        QVERIFY(!shared);
        QVERIFY(m_shared.shared.isEmpty());
    }

    void sharingAsMarkdownZipsTheAttachments()
    {
        Core::Note note = state().library().createNote(std::nullopt, QStringLiteral("Pic\n"));
        auto *screen = open(note);
        // The note is given an attachment first, which turns a Markdown share into a zip written
        // under the share folder.
        m_picker.answer = {put(m_tmp.filePath(QStringLiteral("p/pic.png")), Test::pngBytes(QSize(2, 2)))};
        Test::wait(screen->attach());
        Test::wait(screen->share(QStringLiteral("md")));
        QCOMPARE(m_shared.shared.size(), 1);
        QCOMPARE(m_shared.shared.first().mimeType, QStringLiteral("application/zip"));
        QVERIFY(m_shared.shared.first().path.startsWith(m_tmp.filePath(QStringLiteral("share"))));
        // Zip archives store entry names uncompressed, so the attached file's name shows up in the
        // raw bytes.
        QVERIFY(m_shared.shared.first().bytes.contains("pic.png"));
    }

    // Pictures fetched from the cloud after the note opened appear in rich text, unless the
    // user already changed the document (then it is kept as it is).
    void fetchedPicturesAppearUnlessTheDocumentChanged_data()
    {
        QTest::addColumn<bool>("editFirst");
        QTest::newRow("untouched") << false;
        QTest::newRow("changed") << true;
    }

    void fetchedPicturesAppearUnlessTheDocumentChanged()
    {
        QFETCH(bool, editFirst);
        // Connects cloud storage through the emulator's token, so the editor can fetch attachments
        // that are missing locally.
        Test::wait(state().connectYandexDisk(m_yandex->token()));
        Core::Note note = state().library().createNote(
            std::nullopt, QStringLiteral("Holiday\n\n![beach.png](beach.png)\n"));
        // The row exists and the emulator holds the bytes under the cloud path, but no local copy
        // exists, so opening the note triggers a download.
        state().attachments().create(QStringLiteral("beach.png"), note.id, 1);
        m_yandex->putFile(QStringLiteral("Folivra/beach.png"), Test::pngBytes(QSize(8, 8)));
        const QString picture = folderOf(note) + QStringLiteral("/beach.png");
        QVERIFY(!QFileInfo::exists(picture));

        // Built without a platform and without waiting for exposure, so the loaded signal can be
        // caught before the fetch answers.
        auto *screen = new Ui::NoteEditorScreen(state().actions(), state().listing(), state(),
            *m_l10n, note.id);
        m_nav = std::make_unique<Ui::Navigator>();
        m_nav->setRoot(screen);
        m_nav->QWidget::show();
        const Core::WysiwygDocument *first = nullptr;
        // Captures the first document built on load; in the changed row it types into that
        // document at once, before the download lands.
        connect(screen, &Ui::NoteEditorScreen::loaded, this, [&] {
            // Before the fetch can have answered.
            first = screen->documentState().document();
            if (editFirst) {
                QTextCursor cursor(&first->document());
                cursor.insertText(QStringLiteral("Sunny "));
            }
        });
        QTRY_VERIFY(first);
        // Waits for the download, then 50 ms more so the editor can react to it.
        QTRY_VERIFY(QFileInfo::exists(picture));
        QTest::qWait(50);
        const Core::WysiwygDocument *now = screen->documentState().document();
        if (editFirst) {
            // A changed document is kept as the same object with the typed text. An untouched one
            // is replaced by a new document that still counts as unchanged.
            QCOMPARE(now, first);
            QVERIFY(now->document().toPlainText().startsWith(QStringLiteral("Sunny Holiday")));
        } else {
            QTRY_VERIFY(screen->documentState().document() != first);
            QVERIFY(!screen->documentState().changed());
        }
        QCOMPARE(screen->body(), Body::wysiwyg);
    }
};

// QTEST_MAIN creates the application and runs every private slot. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(NoteEditorRichTest)
#include "note_editor_rich_test.moc"
