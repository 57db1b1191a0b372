/*
 * Tests the rich-text note editor's drawn blocks for flowchart code and SVG drawings, along with
 * its selection toolbar. Each test builds a document from markdown, shows the editor at a fixed
 * size and waits for a paint so that block rectangles exist. It then clicks the centre of a block
 * in viewport coordinates. The editor reaches the diagram builder and the drawing pad only through
 * hooks that record their input and return a preset answer. Tests check both what the hooks were
 * given and the markdown written back. init clears the records and answers before every test.
 */
#include "l10n/app_l10n.h"
#include "l10n/app_l10n_delegate.h"
#include "markdown/wysiwyg_bridge.h"
#include "markdown/wysiwyg_document.h"
#include "ui/widgets/wysiwyg_blocks.h"
#include "ui/widgets/wysiwyg_note_editor.h"
#include "ui/widgets/wysiwyg_toolbar.h"

#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace Folivra;
using Core::Wysiwyg::kCodeObject;
using Core::Wysiwyg::kSvgObject;

namespace {
// A small SVG written to disk for the SVG block; one test swaps its stroke colour to make an
// edited version.
const QString kDrawing = QStringLiteral(
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 1000 1400\"><rect width=\"100%\" "
    "height=\"100%\" fill=\"#ffffff\"/><path d=\"M 100.0 100.0 L 900.0 1300.0\" fill=\"none\" "
    "stroke=\"#4c7df0\" stroke-width=\"12.0\" stroke-linecap=\"round\" "
    "stroke-linejoin=\"round\"/></svg>");

// The position of the first object character of this kind.
int objectPosition(const QTextDocument &doc, int type)
{
    // A block object sits in its own fragment, whose char format carries the object type; -1 means
    // there is none.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().objectType() == type)
                return it.fragment().position();
        }
    }
    return -1;
}
} // namespace

class WysiwygNoteEditorTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Core::AppL10n> m_l10n = Core::AppL10nDelegate::load(QStringLiteral("en"));
    const Core::ColorScheme m_scheme = Core::ColorScheme::light(0xFF4C7DF0);
    // Folder that notes are read from and drawings written to, shared by every test in this
    // object.
    QTemporaryDir m_dir;

    // What the hooks were asked, and what they answer.
    QStringList m_builderAsked;
    // Empty by default, and the hook then yields nullopt.
    std::optional<QString> m_builderAnswer;
    QStringList m_padAsked;
    std::optional<QString> m_padAnswer;

    // The first hook stands in for the diagram builder and the second for the drawing pad; each
    // records its input and yields the current answer without suspending.
    Ui::WysiwygEditorHooks hooks()
    {
        return {
            [this](QString text) -> QCoro::Task<std::optional<QString>> {
                m_builderAsked << text;
                co_return m_builderAnswer;
            },
            [this](QString svg) -> QCoro::Task<std::optional<QString>> {
                m_padAsked << svg;
                co_return m_padAnswer;
            },
        };
    }

    // Returns null when the window is never exposed, so the caller's QVERIFY fails.
    std::unique_ptr<Ui::WysiwygNoteEditor> shown(Core::WysiwygDocument &state, bool readOnly = false)
    {
        auto editor = std::make_unique<Ui::WysiwygNoteEditor>(
            state, readOnly, m_dir.path(), m_scheme, *m_l10n, hooks());
        editor->resize(520, 900);
        editor->show();
        if (!QTest::qWaitForWindowExposed(editor.get()))
            return nullptr;
        QTest::qWait(20); // one paint, so the blocks know where they are
        return editor;
    }

    // Taps the middle of the block at this position, as the user would.
    static void tapBlock(Ui::WysiwygNoteEditor &editor, int position)
    {
        // lastRect is in document coordinates from the last paint; subtracting the scroll offsets
        // turns it into a viewport point.
        const QRectF drawn = editor.blocks()->lastRect(position);
        QVERIFY(!drawn.isEmpty());
        const QPoint offset(editor.textEdit()->horizontalScrollBar()->value(),
            editor.textEdit()->verticalScrollBar()->value());
        QTest::mouseClick(editor.textEdit()->viewport(), Qt::LeftButton, {},
            drawn.center().toPoint() - offset);
    }

private slots:
    void init()
    {
        m_builderAsked.clear();
        m_builderAnswer.reset();
        m_padAsked.clear();
        m_padAnswer.reset();
    }

    void flowchartIsDrawnAndTheBuilderChangesIt();
    void unparsableFlowchartStillOpensTheBuilder();
    void cancellingTheBuilderLeavesTheBlock();
    void svgBlockOpensThePadAndRedrawsAtOnce();
    void missingSvgShowsTheBoxAndCannotBeEdited();
    void readOnlyShowsBlocksWithoutToolbarAndIgnoresTaps();
    void toolbarBoldsTheSelection();
    void builderResultLosesItsFence();
};

