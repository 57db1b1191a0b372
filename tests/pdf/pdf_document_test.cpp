// The note as the PDF lays it out, read back from the text document the writer prints.
#include "pdf/note_pdf.h"
#include "sample_note.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <memory>

using namespace Folivra;
using Core::NotePdfSource;
using Core::NotePdfPage::kDevicePerPoint;
using Core::NotePdfPage::kUnit;

namespace {

// An image found in the laid-out document: its resource name and its size divided by kUnit.
struct Picture
{
    QString name;
    QSizeF size;
};

// The note laid out as for print; the writer's bytes are thrown away.
class Laid
{
public:
    // m_bytes is declared before m_buffer, so the buffer is built on an existing array. The writer
    // is kept as a member so that it lives as long as the buffer it writes to.
    explicit Laid(const NotePdfSource &source)
        : m_buffer(&m_bytes)
    {
        // The buffer is opened before the writer is made on it.
        m_buffer.open(QIODevice::WriteOnly);
        m_writer = std::make_unique<QPdfWriter>(&m_buffer);
        // layoutNotePdf fills doc for print; the embedded-file set and the bands it returns are
        // copied out for the tests.
        const Core::NotePdfLayout layout = Core::layoutNotePdf(doc, *m_writer, source);
        embedded = layout.embedded;
        bands = layout.bands;
    }

    // The first block whose text starts with the given text, in document order.
    QTextBlock block(const QString &start) const
    {
        // startsWith means a search for a list row must include its marker, as in '-  top'.
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
            if (b.text().startsWith(start))
                return b;
        }
        return {};
    }

    // Lists the readable lines in document order. It skips blank blocks and any block holding an
    // object character, such as a drawn diagram or a picture.
    QStringList texts() const
    {
        QStringList out;
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
            if (!b.text().trimmed().isEmpty() && !b.text().contains(QChar::ObjectReplacementCharacter))
                out << b.text();
        }
        return out;
    }

    // Collects every image fragment in document order. A fragment that is not an image gives an
    // invalid QTextImageFormat and is skipped.
    QList<Picture> pictures() const
    {
        QList<Picture> out;
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextImageFormat f = it.fragment().charFormat().toImageFormat();
                if (f.isValid())
                    out.append({f.name(), QSizeF(f.width(), f.height()) / kUnit});
            }
        }
        return out;
    }

    int rules() const
    {
        int n = 0;
        // Each block carrying the trailing horizontal-ruler property adds one, as the bool
        // converts to 0 or 1.
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
            n += b.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth);
        return n;
    }

    QList<QTextTable *> tables() const
    {
        QList<QTextTable *> out;
        // Only direct children of the root frame are looked at, so a table nested inside a quote's
        // cell is not returned.
        for (QTextFrame *f : doc.rootFrame()->childFrames()) {
            // Quotes are tables too, of one cell with only a left bar.
            if (auto *t = qobject_cast<QTextTable *>(f);
                t && t->cellAt(0, 0).format().toTableCellFormat().topBorder() > 0)
                out << t;
        }
        return out;
    }

    // Public so that tests can call findBlock and drawObject on the laid-out document.
    Core::NotePdfDocument doc;
    QSet<QString> embedded;
    QList<Core::PdfBand> bands;

private:
    QByteArray m_bytes;
    QBuffer m_buffer;
    std::unique_ptr<QPdfWriter> m_writer;
};

// A source with only text set; folder, attachments and diagrams keep their defaults.
NotePdfSource note(const QString &text)
{
    NotePdfSource s;
    s.text = text;
    return s;
}

// The format of the fragment holding the given text inside the block.
QTextCharFormat formatOf(const QTextBlock &block, const QString &text)
{
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        if (it.fragment().text().contains(text))
            return it.fragment().charFormat();
    }
    // ADD_FAILURE rather than an assertion lets the helper return. The test then goes on with a
    // default format, whose checks fail as well.
    ADD_FAILURE() << "no fragment holds " << text.toStdString();
    return {};
}

} // namespace

