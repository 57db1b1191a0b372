/*
 * Exercises buildNoteDocument, which fills a QTextDocument from note markdown and returns embeds
 * and bands. Embeds sit at object replacement characters and stand for pictures, file tiles,
 * diagrams, tables and task boxes. Bands are the padded backgrounds behind quotes and code. Each
 * test's fixture gives it a fresh temporary folder, which attachment targets are resolved against,
 * and a fresh document. Later tests check firstPartEnd, which picks where a long note may be cut
 * so that its beginning, built alone, matches the top of the whole note. The last test checks that
 * two builds running at once both keep the full dialect.
 */
#include "markdown/note_document.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

#include <thread>

using namespace Folivra::Core;
using Kind = PreviewEmbed::Kind;

namespace {

class NoteDocument : public ::testing::Test
{
protected:
    // Refills doc and stores the bands as a side effect, so band checks must follow a call to
    // build.
    QList<PreviewEmbed> build(const QString &text)
    {
        NoteDocumentExtras extras = buildNoteDocument(doc, text, dir.path(), NoteDocumentStyle());
        bands = extras.bands;
        return extras.embeds;
    }
    // The default content is not a valid picture, yet the first test still gets Picture kinds. The
    // kind therefore follows from the name and from the file existing, not from its bytes.
    void touch(const QString &name, const QByteArray &bytes = "x")
    {
        QFile f(QDir(dir.path()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QList<Kind> kinds(const QList<PreviewEmbed> &embeds) const
    {
        QList<Kind> out;
        for (const PreviewEmbed &e : embeds)
            out << e.kind;
        return out;
    }
    // Returns the first block in document order whose text contains the string, or an invalid
    // block when none does. Search strings must therefore be unique in the note.
    QTextBlock blockWith(const QString &text) const
    {
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
            if (b.text().contains(text))
                return b;
        }
        return {};
    }

    QTemporaryDir dir;
    QTextDocument doc;
    QList<PreviewBand> bands;
};

// Embeds come in text order. A missing file is a BrokenTile whatever its extension. HEIC counts as
// a picture. PDF and MP4 are both OpenTile, told apart by isVideo. SVG is its own kind, and an
// https target becomes a NetworkPicture without any file. The spaced name is joined to the folder
// as written.
TEST_F(NoteDocument, AttachmentsBecomePicturesTilesAndDrawings)
{
    touch("my photo.png");
    touch("IMG_7.HEIC");
    touch("report.pdf");
    touch("clip.mp4");
    touch("drawing.svg");
    const auto embeds = build("![my photo.png](my photo.png)\n\n"
                              "![IMG_7.HEIC](IMG_7.HEIC) ![report.pdf](report.pdf)\n\n"
                              "![gone](gone.pdf) ![gone](gone.png) ![clip](clip.mp4)\n\n"
                              "![d](drawing.svg) ![net](https://example.com/p.png)");
    ASSERT_EQ(kinds(embeds),
        (QList<Kind> {Kind::Picture, Kind::Picture, Kind::OpenTile, Kind::BrokenTile,
            Kind::BrokenTile, Kind::OpenTile, Kind::Svg, Kind::NetworkPicture}));
    EXPECT_EQ(embeds[0].ref.path, QDir(dir.path()).filePath("my photo.png"));
    EXPECT_EQ(embeds[3].ref.name, "gone.pdf");
    EXPECT_FALSE(embeds[2].ref.isVideo);
    EXPECT_TRUE(embeds[5].ref.isVideo);
    for (int i = 0; i < embeds.size(); ++i) {
        EXPECT_EQ(doc.characterAt(embeds[i].position), QChar::ObjectReplacementCharacter);
    }
}

// Only the exact lowercase info string makes a diagram. Its source is the fence body without the
// closing newline, and that body leaves the text. The capitalised fence stays in the document as
// ordinary code text.
TEST_F(NoteDocument, OnlyTheLowerCaseMermaidFenceIsADiagram)
{
    const auto embeds = build("```mermaid\ngraph TD\nA --> B\n```\n\n"
                              "```Mermaid\ngraph TD\nC --> D\n```\n");
    ASSERT_EQ(kinds(embeds), QList<Kind> {Kind::Mermaid});
    EXPECT_EQ(embeds[0].source, "graph TD\nA --> B");
    EXPECT_FALSE(doc.toPlainText().contains("A --> B"));
    EXPECT_TRUE(doc.toPlainText().contains("graph TD\nC --> D"));
}

// The delimiter row is not a row, so three rows remain. Inline markup is stripped, link text is
// kept without its URL, and the image drops out of "x". ":---" aligns left and "---:" aligns
// right. An empty cell stays an empty string.
TEST_F(NoteDocument, TableCellsAreFlattenedToPlainText)
{
    const auto embeds = build("| **Name** | Size |\n|:---|---:|\n| *a* `b` [c](d) | **42** |\n"
                              "| ~~x~~ ![i](i.png) | |\n");
    ASSERT_EQ(kinds(embeds), QList<Kind> {Kind::Table});
    const PreviewTable &t = embeds[0].table;
    ASSERT_EQ(t.rows.size(), 3);
    EXPECT_TRUE(t.rows[0].isHeader);
    EXPECT_FALSE(t.rows[1].isHeader);
    EXPECT_EQ(t.rows[0].cells, (QStringList {"Name", "Size"}));
    EXPECT_EQ(t.rows[1].cells, (QStringList {"a b c", "42"}));
    EXPECT_EQ(t.rows[2].cells, (QStringList {"x", ""}));
    EXPECT_EQ(t.columnAlignments, (QList<Qt::Alignment> {Qt::AlignLeft, Qt::AlignRight}));
}

// Checked and unchecked items become TaskBox embeds and leave the list, while the plain item stays
// a list item. The negative text indent hangs the box left of the text. Both the explicit link and
// the bare URL become anchors, and the sentence's final period is not part of the bare URL's href.
TEST_F(NoteDocument, TaskItemsAreBoxesAndLinksAreAnchors)
{
    const auto embeds = build("- [ ] open\n- [x] done\n- plain\n\nSee [site](https://example.com) "
                              "and https://auto.example.org.");
    ASSERT_EQ(kinds(embeds), (QList<Kind> {Kind::TaskBox, Kind::TaskBox}));
    EXPECT_FALSE(embeds[0].checked);
    EXPECT_TRUE(embeds[1].checked);
    // The box stands in front of the item's text, in place of a bullet.
    EXPECT_EQ(blockWith("open").text(), QString(QChar::ObjectReplacementCharacter) + "open");
    EXPECT_EQ(doc.findBlock(embeds[1].position), blockWith("done"));
    EXPECT_FALSE(blockWith("open").textList());
    EXPECT_LT(blockWith("open").blockFormat().textIndent(), 0);
    EXPECT_TRUE(blockWith("plain").textList());

    QStringList hrefs;
    const QTextBlock para = blockWith("See");
    for (auto it = para.begin(); !it.atEnd(); ++it) {
        if (it.fragment().charFormat().isAnchor())
            hrefs << it.fragment().charFormat().anchorHref();
    }
    EXPECT_EQ(hrefs, (QStringList {"https://example.com", "https://auto.example.org"}));
}

// Each styled word is its own fragment, so keying the formats by fragment text is enough. "two" is
// item number 1 because numbering counts from zero. "3) three" ends up with the literal text "3.
// three", and raw HTML is shown as text.
TEST_F(NoteDocument, InlineFormattingAndStructureSurvive)
{
    build("# Title\n\nSome **bold**, *italic*, ~~gone~~ and `code`.\n\n> quoted\n\n"
          "1. one\n2. two\n\n3) three\n\n---\n\n<b>raw</b>\n");
    EXPECT_EQ(blockWith("Title").blockFormat().headingLevel(), 1);
    const QTextBlock para = blockWith("Some");
    QMap<QString, QTextCharFormat> formats;
    for (auto it = para.begin(); !it.atEnd(); ++it)
        formats[it.fragment().text()] = it.fragment().charFormat();
    EXPECT_EQ(formats["bold"].fontWeight(), QFont::Bold);
    EXPECT_TRUE(formats["italic"].fontItalic());
    EXPECT_TRUE(formats["gone"].fontStrikeOut());
    EXPECT_TRUE(formats["code"].fontFixedPitch());
    EXPECT_EQ(blockWith("two").textList()->itemNumber(blockWith("two")), 1);
    EXPECT_EQ(blockWith("three").text(), "3. three");
    EXPECT_EQ(blockWith("raw").text(), "<b>raw</b>");
}

// Four bands: the outer quote, the code inside it, the quote inside the list item, and the
// top-level code. The empty ">" at the end yields none. Each band pads 8, so the nested code's
// margin is 8 + 8 = 16 and the quote's bottom wraps the code's 8 with its own 8. The quote in the
// list item starts at the item's text, 24 in.
TEST_F(NoteDocument, QuotesAndCodeBlocksLieOnPaddedBands)
{
    build("Intro\n\n> first\n>\n> ```\n> code\n> ```\n\n- item\n\n  > inner\n\n"
          "```\nplain\n```\n\n>\n");
    using Band = PreviewBand::Kind;
    ASSERT_EQ(bands.size(), 4);
    // The quote holds its paragraph and the code block that ends it.
    EXPECT_EQ(bands[0].kind, Band::Quote);
    EXPECT_EQ(bands[0].firstBlock, blockWith("first").position());
    EXPECT_EQ(bands[0].lastBlock, blockWith("code").position());
    EXPECT_EQ(bands[1].kind, Band::Code);
    EXPECT_EQ(bands[1].firstBlock, blockWith("code").position());
    EXPECT_EQ(bands[1].left, 8);
    EXPECT_EQ(bands[1].right, 8);
    EXPECT_EQ(bands[0].bottom, 16); // around the inner band's own 8
    EXPECT_EQ(bands[1].bottom, 8);
    EXPECT_EQ(blockWith("code").blockFormat().leftMargin(), 16);
    EXPECT_EQ(blockWith("first").blockFormat().leftMargin(), 8);
    // A quote in a list item starts at the item's text.
    EXPECT_EQ(bands[2].left, 24);
    EXPECT_EQ(bands[2].firstBlock, blockWith("inner").position());
    EXPECT_EQ(bands[3].kind, Band::Code);
    EXPECT_EQ(bands[3].left, 0);
    EXPECT_EQ(blockWith("plain").blockFormat().topMargin(), 16);
}

} // namespace

namespace {

// Everything the preview shows of a block: its text, its block format and its runs' formats.
QString describe(const QTextBlock &block)
{
    // Packs text, margins, indent, list style and each run's length, weight, size and colour into
    // one string, so two blocks compare equal only when they look alike. The 0 used for "no list"
    // cannot clash, because Qt's list styles are all negative.
    QString out = block.text() + QLatin1Char('|');
    const QTextBlockFormat bf = block.blockFormat();
    out += QStringLiteral("%1,%2,%3,%4|")
               .arg(bf.topMargin())
               .arg(bf.bottomMargin())
               .arg(bf.indent())
               .arg(block.textList() ? int(block.textList()->format().style()) : 0);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextCharFormat cf = it.fragment().charFormat();
        out += QStringLiteral("%1:%2:%3:%4;")
                   .arg(it.fragment().length())
                   .arg(cf.fontWeight())
                   .arg(cf.fontPointSize())
                   .arg(cf.foreground().color().name());
    }
    return out;
}

} // namespace

// A long note is cut only where its beginning, built alone, is the top of the whole note.
TEST_F(NoteDocument, ALongNoteIsCutOnlyWhereItsBeginningStandsAlone)
{
    // Mixes every kind of block, including cases where a blank line must not count as a cut. Such
    // lines sit inside fenced code, an HTML comment, a list item's continuation, a "~~~~" fence
    // whose "~~~" line does not close it, and indented code.
    const QString text = QStringLiteral(
        "# Title\n\nA paragraph\nover two lines.\n\n"
        "```\ncode at the margin\n\nstill code\n```\n\n"
        "- one\n\n- two\n\n  more of two\n\n"
        "<!-- a comment\n\nstill the comment -->\n\n"
        "> quoted\n\n"
        "| a | b |\n|---|---|\n| 1 | 2 |\n\n"
        "~~~~ info\n~~~\n\nnot closed yet\n~~~~\n\n"
        "    indented code\n\n    more of it\n\n"
        "1. first\n\n2. second\n\n"
        "Last paragraph with **bold**.\n");
    // Every line that opens a block after a blank line, outside the code and the comment,
    // except list items and indented lines.
    QList<qsizetype> expected;
    // Each cut is expected at the start of the opening line, which for fenced code is the fence
    // itself.
    for (const char *cut : {"A paragraph", "```\ncode at", "<!-- a comment", "> quoted",
             "| a | b |", "~~~~ info", "Last paragraph"})
        expected << text.indexOf(QLatin1StringView(cut));
    QList<qsizetype> found;
    // firstPartEnd returns the first cut at or after from, or -1 when there is none. Starting at 1
    // skips the empty beginning at 0, and each search resumes one past the last cut.
    for (qsizetype from = 1; from <= text.size();) {
        const qsizetype cut = firstPartEnd(text, from);
        if (cut < 0)
            break;
        found << cut;
        from = cut + 1;
    }
    EXPECT_EQ(found, expected);

    // Each part, built alone, shows as the top of the whole note.
    QTextDocument whole;
    buildNoteDocument(whole, text, dir.path(), NoteDocumentStyle());
    for (const qsizetype cut : found) {
        QTextDocument part;
        buildNoteDocument(part, text.left(cut), dir.path(), NoteDocumentStyle());
        QTextBlock a = part.begin();
        QTextBlock b = whole.begin();
        // The part's last block is left out, because the loop stops once a.next() is invalid.
        for (; a.isValid() && a.next().isValid(); a = a.next(), b = b.next())
            EXPECT_EQ(describe(a), describe(b)) << "cut before " << text.mid(cut, 12).toStdString();
    }

    // No cut: none far enough, or a link definition after it.
    EXPECT_EQ(firstPartEnd(text, text.size()), -1);
    // A link definition anywhere after the cut could change how the text before it is built, so no
    // cut is offered.
    EXPECT_EQ(firstPartEnd(text + "\n[ref]: https://example.com\n", 1), -1);
    // The fence opens after a blank line, so its start is a cut (index 3) even though the fence
    // never closes.
    EXPECT_EQ(firstPartEnd(QStringLiteral("a\n\n```\n\nb\n"), 1), 3);
    // Without a blank line before the fence, index 2 is no cut. The blank line that follows lies
    // inside the code, so "b" is no cut either.
    EXPECT_EQ(firstPartEnd(QStringLiteral("a\n```\n\nb\n"), 1), -1);
}

// The preview builds a long note on another thread while the window builds others; every build
// sees the whole dialect (the parser keeps a table for the whole process that each parse edits).
TEST_F(NoteDocument, BuildsOnTwoThreadsAtOnceEachSeeTheWholeDialect)
{
    QString text;
    // 3000 lines with two struck runs each, so every build must count 6000.
    for (int i = 0; i < 3000; ++i)
        text += QStringLiteral("Line %1 with ~~struck~~ words and ~~more~~.\n\n").arg(i);
    const auto struckRuns = [&] {
        QTextDocument doc;
        buildNoteDocument(doc, text, dir.path(), NoteDocumentStyle());
        int runs = 0;
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
            for (auto it = b.begin(); !it.atEnd(); ++it)
                runs += it.fragment().charFormat().fontStrikeOut() ? 1 : 0;
        }
        return runs;
    };
    // Three rounds make the overlap of the two builds more likely to show.
    for (int round = 0; round < 3; ++round) {
        int aside = 0;
        // aside is written only by the other thread and read only after join.
        std::thread other([&] { aside = struckRuns(); });
        const int here = struckRuns();
        other.join();
        EXPECT_EQ(here, 6000);
        EXPECT_EQ(aside, 6000);
    }
}