void WysiwygNoteEditorTest::flowchartIsDrawnAndTheBuilderChangesIt()
{
    const QString note = QStringLiteral("Intro\n```mermaid\ngraph TD\n  A[One] --> B[Two]\n```\nEnd");
    const auto state = Core::stateFromMarkdown(note, m_dir.path());
    const auto editor = shown(*state);
    QVERIFY(editor);
    const int position = objectPosition(state->document(), kCodeObject);
    QVERIFY(position >= 0);
    // Drawn as a diagram: the block is as tall as the flowchart's layout, not a line of text.
    QVERIFY(editor->blocks()->lastRect(position).height() > 150);

    // The builder's answer arrives wrapped in a mermaid fence with newlines around it. The note
    // written back holds one fence only, so the editor must strip it before storing.
    m_builderAnswer = QStringLiteral("\n```mermaid\ngraph LR\n  N1[One]\n  N2[Three]\n  N1 --> N2\n```\n");
    tapBlock(*editor, position);
    QTRY_COMPARE(m_builderAsked.size(), 1);
    // The builder receives only the code inside the fence, without the fence lines.
    QCOMPARE(m_builderAsked[0], QStringLiteral("graph TD\n  A[One] --> B[Two]"));
    QTRY_COMPARE(Core::markdownFrom(*state, m_dir.path()),
        QStringLiteral("Intro\n```mermaid\ngraph LR\n  N1[One]\n  N2[Three]\n  N1 --> N2\n```\nEnd"));
    // Replacing the block marks the document modified.
    QVERIFY(state->document().isModified());
}

void WysiwygNoteEditorTest::unparsableFlowchartStillOpensTheBuilder()
{
    // Text that is not a flowchart is still a code object: it is drawn as raw text, and the
    // builder gets it unchanged.
    const auto state = Core::stateFromMarkdown(QStringLiteral("```mermaid\nA --> B\n```"), m_dir.path());
    const auto editor = shown(*state);
    QVERIFY(editor);
    const int position = objectPosition(state->document(), kCodeObject);
    // Raw text in its box: a couple of lines high.
    QVERIFY(editor->blocks()->lastRect(position).height() < 100);
    tapBlock(*editor, position);
    QTRY_COMPARE(m_builderAsked, QStringList{QStringLiteral("A --> B")});
}

void WysiwygNoteEditorTest::cancellingTheBuilderLeavesTheBlock()
{
    const QString note = QStringLiteral("```mermaid\ngraph TD\nA --> B\n```\n");
    const auto state = Core::stateFromMarkdown(note, m_dir.path());
    const auto editor = shown(*state);
    QVERIFY(editor);
    tapBlock(*editor, objectPosition(state->document(), kCodeObject));
    // With no answer set the hook yields nullopt; after a short wait the document is unmodified
    // and writes back the same markdown.
    QTRY_COMPARE(m_builderAsked.size(), 1);
    QTest::qWait(20);
    QVERIFY(!state->document().isModified());
    QCOMPARE(Core::markdownFrom(*state, m_dir.path()), note);
}

void WysiwygNoteEditorTest::svgBlockOpensThePadAndRedrawsAtOnce()
{
    // Capital extension and an escaped space in the link: the block must still be recognised as
    // SVG and resolve to this file.
    QFile file(m_dir.filePath(QStringLiteral("Drawing 1.SVG")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(kDrawing.toUtf8());
    file.close();
    const QString note = QStringLiteral("![Drawing 1.SVG](Drawing%201.SVG)\n");
    const auto state = Core::stateFromMarkdown(note, m_dir.path());
    const auto editor = shown(*state);
    QVERIFY(editor);
    const int position = objectPosition(state->document(), kSvgObject);
    QVERIFY2(position >= 0, "an .SVG url in capitals is the SVG block");
    const QString path = m_dir.filePath(QStringLiteral("Drawing 1.SVG"));
    // Version 0 is the drawing as first read from disk, drawn taller than the unread placeholder.
    QCOMPARE(editor->blocks()->svgFile(path).version, 0);
    QVERIFY(editor->blocks()->lastRect(position).height() > Ui::WysiwygBlocks::kUnreadHeight);

    const QString edited = QString(kDrawing).replace(QStringLiteral("#4c7df0"), QStringLiteral("#f44336"));
    m_padAnswer = edited;
    tapBlock(*editor, position);
    // The pad receives the file's text exactly as it was written.
    QTRY_COMPARE(m_padAsked, QStringList{kDrawing});
    // Saving the pad's answer raises the version to 1, replaces the cached text and rewrites the
    // file on disk.
    QTRY_COMPARE(editor->blocks()->svgFile(path).version, 1);
    QCOMPARE(*editor->blocks()->svgFile(path).text, edited);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()), edited);
    // The link is the same, so the note is not changed by a drawing.
    QVERIFY(!state->document().isModified());
    QCOMPARE(Core::markdownFrom(*state, m_dir.path()), note);
}