TEST(PdfDocument, HeadingsAreBoldAndShrinkByLevelWithSmallerCodeOnGrey)
{
    const Laid laid(note("# One\n\n## Two `code`\n\n### Three\n\n#### Four\n\n##### Five\n\n"
                         "###### Six\n\nBody text"));
    // Sizes step down by 1.6 per level, from 18.4 for '#' to 10.4 for '######', against 11 for
    // body text.
    const struct
    {
        const char *text;
        qreal size;
    } cases[] = {{"One", 18.4}, {"Two", 16.8}, {"Three", 15.2}, {"Four", 13.6}, {"Five", 12.0},
        {"Six", 10.4}};
    for (const auto &c : cases) {
        const QTextCharFormat f = formatOf(laid.block(c.text), c.text);
        EXPECT_NEAR(f.fontPointSize(), c.size, 1e-9) << c.text;
        EXPECT_EQ(f.fontWeight(), QFont::Bold) << c.text;
        EXPECT_DOUBLE_EQ(laid.block(c.text).blockFormat().topMargin() / kUnit, 10) << c.text;
    }
    const QTextCharFormat code = formatOf(laid.block("Two"), "code");
    // Inline code is one point smaller than its heading: 16.8 becomes 15.8. It is also not bold.
    EXPECT_NEAR(code.fontPointSize(), 15.8, 1e-9);
    EXPECT_EQ(code.fontWeight(), QFont::Normal);
    EXPECT_EQ(code.background().color(), QColor(0xEEEEEE));

    const QTextCharFormat body = formatOf(laid.block("Body"), "Body");
    EXPECT_EQ(body.fontPointSize(), 11);
    EXPECT_EQ(body.fontWeight(), QFont::Normal);
    // The families are joined and lowercased so the check does not depend on the letter case of
    // the family name.
    EXPECT_EQ(body.fontFamilies().toStringList().join(',').toLower(), "dejavu sans");
}

TEST(PdfDocument, ListsNumberFromTheirStartAndIndentFourteenPointsALevel)
{
    // An ordered list that starts at 3, nested bullets, tasks, and a loose item whose second
    // paragraph stays in the same item.
    const Laid laid(note("3. three\n4. four\n5. five\n\n"
                         "- top\n  - middle\n    - deep\n\n"
                         "- [x] done\n- [ ] open\n\n"
                         "1. loose\n\n   still the same item\n"));
    EXPECT_TRUE(laid.block("3. three").isValid());
    EXPECT_TRUE(laid.block("4. four").isValid());
    EXPECT_TRUE(laid.block("5. five").isValid());

    // The marker hangs at the row's indent: where the first line starts.
    const auto rowIndent = [&](const char *text) {
        const QTextBlockFormat f = laid.block(text).blockFormat();
        // The first line starts at leftMargin plus textIndent. Dividing by kDevicePerPoint gives
        // points, so the rows sit at 0, 14 and 28.
        return (f.leftMargin() + f.textIndent()) / kDevicePerPoint;
    };
    EXPECT_NEAR(rowIndent("-  top"), 0, 1e-9);
    EXPECT_NEAR(rowIndent("-  middle"), 14, 1e-9);
    EXPECT_NEAR(rowIndent("-  deep"), 28, 1e-9);
    // With the first line at 28 and leftMargin over 28, textIndent is negative: a hanging indent
    // that the wrapped lines sit under.
    EXPECT_GT(laid.block("-  deep").blockFormat().leftMargin() / kDevicePerPoint, 28)
        << "wrapped lines clear the marker";

    EXPECT_TRUE(laid.block("-  [x] done").isValid());
    EXPECT_TRUE(laid.block("-  [ ] open").isValid());
    // The loose item's second paragraph joins the first as a line separator inside one block.
    EXPECT_TRUE(laid.block(QStringLiteral("1. loose") + QChar::LineSeparator + "still").isValid());
}

TEST(PdfDocument, LinksShowTheirAddressInParenthesesOnlyWhenItDiffers)
{
    const Laid laid(
        note("See [the map](https://maps.example.org) and <https://example.org> here."));
    // The named link gets its address in parentheses; the autolink, whose text is its address,
    // does not repeat it.
    EXPECT_EQ(laid.texts(),
        QStringList {"See the map (https://maps.example.org) and https://example.org here."});
    const QTextBlock b = laid.block("See");
    const QTextCharFormat link = formatOf(b, "the map");
    EXPECT_EQ(link.foreground().color(), QColor(0x1976D2));
    EXPECT_TRUE(link.fontUnderline());
    EXPECT_EQ(link.fontPointSize(), 11);
    // The appended address is smaller than the link, at 9 against 11, and black.
    const QTextCharFormat address = formatOf(b, "(https://maps");
    EXPECT_EQ(address.fontPointSize(), 9);
    EXPECT_EQ(address.foreground().color(), QColor(Qt::black));
}

