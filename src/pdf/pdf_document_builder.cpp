#include "pdf/pdf_document_builder.h"

#include "pdf/pdf_builder.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImageReader>
#include <QPaintDevice>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

namespace Folivra::Core {
namespace PdfBuild {

NotePdfLayout PdfBuilder::run()
{
    QTextOption option = m_doc.defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_doc.setDefaultTextOption(option);

    NodePtr root = parse(m_source.text);
    blocks(root.get());
    remainingAttachments();
    if (m_fresh) // the empty block Qt keeps after a final box takes next to no room
        emptyBlock(kEmptyHeight);
    return {m_embedded, m_bands};
}

void PdfBuilder::startBlock(QTextBlockFormat blockFormat)
{
    // Quotes move everything inside them in; the layout takes this margin in device pixels.
    if (m_inset > 0)
        blockFormat.setLeftMargin(blockFormat.leftMargin() + m_inset * m_devicePerPoint);
    const QTextCharFormat base = format(false, false, kParagraphSize);
    if (m_fresh) {
        // Merged, not set: the first block of a cell shares its character format with the cell.
        m_cursor.setBlockFormat(blockFormat);
        m_cursor.mergeBlockCharFormat(base);
        m_fresh = false;
    } else {
        m_cursor.insertBlock(blockFormat, base);
    }
}

// Neighbours in the same format go in as one piece: fewer fragments for the layout to walk.
void PdfBuilder::insertSpans(const Spans &spans)
{
    for (qsizetype i = 0; i < spans.size();) {
        qsizetype j = i + 1;
        while (j < spans.size() && spans[j].format == spans[i].format)
            ++j;
        if (j == i + 1) {
            m_cursor.insertText(spans[i].text, spans[i].format);
        } else {
            QString text;
            for (qsizetype k = i; k < j; ++k)
                text += spans[k].text;
            m_cursor.insertText(text, spans[i].format);
        }
        i = j;
    }
}

// Qt puts a block before and after every frame and table; the one before is squeezed to nothing
// when it holds no text so boxes keep only their own spacing.
void PdfBuilder::beforeBox()
{
    if (m_fresh)
        emptyBlock(kEmptyHeight);
}

QTextCharFormat PdfBuilder::startTinyBlock(const QTextBlockFormat &format)
{
    startBlock(format);
    QTextCharFormat tiny;
    tiny.setFontPointSize(1);
    m_cursor.mergeBlockCharFormat(tiny);
    return tiny;
}

// The font is 1 point: Qt sets a line lower than its font's own height by moving it up into
// what comes before, so a line in a text-sized font would overlap its neighbour.
void PdfBuilder::emptyBlock(qreal height, qreal top, qreal bottom)
{
    QTextBlockFormat f;
    f.setLineHeight(u(height), QTextBlockFormat::FixedHeight);
    f.setTopMargin(u(top));
    f.setBottomMargin(u(bottom));
    const QTextCharFormat tiny = startTinyBlock(f);
    // A space, since Qt lays out an empty block right before a table or frame as if it took no
    // room at all.
    m_cursor.insertText(QStringLiteral(" "), tiny);
}

void PdfBuilder::afterBox(int lastPosition)
{
    m_cursor.setPosition(lastPosition);
    m_cursor.movePosition(QTextCursor::NextBlock);
    m_fresh = true;
}

void PdfBuilder::blocks(cmark_node *parent)
{
    for (cmark_node *n = cmark_node_first_child(parent); n; n = cmark_node_next(n))
        block(n);
}

void PdfBuilder::block(cmark_node *node)
{
    switch (cmark_node_get_type(node)) {
    case CMARK_NODE_HEADING:
        heading(node);
        return;
    case CMARK_NODE_PARAGRAPH:
        paragraph(node);
        return;
    case CMARK_NODE_LIST:
        list(node, 0);
        return;
    case CMARK_NODE_BLOCK_QUOTE:
        quote(node);
        return;
    case CMARK_NODE_CODE_BLOCK:
        codeBlock(node);
        return;
    case CMARK_NODE_THEMATIC_BREAK:
        rule(12);
        return;
    case CMARK_NODE_HTML_BLOCK: {
        // Markup is shown as the text it is: nothing in a note is interpreted as HTML.
        const QString text = literal(node).trimmed();
        if (text.isEmpty())
            return;
        QTextBlockFormat f;
        f.setBottomMargin(u(4));
        startBlock(f);
        m_cursor.insertText(text, format(false, false, kParagraphSize));
        return;
    }
    default:
        break;
    }
    if (isType(node, "table")) {
        table(node);
        return;
    }
    paragraph(node);
}

void PdfBuilder::heading(cmark_node *node)
{
    const int level = cmark_node_get_heading_level(node);
    Spans spans;
    inlines(node, Flags {.bold = true, .size = 20 - 1.6 * level}, spans);
    QTextBlockFormat f;
    f.setHeadingLevel(level);
    f.setTopMargin(u(10));
    f.setBottomMargin(u(4));
    startBlock(f);
    insertSpans(spans);
}

void PdfBuilder::paragraph(cmark_node *node)
{
    Spans run;
    const auto flush = [&] {
        if (!PdfInlines::blank(run)) {
            QTextBlockFormat f;
            f.setBottomMargin(u(4));
            startBlock(f);
            insertSpans(run);
        }
        run.clear();
    };
    for (cmark_node *child = cmark_node_first_child(node); child; child = cmark_node_next(child)) {
        if (cmark_node_get_type(child) == CMARK_NODE_IMAGE) {
            if (const auto pic = picture(QString::fromUtf8(cmark_node_get_url(child)))) {
                flush();
                pictureBlock(*pic);
                continue;
            }
        }
        inlineNode(child, Flags {}, run);
    }
    flush();
}

// Loose and tight items read alike: paragraphs give their inline content, separated by line
// breaks; nested lists come after the row.
void PdfBuilder::itemContent(cmark_node *item, Spans &out)
{
    bool first = true;
    for (cmark_node *c = cmark_node_first_child(item); c; c = cmark_node_next(c)) {
        if (cmark_node_get_type(c) == CMARK_NODE_LIST)
            continue;
        if (!first)
            out.append({QString(QChar::LineSeparator), format(false, false, kParagraphSize)});
        first = false;
        if (cmark_node_get_type(c) == CMARK_NODE_PARAGRAPH)
            inlines(c, Flags {}, out);
        else
            inlineNode(c, Flags {}, out);
    }
}

void PdfBuilder::list(cmark_node *node, int depth)
{
    const bool ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
    int counter = ordered ? cmark_node_get_list_start(node) : 1;
    const QTextCharFormat markerFormat = format(false, false, kParagraphSize);
    for (cmark_node *item = cmark_node_first_child(node); item; item = cmark_node_next(item)) {
        if (cmark_node_get_type(item) != CMARK_NODE_ITEM)
            continue;
        const QString marker = ordered ? QString::number(counter) + QStringLiteral(". ")
                                       : QStringLiteral("-  ");
        // The marker goes in with the content: in one piece with the text after it when that
        // has its format, as a task's box and plain words have.
        Spans content {{marker, markerFormat}};
        if (isType(item, "tasklist")) {
            const bool checked = cmark_gfm_extensions_get_tasklist_item_checked(item);
            content.append({checked ? QStringLiteral("[x] ") : QStringLiteral("[ ] "), markerFormat});
        }
        itemContent(item, content);

        // The marker hangs in front of the content, which wraps in the rest of the width.
        const qreal markerWidth = this->markerWidth(marker, markerFormat); // device pixels
        QTextBlockFormat f;
        f.setLeftMargin(depth * kListIndent * m_devicePerPoint + markerWidth);
        f.setTextIndent(-markerWidth);
        f.setBottomMargin(u(2));
        startBlock(f);
        insertSpans(content);

        for (cmark_node *c = cmark_node_first_child(item); c; c = cmark_node_next(c)) {
            if (cmark_node_get_type(c) == CMARK_NODE_LIST)
                list(c, depth + 1);
        }
        ++counter;
    }
}

// Measured once per marker: a note's hundreds of items share a handful of them.
qreal PdfBuilder::markerWidth(const QString &marker, const QTextCharFormat &format)
{
    const auto known = m_markerWidths.constFind(marker);
    if (known != m_markerWidths.constEnd())
        return *known;
    const QFontMetricsF metrics(format.font(), m_doc.documentLayout()->paintDevice());
    const qreal width = metrics.horizontalAdvance(marker);
    m_markerWidths.insert(marker, width);
    return width;
}

// A quote is its blocks moved in past the bar, between two empty marker blocks that the bar
// runs between: the painter draws the bar (PdfBand), so the layout has no box to fit.
void PdfBuilder::quote(cmark_node *node)
{
    emptyBlock(kEmptyHeight, 4);
    const int first = m_cursor.block().position();
    const qreal inset = m_inset;
    m_inset += kQuoteBar + kQuoteInset;
    blocks(node);
    m_inset = inset;
    emptyBlock(kEmptyHeight, 2, 4);
    m_bands.append({PdfBand::Kind::Quote, first, m_cursor.block().position(), inset});
}

void PdfBuilder::codeBlock(cmark_node *node)
{
    QString code = literal(node);
    while (!code.isEmpty() && code.back().isSpace())
        code.chop(1);
    const QString key = code.trimmed();

    const auto diagram = m_source.diagrams.constFind(key);
    if (diagram != m_source.diagrams.constEnd() && diagram->w > 0 && diagram->h > 0) {
        const qreal scale = diagram->w <= kDiagramMaxWidth ? 1 : kDiagramMaxWidth / diagram->w;
        QSizeF size(diagram->w * scale, diagram->h * scale);
        // A diagram taller than a page would be cut at the page's foot; it is shrunk to fit.
        if (size.height() > kBodyHeight - 12 || size.width() > availableWidth())
            size = size.scaled(QSizeF(availableWidth(), kBodyHeight - 12), Qt::KeepAspectRatio);
        // A flowchart is drawn from its source, as lines and text, whatever raster came with it.
        if (std::shared_ptr<const FlowLayout> chart = flowchart(key)) {
            const QString name = objectName();
            m_doc.addDiagram(name, std::move(chart));
            objectBlock(name, size, 6);
            return;
        }
        // A raster of some other source: its picture, when there is one.
        QBuffer header;
        header.setData(diagram->png);
        header.open(QIODevice::ReadOnly);
        if (!QImageReader(&header, "png").size().isEmpty()) {
            const QByteArray png = diagram->png;
            pictureBlock([png] { return QImage::fromData(png, "PNG"); }, size, 6);
            return;
        }
    }

    // One block whose grey box the painter draws (PdfBand), 8 points around its text.
    QTextBlockFormat f;
    f.setLeftMargin(kCodePadding * m_devicePerPoint);
    f.setRightMargin(kCodePadding * m_devicePerPoint);
    f.setTopMargin(u(4 + kCodePadding));
    startBlock(f);
    QString text = code;
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    m_cursor.insertText(text, format(false, false, kCodeSize));
    const int at = m_cursor.block().position();
    m_bands.append({PdfBand::Kind::Code, at, at, m_inset});
    // The padding and space below are an empty block's height: a bottom margin would be lost
    // before a table, which Qt places as if the margin were not there.
    emptyBlock(kCodePadding + 4);
}

// A grey line across the body, centred in a band of the given height.
void PdfBuilder::rule(qreal height)
{
    QTextBlockFormat f;
    f.setLineHeight(u(height), QTextBlockFormat::FixedHeight);
    f.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth,
        QTextLength(QTextLength::PercentageLength, 100));
    startBlock(f);
}

} // namespace PdfBuild

NotePdfLayout fillNotePdfDocument(
    NotePdfDocument &doc, const NotePdfSource &source, const QString &family)
{
    // One edit block: the layout runs once at the end instead of after every insertion, which
    // made a long note quadratic. Nothing is ever undone here.
    doc.setUndoRedoEnabled(false);
    QTextCursor batch(&doc);
    batch.beginEditBlock();
    NotePdfLayout layout = PdfBuild::PdfBuilder(doc, source, family).run();
    // The lines keep their shaped glyphs from the layout to the drawing; Qt would otherwise drop
    // them after breaking the lines and shape every line again to draw it.
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        block.layout()->setCacheEnabled(true);
    batch.endEditBlock();
    return layout;
}

} // namespace Folivra::Core