void WysiwygNoteEditorTest::missingSvgShowsTheBoxAndCannotBeEdited()
{
    const auto state = Core::stateFromMarkdown(QStringLiteral("![gone](gone.svg)"), m_dir.path());
    const auto editor = shown(*state);
    QVERIFY(editor);
    const int position = objectPosition(state->document(), kSvgObject);
    // A link to a file that does not exist: the block is drawn at the placeholder height and
    // reports loaded with no text, and a tap never reaches the pad.
    QCOMPARE(editor->blocks()->lastRect(position).height(), Ui::WysiwygBlocks::kUnreadHeight);
    QVERIFY(editor->blocks()->svgFile(m_dir.filePath("gone.svg")).loaded);
    QVERIFY(!editor->blocks()->svgFile(m_dir.filePath("gone.svg")).text);
    tapBlock(*editor, position);
    QTest::qWait(20);
    QVERIFY(m_padAsked.isEmpty());
}

void WysiwygNoteEditorTest::readOnlyShowsBlocksWithoutToolbarAndIgnoresTaps()
{
    QFile file(m_dir.filePath(QStringLiteral("d.svg")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(kDrawing.toUtf8());
    file.close();
    const auto state = Core::stateFromMarkdown(
        QStringLiteral("```mermaid\ngraph TD\nA --> B\n```\n![d](d.svg)"), m_dir.path());
    // Read-only: no toolbar, a read-only text edit, and taps on both blocks reach neither hook.
    const auto editor = shown(*state, true);
    QVERIFY(editor);
    QVERIFY(!editor->toolbar());
    QVERIFY(editor->textEdit()->isReadOnly());
    tapBlock(*editor, objectPosition(state->document(), kCodeObject));
    tapBlock(*editor, objectPosition(state->document(), kSvgObject));
    QTest::qWait(20);
    QVERIFY(m_builderAsked.isEmpty());
    QVERIFY(m_padAsked.isEmpty());
}

void WysiwygNoteEditorTest::toolbarBoldsTheSelection()
{
    const auto state = Core::stateFromMarkdown(QStringLiteral("Make this bold\nkeep _me_"), m_dir.path());
    const auto editor = shown(*state);
    QVERIFY(editor);
    QStringList order;
    for (QToolButton *button : editor->toolbar()->buttons())
        order << button->objectName();
    // Toolbar buttons come in this fixed order by object name.
    QCOMPARE(order,
        QStringList({"paragraph", "heading1", "heading2", "heading3", "bold", "italic", "underline",
            "strike", "code", "quote", "bullets", "numbers", "link"}));
    // Hidden while nothing is selected.
    QVERIFY(!editor->toolbar()->isVisible());

    // Selects the last word of the first line by going to the line's end and back one word with
    // the anchor kept.
    QTextCursor cursor(state->document().begin());
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.movePosition(QTextCursor::PreviousWord, QTextCursor::KeepAnchor);
    editor->textEdit()->setTextCursor(cursor);
    QVERIFY(editor->toolbar()->isVisible());
    QTest::mouseClick(editor->toolbar()->button(Ui::WysiwygToolbar::Action::Bold), Qt::LeftButton);
    // Bold wraps only the selection in ** and leaves the other line's underscore italics as
    // written.
    QCOMPARE(Core::markdownFrom(*state, m_dir.path()), QStringLiteral("Make this **bold**\nkeep _me_"));
}

void WysiwygNoteEditorTest::builderResultLosesItsFence()
{
    // stripFence drops the blank lines around the block and both fence lines, trailing spaces
    // included, and keeps the indentation inside.
    QCOMPARE(Ui::WysiwygNoteEditor::stripFence(
                 QStringLiteral("\n\n```mermaid  \ngraph TD\n  N1[A]\n```  \n\n")),
        QStringLiteral("graph TD\n  N1[A]"));
}

QTEST_MAIN(WysiwygNoteEditorTest)
#include "wysiwyg_note_editor_test.moc"