TEST(PdfDocument, DiagramsWiderThanTheLimitAreScaledDownKeepingTheirShape)
{
    // Each case gives the measured size and the placed size. 600 by 300 is over the
    // 409.8897637795275 limit, so it scales by 409.89/600 to about 409.89 by 204.94. 300 by 120,
    // and a width exactly at the limit, stay as they are.
    const struct
    {
        double w, h;
        QSizeF placed;
    } cases[] = {
        {600, 300, {409.8897637795275, 300 * 409.8897637795275 / 600}},
        {300, 120, {300, 120}},
        {409.8897637795275, 50, {409.8897637795275, 50}},
    };
    for (const auto &c : cases) {
        NotePdfSource s = note("```mermaid\ngraph TD\nA[x]\n```\n");
        // Measured only, as sharing hands flowcharts over: the size is all that is needed.
        s.diagrams.insert("graph TD\nA[x]", Core::FlowRaster {c.w, c.h, {}});
        const Laid laid(s);
        ASSERT_EQ(laid.pictures().size(), 1) << c.w;
        EXPECT_NEAR(laid.pictures()[0].size.width(), c.placed.width(), 1e-9) << c.w;
        EXPECT_NEAR(laid.pictures()[0].size.height(), c.placed.height(), 1e-9) << c.w;
        // The picture's block is centred in every case.
        EXPECT_EQ(laid.block(QString(QChar::ObjectReplacementCharacter)).blockFormat().alignment()
                & Qt::AlignHCenter,
            Qt::AlignHCenter);
    }
}

TEST(PdfDocument, FlowchartsAreDrawnFromTheirSourceAndOtherRastersShowTheirPicture)
{
    // Both rasters are solid blue: what the drawing shows tells which one was used.
    NotePdfSource s = note("```mermaid\ngraph TD\nA[Start] --> B[End]\n```\n\n"
                           "```text\nnot a flowchart\n```\n");
    // Both entries carry the same blue picture, so blue pixels in a drawing show that the raster
    // was used.
    const QByteArray blue = Folivra::Test::picturePng({300, 300}, Qt::blue);
    s.diagrams.insert("graph TD\nA[Start] --> B[End]", Core::FlowRaster {100, 100, blue});
    s.diagrams.insert("not a flowchart", Core::FlowRaster {100, 100, blue});
    const Laid laid(s);
    const QList<Picture> pictures = laid.pictures();
    ASSERT_EQ(pictures.size(), 2);

    // Renders the named object into a white 200 by 200 image through the document's drawObject.
    const auto drawn = [&](const QString &name) {
        QImage image(200, 200, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        laid.doc.drawObject(painter, QRectF(0, 0, 200, 200), name);
        return image;
    };
    // Counts the pixels for which the given test holds.
    const auto count = [](const QImage &image, auto test) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                n += test(image.pixelColor(x, y));
        }
        return n;
    };
    const auto isBlue = [](const QColor &c) { return c == QColor(Qt::blue); };
    const auto isInk = [](const QColor &c) { return c != QColor(Qt::white); };

    const QImage chart = drawn(pictures[0].name);
    EXPECT_EQ(count(chart, isBlue), 0) << "the flowchart is drawn, not its raster";
    EXPECT_GT(count(chart, isInk), 400) << "two boxes and an arrow";
    // Fitted and centred: the chart is taller than wide, so both sides stay white.
    for (int y = 0; y < 200; ++y) {
        EXPECT_EQ(chart.pixelColor(0, y), QColor(Qt::white));
        EXPECT_EQ(chart.pixelColor(199, y), QColor(Qt::white));
    }

    const QImage raster = drawn(pictures[1].name);
    // More than half of the 40000 pixels are blue, so the other fence showed its raster.
    EXPECT_GT(count(raster, isBlue), 200 * 200 / 2) << "a raster of another source is its picture";
}

