#include "pdf/pdf_document_builder.h"

#include "markdown/attachment_picture.h"
#include "markdown/note_markdown_exts.h"
#include "pdf/pdf_inlines.h"
#include "pdf/pdf_markdown.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QImageReader>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <optional>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>

namespace Folivra::Core {
namespace {

using namespace NotePdfPage;

const QColor kGrey(0xBD, 0xBD, 0xBD);

constexpr qreal kParagraphSize = 11;
constexpr qreal kCodeSize = 9.5;
constexpr qreal kTableSize = 10;
constexpr qreal kAttachmentSize = 10;
constexpr qreal kListIndent = 14;
constexpr qreal kPictureHeight = 240;
constexpr qreal kQuoteBar = 3;
constexpr qreal kQuoteInset = 10;
constexpr qreal kCodePadding = 8;
constexpr qreal kEmptyHeight = 1.2; // a 1-point font's own line height
constexpr qreal kMillimetre = 72 / 25.4;
// Pictures are decoded at three image pixels per point of their placed height: sharp in print
// without carrying a camera's full resolution into the file.
constexpr int kPictureDecodeHeight = int(3 * kPictureHeight);

// A length in points as the layout measures it.
constexpr qreal u(qreal points)
{
    return points * kUnit;
}

const QStringList kPictureExtensions = {QStringLiteral(".png"), QStringLiteral(".jpg"),
    QStringLiteral(".jpeg"), QStringLiteral(".gif"), QStringLiteral(".webp"),
    QStringLiteral(".bmp"), QStringLiteral(".heic"), QStringLiteral(".svg")};

using namespace PdfMarkdown;
using Flags = PdfInlines::Flags;
using Span = PdfInlines::Span;
using Spans = PdfInlines::Spans;

class PdfBuilder
{
public:
    PdfBuilder(NotePdfDocument &doc, const NotePdfSource &source, QString family)
        : m_doc(doc)
        , m_source(source)
        , m_inlines(std::move(family))
        , m_cursor(&doc)
    {
        if (const QPaintDevice *device = doc.documentLayout()->paintDevice())
            m_devicePerPoint = device->logicalDpiX() / 72.0;
    }

    NotePdfLayout run();

private:
    void blocks(cmark_node *parent);
    void block(cmark_node *node);
    void heading(cmark_node *node);
    void paragraph(cmark_node *node);
    void list(cmark_node *node, int depth);
    void quote(cmark_node *node);
    void codeBlock(cmark_node *node);
    void table(cmark_node *node);
    void rule(qreal height);
    void remainingAttachments();

    void itemContent(cmark_node *item, Spans &out);

    // A picture file the note refers to, with its pixel size; nothing when it cannot be
    // embedded.
    struct Picture
    {
        QString path;
        QString fileName;
        QSize pixels;
    };
    std::optional<Picture> picture(const QString &src) const;
    // A centred block holding a picture of the given size in points, decoded when drawn.
    void pictureBlock(std::function<QImage()> decode, QSizeF size, qreal spacing);
    void pictureBlock(const Picture &picture);
    // A centred block holding the document's image character name, size points large.
    void objectBlock(const QString &name, QSizeF size, qreal spacing);
    QString objectName();
    // The flowchart of a diagram's source laid out, once per source; null when the source is
    // not one.
    std::shared_ptr<const FlowLayout> flowchart(const QString &source);

    QTextCharFormat format(bool bold, bool italic, qreal size) const
    {
        return m_inlines.format(bold, italic, size);
    }
    void inlines(cmark_node *parent, Flags flags, Spans &out) const
    {
        m_inlines.inlines(parent, flags, out);
    }
    void inlineNode(cmark_node *node, Flags flags, Spans &out) const
    {
        m_inlines.node(node, flags, out);
    }
    void startBlock(QTextBlockFormat format);
    void insertSpans(const Spans &spans);
    void beforeBox();
    // An empty block height points high, with top and bottom margins in points.
    void emptyBlock(qreal height, qreal top = 0, qreal bottom = 0);
    void afterBox(int lastPosition);
    qreal availableWidth() const { return kBodyWidth - m_inset; }

