/*
 * Checks the bridge between note markdown and the editor's QTextDocument. normalizeForDoc and
 * restoreFromDoc convert between note text and the paragraph form the document reads. relToAbs and
 * absToRel move image targets between the note's folder and absolute paths. stateFromMarkdown and
 * markdownFrom are expected to give an untouched note back byte for byte. Each edit test changes
 * the state's document through a QTextCursor, writes the whole note again with markdownFrom, and
 * compares the full text.
 */
#include "markdown/wysiwyg_bridge.h"
#include "markdown/wysiwyg_document.h"
#include "support/qt_print.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <gtest/gtest.h>

using namespace Folivra::Core;

namespace {
// The one character that normalizeForDoc writes for a run of blank lines and that restoreFromDoc
// turns back into a blank line.
const QString Z = QString(QChar(0x200B));

// Scans from the first block and returns the first one whose text contains the given text
// anywhere. It returns an invalid block when none matches, which is why callers assert validity
// before editing.
QTextBlock blockHolding(const QTextDocument &doc, const QString &text)
{
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        if (b.text().contains(text))
            return b;
    }
    return {};
}
} // namespace

TEST(NormalizeForDoc, EveryTextLineIsAParagraphAndBlankRunsAreOneMark)
{
    EXPECT_EQ(normalizeForDoc("one\ntwo"), "one\n\ntwo\n\n");
    // Two or more blank lines form one run, so 'one\n\n\ntwo' gets a single mark paragraph between
    // the two lines, not two.
    EXPECT_EQ(normalizeForDoc("one\n\n\ntwo"), "one\n\n" + Z + "\n\ntwo\n\n");
    // A trailing newline counts as a blank run too, so the note ends with a mark paragraph.
    EXPECT_EQ(normalizeForDoc("one\n"), "one\n\n" + Z + "\n\n");
}

TEST(NormalizeForDoc, ListAndTableRunsStayTogether)
{
    // Items marked with '-' and with '*' stay one newline apart; only the line after the run gets
    // the paragraph break.
    EXPECT_EQ(normalizeForDoc("- a\n* b\ntext"), "- a\n* b\n\ntext\n\n");
    EXPECT_EQ(normalizeForDoc("1. a\n2) b"), "1. a\n2) b\n\n");
    EXPECT_EQ(normalizeForDoc("| a | b |\n|---|---|\n| 1 | 2 |\nafter"),
        "| a | b |\n|---|---|\n| 1 | 2 |\n\nafter\n\n");
}

TEST(NormalizeForDoc, FencesKeepTheirLinesAndEndWithAnEmptyLine)
{
    // Inside the fence, the blank line and the two-space indent are kept as written; only the
    // closing fence gets the paragraph break.
    EXPECT_EQ(normalizeForDoc("```js\nx\n\n  y\n```\nz"), "```js\nx\n\n  y\n```\n\nz\n\n");
}

TEST(RestoreFromDoc, MarksBecomeBlankLinesImagesEndTheirLineAndOneBreakAtMost)
{
    // The mark on its own line becomes the blank line between a and b. The mark inside 'bc' is
    // dropped, and the three trailing newlines shrink to one.
    EXPECT_EQ(restoreFromDoc("a\n" + Z + "\nb" + Z + "c\n\n\n"), "a\n\nbc\n");
    // Text after an image moves to a new line, so ' here' keeps its leading space on the next
    // line.
    EXPECT_EQ(restoreFromDoc("see ![x](a.png) here\n![y](b.png)"),
        "see ![x](a.png)\n here\n![y](b.png)");
}

TEST(AttachmentPaths, RelativeTargetsGoAbsoluteAndComeBack)
{
    const QString folder = "/notes/Work";
    // Three kinds of target: a relative one with a %20 escape, a web URL, and an absolute path
    // outside the folder.
    const QString text = "![a b.png](a%20b.png) ![w](https://x.org/p.png) ![o](/elsewhere/o.png)";
    const QString abs = relToAbs(text, folder);
    // Only the relative target is rewritten, and it is percent-decoded as it goes.
    EXPECT_EQ(abs, "![a b.png](/notes/Work/a b.png) ![w](https://x.org/p.png) ![o](/elsewhere/o.png)");
    // The way back encodes the space again, so the round trip gives the text unchanged.
    EXPECT_EQ(absToRel(abs, folder), text);
    EXPECT_EQ(absToRel("![d](/notes/Work/sub/d.svg)", folder), "![d](sub/d.svg)");
    // '/notes/Workshop' starts with the characters of '/notes/Work' but lies outside that folder,
    // so it stays absolute.
    EXPECT_EQ(absToRel("![d](/notes/Workshop/d.svg)", folder), "![d](/notes/Workshop/d.svg)");
}