TEST(PdfDocument, AFenceOfAnyLanguageWhoseTextIsADiagramKeyBecomesThePicture)
{
    // The first fence's text has two leading and two trailing spaces, yet it matches the key
    // 'graph LR\nA --> B'. The fence language plays no part in the match.
    NotePdfSource s = note("```python\n  graph LR\nA --> B  \n```\n\n```python\nprint(1)\n```\n\n"
                           "```mermaid\ngraph TD\nC[not rasterised]\n```\n");
    s.diagrams.insert("graph LR\nA --> B", Core::FlowRaster {100, 50, Folivra::Test::picturePng({300, 150}, Qt::red)});
    // A size without a raster, for text that is no flowchart: nothing to draw it from.
    s.diagrams.insert("print(1)", Core::FlowRaster {100, 50, {}});
    const Laid laid(s);
    // Only the first fence becomes a picture. 'print(1)' has a size but no bytes, and the mermaid
    // fence has no entry at all.
    EXPECT_EQ(laid.pictures().size(), 1);
    // A code box keeps its lines in one block, joined by a line separator.
    EXPECT_EQ(laid.texts(), (QStringList {"print(1)",
                                QStringLiteral("graph TD") + QChar::LineSeparator + "C[not rasterised]"}))
        << "other code and a diagram without a raster stay code boxes";
    const QTextCharFormat code = formatOf(laid.block("print"), "print");
    // Code is set at 9.5 points in the body family.
    EXPECT_EQ(code.fontPointSize(), 9.5);
    EXPECT_EQ(code.fontFamilies().toStringList().join(',').toLower(), "dejavu sans") << "no monospace face";
    // A non-empty bounding rectangle shows that the code block was laid out.
    EXPECT_EQ(laid.block("print").layout()->boundingRect().isEmpty(), false);
}

TEST(PdfDocument, TablesHaveAGreyGridAndABoldHeaderEvenWithoutBody)
{
    // The first table has a header row only; the second has one body row with bold markup in a
    // cell.
    const Laid laid(note("| Name | Size |\n|---|---|\n\n| a | b |\n|---|---|\n| **1** | 2 |\n"));
    const QList<QTextTable *> tables = laid.tables();
    ASSERT_EQ(tables.size(), 2);
    EXPECT_EQ(tables[0]->rows(), 1);
    EXPECT_EQ(tables[0]->columns(), 2);
    const QTextTableCellFormat grid = tables[0]->cellAt(0, 0).format().toTableCellFormat();
    // Borders are 0.5 once divided by kUnit.
    EXPECT_DOUBLE_EQ(grid.leftBorder() / kUnit, 0.5);
    EXPECT_DOUBLE_EQ(grid.topBorder() / kUnit, 0.5);
    EXPECT_EQ(grid.leftBorderBrush().color(), QColor(0xBDBDBD));
    const QTextCharFormat header = formatOf(laid.block("Name"), "Name");
    EXPECT_EQ(header.fontWeight(), QFont::Bold);
    EXPECT_EQ(header.fontPointSize(), 10);

    EXPECT_EQ(tables[1]->rows(), 2);
    // The cell reads '1' with the asterisks gone, and the check below shows it is not bold.
    EXPECT_EQ(tables[1]->cellAt(1, 0).firstCursorPosition().block().text(), "1");
    const QTextCharFormat cell = formatOf(tables[1]->cellAt(1, 0).firstCursorPosition().block(), "1");
    EXPECT_EQ(cell.fontWeight(), QFont::Normal) << "cells are plain text";
}