    NotePdfDocument &m_doc;
    const NotePdfSource &m_source;
    const PdfInlines m_inlines;
    QTextCursor m_cursor;
    // The cursor stands in an empty block nothing has been written to yet: the first block of
    // the document, or the one Qt leaves after a table.
    bool m_fresh = true;
    qreal m_inset = 0; // points taken from the width by the quotes around the current block
    int m_objects = 0;
    QHash<QString, std::shared_ptr<const FlowLayout>> m_flowcharts;
    qreal m_devicePerPoint = 1; // for the lengths the layout takes in device pixels
    QSet<QString> m_embedded;
    QList<PdfBand> m_bands;
};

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

// The font is 1 point: Qt sets a line lower than its font's own height by moving it up into
// what comes before, so a line in a text-sized font would overlap its neighbour.
void PdfBuilder::emptyBlock(qreal height, qreal top, qreal bottom)
{
    QTextBlockFormat f;
    f.setLineHeight(u(height), QTextBlockFormat::FixedHeight);
    f.setTopMargin(u(top));
    f.setBottomMargin(u(bottom));
    startBlock(f);
    QTextCharFormat tiny;
    tiny.setFontPointSize(1);
    m_cursor.mergeBlockCharFormat(tiny);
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
    const QFont markerFont = markerFormat.font();
    const QFontMetricsF metrics(markerFont, m_doc.documentLayout()->paintDevice());
    for (cmark_node *item = cmark_node_first_child(node); item; item = cmark_node_next(item)) {
        if (cmark_node_get_type(item) != CMARK_NODE_ITEM)
            continue;
        const QString marker = ordered ? QString::number(counter) + QStringLiteral(". ")
                                       : QStringLiteral("-  ");
        Spans content;
        if (isType(item, "tasklist")) {
            const bool checked = cmark_gfm_extensions_get_tasklist_item_checked(item);
            content.append({checked ? QStringLiteral("[x] ") : QStringLiteral("[ ] "), markerFormat});
        }
        itemContent(item, content);

        // The marker hangs in front of the content, which wraps in the rest of the width.
        const qreal markerWidth = metrics.horizontalAdvance(marker); // device pixels
        QTextBlockFormat f;
        f.setLeftMargin(depth * kListIndent * m_devicePerPoint + markerWidth);
        f.setTextIndent(-markerWidth);
        f.setBottomMargin(u(2));
        startBlock(f);
        m_cursor.insertText(marker, markerFormat);
        insertSpans(content);

        for (cmark_node *c = cmark_node_first_child(item); c; c = cmark_node_next(c)) {
            if (cmark_node_get_type(c) == CMARK_NODE_LIST)
                list(c, depth + 1);
        }
        ++counter;
    }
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
        // The flowchart the raster was drawn from is drawn again, as lines and text.
        if (std::shared_ptr<const FlowLayout> chart = flowchart(key)) {
            const QString name = objectName();
            m_doc.addDiagram(name, std::move(chart));
            objectBlock(name, size, 6);
            return;
        }
        // A raster of some other source: its picture, when it is one.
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

void PdfBuilder::table(cmark_node *node)
{
    QList<QStringList> rows;
    std::unique_ptr<cmark_iter, IterDeleter> it(cmark_iter_new(node));
    for (cmark_event_type ev; (ev = cmark_iter_next(it.get())) != CMARK_EVENT_DONE;) {
        cmark_node *n = cmark_iter_get_node(it.get());
        // The header row is a row of its own type.
        if (ev != CMARK_EVENT_ENTER || !(isType(n, "table_row") || isType(n, "table_header")))
            continue;
        QStringList cells;
        for (cmark_node *c = cmark_node_first_child(n); c; c = cmark_node_next(c))
            cells << textContent(c).trimmed();
        rows << cells;
        cmark_iter_reset(it.get(), n, CMARK_EVENT_EXIT);
    }
    if (rows.isEmpty())
        return;
    int columns = 0;
    for (const QStringList &r : rows)
        columns = qMax(columns, int(r.size()));
    if (columns == 0)
        return;

    beforeBox();
    QTextTableFormat tf;
    // Not collapsed: each cell draws the borders its format gives it, which the grid below sets
    // so that no line is drawn twice. Collapsing would look the same but makes Qt weigh every
    // border against its neighbour's, on every page, for a tenth of the drawing time.
    tf.setBorderCollapse(false);
    tf.setBorder(0); // the cells draw the grid
    tf.setBorderBrush(kGrey);
    tf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    tf.setCellSpacing(0);
    tf.setCellPadding(u(4));
    tf.setMargin(0);
    tf.setTopMargin(u(6));
    tf.setBottomMargin(u(6));
    tf.setLeftMargin(u(m_inset));
    tf.setHeaderRowCount(1); // repeated at the top of every page the table runs onto
    QTextTable *grid = m_cursor.insertTable(int(rows.size()), columns, tf);

    // Each line of the grid is drawn once: by the cell on its right or below it, and by the
    // last column and row for the outer edges. Both neighbours drawing it doubles the line.
    const auto cellFormat = [&](int r, int c) {
        QTextTableCellFormat cf;
        cf.setBorderBrush(kGrey);
        cf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        cf.setLeftBorder(u(0.5));
        cf.setTopBorder(u(0.5));
        cf.setRightBorder(c == columns - 1 ? u(0.5) : 0);
        cf.setBottomBorder(r == rows.size() - 1 ? u(0.5) : 0);
        return cf;
    };
    const QTextCharFormat header = format(true, false, kTableSize);
    const QTextCharFormat body = format(false, false, kTableSize);
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < columns; ++c) {
            QTextTableCell cell = grid->cellAt(r, c);
            cell.setFormat(cellFormat(r, c));
            QTextCursor at = cell.firstCursorPosition();
            at.mergeBlockCharFormat(r == 0 ? header : body);
            if (c < rows[r].size())
                at.insertText(rows[r][c], r == 0 ? header : body);
        }
    }
    afterBox(grid->lastPosition());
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

void PdfBuilder::remainingAttachments()
{
    QStringList remaining;
    for (const QString &name : m_source.attachments) {
        if (!m_embedded.contains(name))
            remaining << name;
    }
    if (remaining.isEmpty())
        return;

    QTextBlockFormat space;
    space.setLineHeight(u(14), QTextBlockFormat::FixedHeight);
    startBlock(space);
    rule(12);

    QTextListFormat bullets;
    bullets.setStyle(QTextListFormat::ListDisc);
    bullets.setIndent(1);
    QTextList *list = nullptr;
    for (const QString &name : remaining) {
        // Attachments lie in the note's own folder, under their bare file names.
        if (const auto pic = picture(NoteMarkdownExts::encodeTarget(QFileInfo(name).fileName()))) {
            list = nullptr;
            pictureBlock(*pic);
            continue;
        }
        QTextBlockFormat line;
        line.setBottomMargin(u(2 * kMillimetre));
        startBlock(line);
        if (list)
            list->add(m_cursor.block());
        else
            list = m_cursor.createList(bullets);
        m_cursor.insertText(name, format(false, false, kAttachmentSize));
    }
}

std::optional<PdfBuilder::Picture> PdfBuilder::picture(const QString &src) const
{
    const NoteMarkdownExts::AttachmentRef ref
        = NoteMarkdownExts::resolveAttachment(src, m_source.folder);
    if (ref.kind == NoteMarkdownExts::AttachmentRef::Kind::Network || ref.path.isEmpty())
        return std::nullopt;
    const QFileInfo info(ref.path);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || !kPictureExtensions.contains(name.mid(dot).toLower()) || !info.isFile())
        return std::nullopt;
    // Decoded once to know it is a picture at all; the document decodes it again to draw it.
    const QImage image = AttachmentPicture::decode(ref.path, kPictureDecodeHeight);
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return std::nullopt;
    return Picture {ref.path, name, image.size()};
}

void PdfBuilder::pictureBlock(const Picture &picture)
{
    m_embedded.insert(picture.fileName);
    const QSize pixels = picture.pixels;
    QSizeF size(kPictureHeight * pixels.width() / pixels.height(), kPictureHeight);
    if (size.width() > availableWidth())
        size = size.scaled(QSizeF(availableWidth(), kPictureHeight), Qt::KeepAspectRatio);
    const QString path = picture.path;
    pictureBlock([path] { return AttachmentPicture::decode(path, kPictureDecodeHeight); }, size, 6);
}

void PdfBuilder::pictureBlock(std::function<QImage()> decode, QSizeF size, qreal spacing)
{
    const QString name = objectName();
    m_doc.addPicture(name, std::move(decode));
    objectBlock(name, size, spacing);
}

QString PdfBuilder::objectName()
{
    return QStringLiteral("folivra-object:%1").arg(++m_objects);
}

std::shared_ptr<const FlowLayout> PdfBuilder::flowchart(const QString &source)
{
    const auto known = m_flowcharts.constFind(source);
    if (known != m_flowcharts.constEnd())
        return *known;
    std::shared_ptr<const FlowLayout> layout;
    if (const std::optional<MermaidFlowchart> chart = MermaidFlowchart::tryParse(source))
        layout = std::make_shared<const FlowLayout>(chart->layout());
    m_flowcharts.insert(source, layout);
    return layout;
}

void PdfBuilder::objectBlock(const QString &name, QSizeF size, qreal spacing)
{
    QTextBlockFormat f;
    f.setAlignment(Qt::AlignHCenter);
    f.setTopMargin(u(spacing));
    f.setBottomMargin(u(spacing));
    startBlock(f);
    // The picture sits on the baseline: a tiny font keeps the line no taller than the picture.
    QTextCharFormat tiny;
    tiny.setFontPointSize(1);
    m_cursor.mergeBlockCharFormat(tiny);
    QTextImageFormat img;
    img.setName(name);
    img.setWidth(u(size.width()));
    img.setHeight(u(size.height()));
    img.setFontPointSize(1);
    m_cursor.insertImage(img);
}

} // namespace

NotePdfLayout fillNotePdfDocument(
    NotePdfDocument &doc, const NotePdfSource &source, const QString &family)
{
    // One edit block: the layout runs once at the end instead of after every insertion, which
    // made a long note quadratic. Nothing is ever undone here.
    doc.setUndoRedoEnabled(false);
    QTextCursor batch(&doc);
    batch.beginEditBlock();
    NotePdfLayout layout = PdfBuilder(doc, source, family).run();
    // The lines keep their shaped glyphs from the layout to the drawing; Qt would otherwise drop
    // them after breaking the lines and shape every line again to draw it.
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        block.layout()->setCacheEnabled(true);
    batch.endEditBlock();
    return layout;
}

} // namespace Folivra::Core