TEST(WysiwygDocument, FencedBlocksBecomeOneCodeBlockWithTheirLanguage)
{
    // The second argument is the note's folder, as for relToAbs.
    const auto state = stateFromMarkdown("Intro\n```mermaid\ngraph TD\n\nA --> B\n```\nafter", "/n");
    const QTextDocument &doc = state->document();
    const QTextBlock code = doc.begin().next();
    // The whole fence, blank inner line included, collapses to one object character in one block.
    ASSERT_EQ(code.text(), QString(QChar::ObjectReplacementCharacter));
    const QTextCharFormat format = code.begin().fragment().charFormat();
    EXPECT_EQ(format.objectType(), Wysiwyg::kCodeObject);
    EXPECT_EQ(format.stringProperty(Wysiwyg::kCodeLanguage), "mermaid");
    // The stored code drops both fence lines and the final newline but keeps the inner blank line.
    EXPECT_EQ(format.stringProperty(Wysiwyg::kCodeText), "graph TD\n\nA --> B");
    EXPECT_EQ(code.next().text(), "after");
}

TEST(WysiwygDocument, ImagesTasksAndStylesComeThroughQtsReader)
{
    const auto state = stateFromMarkdown(
        "- [x] done **bold** ~~gone~~\n\n![Drawing](pic%201.SVG)\n![p](p.png)", "/n");
    const QTextDocument &doc = state->document();
    const QTextBlock task = blockHolding(doc, "done");
    ASSERT_TRUE(task.isValid());
    EXPECT_EQ(task.blockFormat().marker(), QTextBlockFormat::MarkerType::Checked);
    const QTextBlock svg = blockHolding(doc, QString(QChar::ObjectReplacementCharacter));
    const QTextCharFormat svgFormat = svg.begin().fragment().charFormat();
    EXPECT_EQ(svgFormat.objectType(), Wysiwyg::kSvgObject);
    EXPECT_EQ(svgFormat.stringProperty(Wysiwyg::kImageUrl), "/n/pic 1.SVG");
    const QTextBlock png = svg.next();
    ASSERT_TRUE(png.begin().fragment().charFormat().isImageFormat());
    EXPECT_EQ(png.begin().fragment().charFormat().toImageFormat().name(), "/n/p.png");
}

TEST(WysiwygDocument, UntouchedNotesComeBackIdentical)
{
    const QStringList notes = {
        "",
        "\n",
        "# Title\n\nText with *emphasis*, __strong__ and a [link](http://x.org \"T\").  \nNext line\n",
        "* one\n  + two\n    - three\n\n3. three\n4. four\n",
        "| Left | Mid | Right |\n|:-----|:---:|------:|\n| a    |  b  |     c |\n\ntext",
        "---\ntitle: x\n---\n<!-- hidden -->\nSee [^1].\n\n[^1]: The note.\n",
        "```python\nx = 1\n\n\ny = 2\n```\n\n\n\nend  ",
        "![a b.png](a%20b.png) and more\n- [ ] todo\n- [x] done\n> quote _it_\n",
    };
    for (const QString &note : notes) {
        const auto state = stateFromMarkdown(note, "/n");
        // Compared as std::string so gtest prints both texts; the streamed note names the failing
        // case.
        EXPECT_EQ(markdownFrom(*state, "/n").toStdString(), note.toStdString()) << note.toStdString();
    }
}

TEST(WysiwygDocument, AnEditRewritesOnlyTheEditedLine)
{
    const QString note = "* one\n* two\n\n3. three\n4. four\n\nA _long_ paragraph here.\nLast";
    const auto state = stateFromMarkdown(note, "/n");
    QTextDocument &doc = state->document();

    QTextCursor cursor(blockHolding(doc, "four"));
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.insertText(" more");
    // Only the 'four' line changes; the '3.' start of the list and the '_long_' underscore
    // emphasis are kept as written.
    EXPECT_EQ(markdownFrom(*state, "/n").toStdString(),
        "* one\n* two\n\n3. three\n4. four more\n\nA _long_ paragraph here.\nLast");

    cursor = QTextCursor(blockHolding(doc, "paragraph"));
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.insertText("!");
    EXPECT_EQ(markdownFrom(*state, "/n").toStdString(),
        "* one\n* two\n\n3. three\n4. four more\n\nA _long_ paragraph here.!\nLast");
}