TEST(PdfDocument, AttachmentsNotShownInTheTextFollowARule)
{
    QTemporaryDir dir;
    const auto write = [&](const char *name, const QByteArray &bytes) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // Two real pictures, one file that is not a picture, and one with a picture's name but not a
    // picture's bytes.
    write("shown pic.png", Folivra::Test::picturePng({200, 100}, Qt::green));
    write("extra.png", Folivra::Test::picturePng({100, 200}, Qt::yellow));
    write("voice.wav", "RIFF");
    write("broken.png", "not a picture");

    // The first image is shown through its %20-escaped name; the second names a file that does not
    // exist.
    NotePdfSource s = note("Text\n\n![shown](shown%20pic.png)\n\n![gone](missing.png)\n");
    s.folder = dir.path();
    s.attachments = {"shown pic.png", "extra.png", "voice.wav", "broken.png"};
    const Laid laid(s);
    // Only files read as pictures are embedded, whether shown in the text or left over.
    EXPECT_EQ(laid.embedded, (QSet<QString> {"shown pic.png", "extra.png"}));
    EXPECT_EQ(laid.rules(), 1);
    // The missing picture shows as its alt text in brackets; leftover files that are not pictures
    // are listed by name.
    EXPECT_EQ(laid.texts(), (QStringList {"Text", "[gone]", "voice.wav", "broken.png"}));
    const QList<Picture> pictures = laid.pictures();
    ASSERT_EQ(pictures.size(), 2) << "the picture in the text is not repeated at the end";
    // 200 by 100 is placed at 480 by 240, and 100 by 200 at 120 by 240.
    EXPECT_EQ(pictures[0].size, QSizeF(480, 240));
    EXPECT_EQ(pictures[1].size, QSizeF(120, 240));
    EXPECT_TRUE(laid.block("voice.wav").textList()) << "listed with a bullet";

    // Everything shown in the text: nothing is left over, and there is no rule.
    s.attachments = {"shown pic.png"};
    const Laid all(s);
    // With every attachment shown in the text, there is no rule and no listing.
    EXPECT_EQ(all.rules(), 0);
    EXPECT_EQ(all.texts(), (QStringList {"Text", "[gone]"}));
}

TEST(PdfDocument, APictureWiderThanThePageIsNarrowedKeepingItsShape)
{
    QTemporaryDir dir;
    QFile f(dir.filePath("wide.png"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Six times as wide as it is tall, so the width limit sets its size.
    f.write(Folivra::Test::picturePng({1200, 200}, Qt::gray));
    f.close();
    NotePdfSource s = note("![w](wide.png)\n\n> ![w](wide.png)\n");
    s.folder = dir.path();
    const Laid laid(s);
    const QList<Picture> pictures = laid.pictures();
    ASSERT_EQ(pictures.size(), 2);
    // The picture takes the whole 595.28 width less 72. Its height is a sixth of that, keeping the
    // 1200 by 200 shape.
    EXPECT_NEAR(pictures[0].size.width(), 595.28 - 72, 1e-9);
    EXPECT_NEAR(pictures[0].size.height(), (595.28 - 72) / 6, 1e-9);
    // Inside the quote, it is narrower again by the quote's inset of 13.
    EXPECT_NEAR(pictures[1].size.width(), 595.28 - 72 - 13, 1e-9) << "inside the quote's inset";
}

TEST(PdfDocument, QuotesAndCodeBoxesAreBandsAroundTheirMovedInBlocks)
{
    // An outer quote holding an inner one, then an unlabelled fence.
    const Laid laid(note("> outer\n>\n> > inner\n\n```\ncode\n```\n"));
    ASSERT_EQ(laid.bands.size(), 3);
    using Kind = Core::PdfBand::Kind;
    // The inner quote closes first.
    EXPECT_EQ(laid.bands[0].kind, Kind::Quote);
    // Bands are listed as they close, so the inner quote, inset 13, comes before the outer one at
    // 0.
    EXPECT_EQ(laid.bands[0].inset, 13);
    EXPECT_EQ(laid.bands[1].kind, Kind::Quote);
    EXPECT_EQ(laid.bands[1].inset, 0);
    EXPECT_EQ(laid.bands[2].kind, Kind::Code);
    // The outer band's range covers both quoted blocks.
    EXPECT_LT(laid.bands[1].first, laid.block("outer").position());
    EXPECT_GT(laid.bands[1].last, laid.block("inner").position());

    // Each quote level moves its blocks 13 further in, and the code box moves its block 8.
    EXPECT_DOUBLE_EQ(laid.block("outer").blockFormat().leftMargin() / kDevicePerPoint, 13);
    EXPECT_DOUBLE_EQ(laid.block("inner").blockFormat().leftMargin() / kDevicePerPoint, 26);
    EXPECT_DOUBLE_EQ(laid.block("code").blockFormat().leftMargin() / kDevicePerPoint, 8);
    // The code band's first position falls in the code block.
    EXPECT_EQ(laid.doc.findBlock(laid.bands[2].first).text(), "code");
}