TEST(WysiwygDocument, ChangedCodeBlocksAndNewParagraphsAreWritten)
{
    const auto state = stateFromMarkdown("a\n```mermaid\ngraph TD\n```\nb", "/n");
    QTextDocument &doc = state->document();
    QTextCursor cursor(doc.begin().next());
    // Selects the object character so that setCharFormat replaces the format of that character.
    cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    QTextCharFormat format = cursor.charFormat();
    // Only the code text property changes; the language 'mermaid' stays in the format.
    format.setProperty(Wysiwyg::kCodeText, QStringLiteral("graph LR\n  A --> B"));
    cursor.setCharFormat(format);
    cursor = QTextCursor(doc.lastBlock());
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.insertBlock();
    cursor.insertText("new *star*");
    EXPECT_EQ(markdownFrom(*state, "/n").toStdString(),
        "a\n```mermaid\ngraph LR\n  A --> B\n```\nb\nnew \\*star\\*");
}
TEST(WysiwygDocument, EditedHeadingsQuotesRulesAndTablesKeepTheirKind)
{
    const QString note = "# Title\n---\n> quoted\n| h | r |\n|---|--:|\n| 1 | 2 |\n";
    const auto state = stateFromMarkdown(note, "/n");
    QTextDocument &doc = state->document();
    // Edits a heading, a quote and a table cell in turn.
    for (const QString &word : {QStringLiteral("Title"), QStringLiteral("quoted"), QStringLiteral("1")}) {
        QTextCursor cursor(blockHolding(doc, word));
        cursor.movePosition(QTextCursor::EndOfBlock);
        cursor.insertText("+");
    }
    EXPECT_EQ(markdownFrom(*state, "/n").toStdString(),
        "# Title+\n---\n> quoted+\n| h | r |\n| --- | --: |\n| 1+ | 2 |\n");
}

TEST(WysiwygDocument, HandWrittenNotesComeBackIdentical)
{
    const QDir dir(QStringLiteral(FOLIVRA_ROUNDTRIP_NOTES));
    const QStringList names = dir.entryList({QStringLiteral("*.md")}, QDir::Files);
    // Guards against a wrong or empty folder, where the loop would pass without checking anything.
    ASSERT_GE(names.size(), 10);
    for (const QString &name : names) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString note = QString::fromUtf8(file.readAll());
        const auto state = stateFromMarkdown(note, "/n");
        EXPECT_EQ(markdownFrom(*state, "/n").toStdString(), note.toStdString()) << name.toStdString();
    }
}

// A paragraph typed after a list's last item: in the file it must not read as part of that item.
TEST(WysiwygDocument, AParagraphTypedAfterAListStandsApartFromIt)
{
    // One list note, the text of its last item, and the whole note expected once 'para' follows
    // that item.
    struct Case
    {
        const char *note;
        const char *lastItem;
        const char *expected;
    };
    // Covers a bullet list at the end of a note, a numbered list followed by a paragraph, and a
    // task list.
    const Case cases[] = {
        {"- a\n- b", "b", "- a\n- b\n\npara"},
        {"1. a\n2. b\n\nend", "b", "1. a\n2. b\n\npara\n\nend"},
        {"- [ ] a", "a", "- [ ] a\n\npara"},
    };
    for (const Case &c : cases) {
        const auto state = stateFromMarkdown(c.note, "/n");
        QTextDocument &doc = state->document();
        QTextCursor cursor(blockHolding(doc, c.lastItem));
        cursor.movePosition(QTextCursor::EndOfBlock);
        // insertBlock at the end of an item continues the list, which is why currentList() is
        // dereferenced right after it.
        cursor.insertBlock();
        cursor.currentList()->remove(cursor.block());
        QTextBlockFormat plain = cursor.blockFormat();
        plain.setIndent(0);
        // Clearing the marker keeps a task checkbox from being carried into the new paragraph.
        plain.setMarker(QTextBlockFormat::MarkerType::NoMarker);
        cursor.setBlockFormat(plain);
        cursor.insertText("para");
        // A blank line must part the paragraph from the list; otherwise a reader of the file would
        // take it as a lazy continuation of the last item.
        EXPECT_EQ(markdownFrom(*state, "/n").toStdString(), c.expected) << c.note;
    }
}
