/*
 * Turns a note's Markdown into a QTextDocument for the preview. buildNoteDocument resets the
 * document, parses the normalised text and hands the tree to Builder, which walks cmark's enter
 * and exit events once. While walking it keeps a stack of character formats, a stack of open
 * lists, and the open and not-yet-placed quote or code bands. Blocks are only ever started through
 * startBlock, which also stretches the open bands and attaches a waiting list item, so the first
 * block of any construct gets its bullet or task box and its band spacing. Embeds and bands, which
 * the text layout cannot draw, are collected and returned for the view to paint.
 */
#include "markdown/note_document.h"

#include "markdown/gfm_parser.h"

#include <QFileInfo>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

namespace Folivra::Core {
namespace {

using Kind = PreviewEmbed::Kind;
using NoteMarkdownExts::AttachmentRef;

// Pixel spacings. kBlockSpacing is the default gap under a block. kIndentWidth is one list level
// and is also the document's indent width. kBandPadding is the room a band adds around its text.
// kTaskBoxWidth is the hanging indent that holds a task box.
constexpr qreal kBlockSpacing = 8;
constexpr qreal kIndentWidth = 24;
constexpr qreal kBandPadding = 8;
constexpr qreal kTableSpacing = 8;
constexpr qreal kTaskBoxWidth = 22;

using Gfm::isType;
using Gfm::literal;

// The plain text of a node's content, as a table cell shows it.
QString plainText(cmark_node *node)
{
    QString out;
    Gfm::IterPtr it(cmark_iter_new(node));
    // Only ENTER events add text, so the closing event of each container is passed over.
    for (cmark_event_type ev; (ev = cmark_iter_next(it.get())) != CMARK_EVENT_DONE;) {
        cmark_node *n = cmark_iter_get_node(it.get());
        if (ev != CMARK_EVENT_ENTER)
            continue;
        switch (cmark_node_get_type(n)) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
        case CMARK_NODE_HTML_INLINE:
            out += literal(n);
            break;
        case CMARK_NODE_SOFTBREAK:
            out += QLatin1Char(' ');
            break;
        case CMARK_NODE_IMAGE:
            // An image's alt text sits in its children; jumping to the image's exit keeps that
            // text out of the cell.
            cmark_iter_reset(it.get(), n, CMARK_EVENT_EXIT);
            break;
        default:
            break;
        }
    }
    return out;
}

PreviewTable tableOf(cmark_node *table)
{
    PreviewTable out;
    const int columns = cmark_gfm_extensions_get_table_columns(table);
    // aligns may be null, and then every column is left-aligned. 'c' and 'r' pick centre and
    // right; any other byte gives AlignLeft.
    const uint8_t *aligns = cmark_gfm_extensions_get_table_alignments(table);
    for (int c = 0; c < columns; ++c) {
        const char a = aligns ? char(aligns[c]) : 0;
        out.columnAlignments << (a == 'c' ? Qt::AlignHCenter
                : a == 'r'                ? Qt::AlignRight
                                          : Qt::AlignLeft);
    }
    for (cmark_node *row = cmark_node_first_child(table); row; row = cmark_node_next(row)) {
        PreviewTable::Row r;
        r.isHeader = cmark_gfm_extensions_get_table_row_is_header(row);
        // Each cell is flattened and trimmed, so any inline formatting in it is dropped.
        for (cmark_node *cell = cmark_node_first_child(row); cell; cell = cmark_node_next(cell))
            r.cells << plainText(cell).trimmed();
        out.rows << r;
    }
    return out;
}

// The first word of a fence's info string, which is what names the block's language.
QString languageOf(cmark_node *codeBlock)
{
    // simplified collapses runs of whitespace, so section 0 is the first word. For example, the
    // info "  mermaid   graph" gives "mermaid", and an empty info gives an empty name.
    const QString info = QString::fromUtf8(cmark_node_get_fence_info(codeBlock)).simplified();
    return info.section(QLatin1Char(' '), 0, 0);
}

// Builds one document from one cmark tree. run moves m_embeds out, so each Builder serves a single
// run.
class Builder
{
public:
    Builder(QTextDocument &doc, const QString &folder, const NoteDocumentStyle &style);

    NoteDocumentExtras run(cmark_node *root);

private:
    void enter(cmark_node *node, cmark_iter *it);
    void exit(cmark_node *node);

    void startBlock(const QTextBlockFormat &format, const QTextCharFormat &charFormat);
    void startParagraph(cmark_node *node);
    void attachPendingItem();
    QTextBlockFormat blockFormat(qreal bottomMargin = kBlockSpacing) const;

    void enterList(cmark_node *node);
    void exitList();
    void enterBand(PreviewBand::Kind kind);
    void exitBand();
    void placeBandsOnNewBlock();
    void codeBlock(cmark_node *node);
    void thematicBreak();
    void blockEmbed(PreviewEmbed embed, qreal spacing);
    void image(cmark_node *node);
    void insertEmbed(PreviewEmbed embed);
    void pushFormat(const QTextCharFormat &change);
    void text(const QString &s) { m_cursor.insertText(s, m_formats.back()); }
    // The horizontal room around an embed: the band margins on both sides plus one indent width
    // per list open inside the innermost band. For example, a list two deep inside one quote gives
    // 8 + 8 + 2 * 24 = 64.
    qreal insetPx() const { return m_bandLeft + m_bandRight + m_listDepth * kIndentWidth; }

    struct ListState
    {
        QTextListFormat format;
        QTextList *list = nullptr;
        bool tight = false;
        int next = 1; // the number of the next item of a list written out by hand
        // Set for ordered lists that start at a number other than 1. Their numbers are then typed
        // into each item's text, and the list style is left undefined.
        bool byHand = false;
    };
    // What to restore when a band closes: its index in m_bands, and the list depth and margins
    // that held outside it.
    struct BandState
    {
        int index;
        int listDepth;
        qreal bandLeft;
        qreal bandRight;
    };

    QTextDocument &m_doc;
    QString m_folder;
    const NoteDocumentStyle &m_style;
    QTextCursor m_cursor;
    // A stack of character formats. front is the base format and is never popped; back is the
    // current one. Inline containers push a format on enter and pop it on exit.
    QList<QTextCharFormat> m_formats;
    QList<ListState> m_lists;
    QList<BandState> m_openBands;
    QList<int> m_pendingBands; // opened, and no block of theirs started yet
    QList<PreviewBand> m_bands;
    QList<PreviewEmbed> m_embeds;
    int m_listDepth = 0; // lists open inside the innermost band
    qreal m_bandLeft = 0; // margins the bands around the cursor give its blocks
    qreal m_bandRight = 0;
    int m_closedSinceBlock = 0; // bands that ended with the current block
    bool m_fresh = true; // the cursor's block is empty and still unused
    // An item has been entered but its first block is not started yet; the next startBlock hangs
    // the bullet or box on that block.
    bool m_itemPending = false;
    bool m_task = false;
    bool m_checked = false;
};

Builder::Builder(QTextDocument &doc, const QString &folder, const NoteDocumentStyle &style)
    : m_doc(doc)
    , m_folder(folder)
    , m_style(style)
    , m_cursor(&doc)
{
    QTextCharFormat base;
    base.setForeground(style.text);
    m_formats << base;
}

NoteDocumentExtras Builder::run(cmark_node *root)
{
    m_cursor.beginEditBlock();
    Gfm::IterPtr it(cmark_iter_new(root));
    // Every node arrives once on enter and once on exit. enter may skip a node's children by
    // resetting the iterator to that node's exit event.
    for (cmark_event_type ev; (ev = cmark_iter_next(it.get())) != CMARK_EVENT_DONE;) {
        cmark_node *node = cmark_iter_get_node(it.get());
        if (ev == CMARK_EVENT_ENTER)
            enter(node, it.get());
        else
            exit(node);
    }
    m_cursor.endEditBlock();
    NoteDocumentExtras out;
    out.embeds = std::move(m_embeds);
    // Bands are stored in the order they opened, so outer bands come before the inner ones they
    // contain.
    for (const PreviewBand &band : std::as_const(m_bands)) {
        if (band.firstBlock >= 0) // a quote with nothing in it shows nothing
            out.bands << band;
    }
    return out;
}

void Builder::enter(cmark_node *node, cmark_iter *it)
{
    switch (cmark_node_get_type(node)) {
    case CMARK_NODE_PARAGRAPH:
        startParagraph(node);
        break;
    case CMARK_NODE_HEADING: {
        // Heading font sizes relative to the body font, by level. For example, a level-2 heading
        // over a 10-point font gets 14 points. The qBound above keeps the index within 0 to 5.
        static constexpr qreal kScale[] = {1.6, 1.4, 1.2, 1.1, 1.0, 0.9};
        const int level = qBound(1, cmark_node_get_heading_level(node), 6);
        QTextBlockFormat bf = blockFormat(6);
        bf.setTopMargin(level <= 2 ? 14 : 10);
        bf.setHeadingLevel(level);
        QFont font = m_style.font;
        // A font given in pixels is scaled in pixels and one given in points is scaled in points;
        // pixelSize is -1 for a font given in points.
        if (font.pixelSize() > 0)
            font.setPixelSize(qRound(font.pixelSize() * kScale[level - 1]));
        else
            font.setPointSizeF(font.pointSizeF() * kScale[level - 1]);
        font.setWeight(level <= 3 ? QFont::Bold : QFont::DemiBold);
        QTextCharFormat cf = m_formats.back();
        // FontPropertiesSpecifiedOnly copies only the font properties that were set, so the colour
        // already in cf stays.
        cf.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
        startBlock(bf, cf);
        // This format is popped again when the heading exits.
        m_formats << cf;
        break;
    }
    case CMARK_NODE_LIST:
        enterList(node);
        break;
    case CMARK_NODE_ITEM:
        // Nothing is drawn yet; the item's first block takes the bullet or the box.
        m_itemPending = true;
        m_task = isType(node, "tasklist");
        m_checked = m_task && cmark_gfm_extensions_get_tasklist_item_checked(node);
        break;
    case CMARK_NODE_BLOCK_QUOTE:
        enterBand(PreviewBand::Kind::Quote);
        break;
    case CMARK_NODE_CODE_BLOCK:
        codeBlock(node);
        break;
    case CMARK_NODE_HTML_BLOCK: {
        // Raw HTML is shown as the text it is; the preview never interprets it.
        startBlock(blockFormat(), m_formats.back());
        QString s = literal(node);
        // Dropping the final newline avoids an empty last line. Line separators keep the whole
        // HTML block as one text block.
        if (s.endsWith(QLatin1Char('\n')))
            s.chop(1);
        text(s.replace(QLatin1Char('\n'), QChar::LineSeparator));
        break;
    }
    case CMARK_NODE_THEMATIC_BREAK:
        thematicBreak();
        break;
    case CMARK_NODE_TEXT:
    case CMARK_NODE_HTML_INLINE:
        text(literal(node));
        break;
    case CMARK_NODE_SOFTBREAK:
        text(QStringLiteral(" "));
        break;
    case CMARK_NODE_LINEBREAK:
        text(QString(QChar::LineSeparator));
        break;
    case CMARK_NODE_CODE: {
        // Inline code is not pushed; its format covers only its own literal.
        QTextCharFormat cf = m_formats.back();
        cf.setFontFamilies(m_style.monospace.families());
        cf.setFontFixedPitch(true);
        cf.setBackground(m_style.codeBackground);
        m_cursor.insertText(literal(node), cf);
        break;
    }
    case CMARK_NODE_EMPH: {
        QTextCharFormat cf;
        cf.setFontItalic(true);
        pushFormat(cf);
        break;
    }
    case CMARK_NODE_STRONG: {
        QTextCharFormat cf;
        cf.setFontWeight(QFont::Bold);
        pushFormat(cf);
        break;
    }
    case CMARK_NODE_LINK: {
        // Drawn as a link; the view gives it no action.
        QTextCharFormat cf;
        cf.setAnchor(true);
        cf.setAnchorHref(QString::fromUtf8(cmark_node_get_url(node)));
        cf.setForeground(m_style.link);
        cf.setFontUnderline(true);
        pushFormat(cf);
        break;
    }
    case CMARK_NODE_IMAGE:
        image(node);
        // The image becomes one embed. Jumping to its exit keeps its alt text out of the document
        // and means exit() never sees it.
        cmark_iter_reset(it, node, CMARK_EVENT_EXIT);
        break;
    default:
        // Extension nodes have no CMARK_NODE_ constant to switch on, so they are told apart by
        // their type name.
        if (isType(node, "strikethrough")) {
            QTextCharFormat cf;
            cf.setFontStrikeOut(true);
            pushFormat(cf);
        } else if (isType(node, "table")) {
            PreviewEmbed embed;
            embed.kind = Kind::Table;
            embed.table = tableOf(node);
            blockEmbed(std::move(embed), kTableSpacing);
            // tableOf has already read the cells, so the table's children are skipped.
            cmark_iter_reset(it, node, CMARK_EVENT_EXIT);
        }
        break;
    }
}

void Builder::exit(cmark_node *node)
{
    switch (cmark_node_get_type(node)) {
    case CMARK_NODE_HEADING:
    case CMARK_NODE_EMPH:
    case CMARK_NODE_STRONG:
    case CMARK_NODE_LINK:
        // These pop the format that enter pushed for the same node.
        m_formats.removeLast();
        break;
    case CMARK_NODE_LIST:
        exitList();
        break;
    case CMARK_NODE_ITEM:
        if (m_itemPending) // an empty item still shows its bullet or box
            startBlock(blockFormat(0), m_formats.back());
        break;
    case CMARK_NODE_BLOCK_QUOTE:
        exitBand();
        break;
    default:
        if (isType(node, "strikethrough"))
            m_formats.removeLast();
        break;
    }
}

void Builder::pushFormat(const QTextCharFormat &change)
{
    // The change is merged onto the current format, so emphasis inside strong text comes out both
    // bold and italic.
    QTextCharFormat cf = m_formats.back();
    cf.merge(change);
    m_formats << cf;
}

QTextBlockFormat Builder::blockFormat(qreal bottomMargin) const
{
    QTextBlockFormat bf;
    bf.setBottomMargin(bottomMargin);
    // Margins are set only inside a band, so outside one the format carries no margin properties
    // at all.
    if (m_bandLeft > 0 || m_bandRight > 0) {
        bf.setLeftMargin(m_bandLeft);
        bf.setRightMargin(m_bandRight);
    }
    // One indent step per list open in the innermost band.
    if (m_listDepth > 0)
        bf.setIndent(m_listDepth);
    return bf;
}

void Builder::startBlock(const QTextBlockFormat &format, const QTextCharFormat &charFormat)
{
    // A cleared document already holds one empty block. The first block reuses it, because
    // inserting a new block would leave an empty line at the top.
    if (m_fresh) {
        m_cursor.setBlockFormat(format);
        m_cursor.setBlockCharFormat(charFormat);
    } else {
        m_cursor.insertBlock(format, charFormat);
    }
    m_fresh = false;
    placeBandsOnNewBlock();
    attachPendingItem();
}

void Builder::placeBandsOnNewBlock()
{
    // A new block has started, so bands that close from here on close after this block.
    m_closedSinceBlock = 0;
    const int position = m_cursor.block().position();
    for (const BandState &open : std::as_const(m_openBands))
        m_bands[open.index].lastBlock = position;
    if (m_pendingBands.isEmpty())
        return;
    // Bands that open together nest: the outer one reaches further up.
    qreal reach = 0;
    // Walking from the innermost band outwards, each band reaches one more padding higher. For
    // example, "> > text" leaves bands 0 and 1 pending: band 1 gets top 8, band 0 gets top 16, and
    // the block's top margin becomes max(0, 8) + 16 = 24.
    for (auto it = m_pendingBands.crbegin(); it != m_pendingBands.crend(); ++it) {
        reach += kBandPadding;
        m_bands[*it].firstBlock = position;
        m_bands[*it].top = reach;
    }
    m_pendingBands.clear();
    QTextBlockFormat room;
    room.setTopMargin(qMax(m_cursor.blockFormat().topMargin(), kBlockSpacing) + reach);
    m_cursor.mergeBlockFormat(room);
}

void Builder::startParagraph(cmark_node *node)
{
    // Only a paragraph directly inside an item of a tight innermost list is tight. For example, "-
    // a\n- b" gives its items a bottom margin of 2 instead of 8.
    const bool tight = !m_lists.isEmpty() && m_lists.back().tight
        && cmark_node_get_type(cmark_node_parent(node)) == CMARK_NODE_ITEM;
    startBlock(blockFormat(tight ? 2 : kBlockSpacing), m_formats.back());
}

void Builder::attachPendingItem()
{
    if (!m_itemPending || m_lists.isEmpty())
        return;
    m_itemPending = false;
    // A task item joins no QTextList. It gets its box embed instead, and the negative text indent
    // pulls the box into the space in front of the text.
    if (m_task) {
        // The box hangs where a bullet would be, in front of text aligned with the items'.
        QTextBlockFormat hanging;
        hanging.setTextIndent(-kTaskBoxWidth);
        m_cursor.mergeBlockFormat(hanging);
        PreviewEmbed box;
        box.kind = Kind::TaskBox;
        box.checked = m_checked;
        insertEmbed(std::move(box));
        return;
    }
    ListState &ls = m_lists.back();
    // The first item creates the QTextList; later items join it, so the numbering carries on even
    // when nested blocks stand between items.
    if (!ls.list)
        ls.list = m_cursor.createList(ls.format);
    else
        ls.list->add(m_cursor.block());
    // The list's own indent places the item; the block's would count twice.
    QTextBlockFormat item;
    item.setIndent(0);
    m_cursor.mergeBlockFormat(item);
    // For example, a list starting at 3 gets "3. " and then "4. " typed before its items.
    if (ls.byHand)
        m_cursor.insertText(QString::number(ls.next++) + QStringLiteral(". "), m_formats.back());
}

void Builder::enterList(cmark_node *node)
{
    ListState ls;
    // The depth goes up first, so a top-level list gets indent 1, which is one kIndentWidth of 24
    // pixels.
    ++m_listDepth;
    ls.tight = cmark_node_get_list_tight(node);
    ls.format.setIndent(m_listDepth);
    if (cmark_node_get_list_type(node) == CMARK_ORDERED_LIST) {
        // QTextList always counts from 1; other starts are numbered in the text.
        ls.next = cmark_node_get_list_start(node);
        ls.byHand = ls.next != 1;
        ls.format.setStyle(
            ls.byHand ? QTextListFormat::ListStyleUndefined : QTextListFormat::ListDecimal);
        ls.format.setNumberSuffix(cmark_node_get_list_delim(node) == CMARK_PAREN_DELIM
                ? QStringLiteral(")")
                : QStringLiteral("."));
    } else {
        static constexpr QTextListFormat::Style kBullets[]
            = {QTextListFormat::ListDisc, QTextListFormat::ListCircle, QTextListFormat::ListSquare};
        // Bullets cycle disc, circle, square by depth, so a fourth level gets a disc again.
        ls.format.setStyle(kBullets[(m_listDepth - 1) % 3]);
    }
    m_lists << ls;
}

void Builder::exitList()
{
    m_lists.removeLast();
    --m_listDepth;
    // This applies only when the outermost list closes after a block was written and no band
    // closed with that block, because exitBand has already given that block a larger bottom
    // margin.
    if (m_lists.isEmpty() && !m_fresh && m_closedSinceBlock == 0) {
        // A tight list keeps its items close; the block after it still stands apart.
        QTextBlockFormat spacing;
        spacing.setBottomMargin(kBlockSpacing);
        m_cursor.mergeBlockFormat(spacing);
    }
}

void Builder::enterBand(PreviewBand::Kind kind)
{
    // An item that opens straight into a quote first gets its own empty block for the bullet, so
    // the bullet stands outside the new band.
    if (m_itemPending)
        startBlock(blockFormat(0), m_formats.back());
    PreviewBand band;
    band.kind = kind;
    // The band stays at -1 until its first block starts; run leaves out bands still at -1.
    band.firstBlock = -1;
    // The band's edge lies outside the current lists. Inside it, lists count again from depth 0
    // and the margins grow by the padding. For example, a quote in a top-level item gets left 24
    // and makes m_bandLeft 32.
    band.left = m_bandLeft + m_listDepth * kIndentWidth;
    band.right = m_bandRight;
    m_openBands << BandState {int(m_bands.size()), m_listDepth, m_bandLeft, m_bandRight};
    m_pendingBands << int(m_bands.size());
    m_bands << band;
    m_bandLeft = band.left + kBandPadding;
    m_bandRight = band.right + kBandPadding;
    m_listDepth = 0;
}

void Builder::exitBand()
{
    const BandState state = m_openBands.takeLast();
    m_listDepth = state.listDepth;
    m_bandLeft = state.bandLeft;
    m_bandRight = state.bandRight;
    // A band whose first block never came is only taken off the pending list.
    if (m_pendingBands.removeOne(state.index))
        return; // nothing in it
    // Bands that close together nest: the outer one reaches further down.
    ++m_closedSinceBlock;
    m_bands[state.index].bottom = m_closedSinceBlock * kBandPadding;
    QTextBlockFormat room;
    room.setBottomMargin(kBlockSpacing + m_closedSinceBlock * kBandPadding);
    m_cursor.mergeBlockFormat(room);
}

void Builder::codeBlock(cmark_node *node)
{
    QString code = literal(node);
    if (code.endsWith(QLatin1Char('\n')))
        code.chop(1);
    // A mermaid block becomes a block embed with no band and no spacing.
    if (languageOf(node) == QLatin1String("mermaid")) {
        PreviewEmbed embed;
        embed.kind = Kind::Mermaid;
        embed.source = code;
        blockEmbed(std::move(embed), 0);
        return;
    }
    // The code becomes a single block inside a band of its own, opened and closed around it, so it
    // is padded like a quote. Its bottom margin comes from exitBand.
    enterBand(PreviewBand::Kind::Code);
    // The code starts from the base format, so no emphasis or link format around it carries over.
    QTextCharFormat cf = m_formats.front();
    cf.setFont(m_style.monospace, QTextCharFormat::FontPropertiesSpecifiedOnly);
    cf.setFontFixedPitch(true);
    startBlock(blockFormat(0), cf);
    // Inserting "\n" would start new blocks one by one; a line separator keeps one block.
    m_cursor.insertText(code.replace(QLatin1Char('\n'), QChar::LineSeparator), cf);
    exitBand();
}

void Builder::thematicBreak()
{
    QTextBlockFormat bf = blockFormat();
    // The text layout draws the rule itself, across the full width, after the block.
    bf.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth,
        QTextLength(QTextLength::PercentageLength, 100));
    startBlock(bf, m_formats.back());
}

void Builder::blockEmbed(PreviewEmbed embed, qreal spacing)
{
    QTextBlockFormat bf = blockFormat(spacing);
    bf.setTopMargin(spacing);
    // The base format keeps inline formatting away from the object character. Top and bottom
    // margins are equal.
    startBlock(bf, m_formats.front());
    insertEmbed(std::move(embed));
    // Whatever follows starts a block of its own.
}

void Builder::image(cmark_node *node)
{
    PreviewEmbed embed;
    embed.ref = NoteMarkdownExts::resolveAttachment(
        QString::fromUtf8(cmark_node_get_url(node)), m_folder);
    switch (embed.ref.kind) {
    case AttachmentRef::Kind::Network:
        embed.kind = Kind::NetworkPicture;
        break;
    case AttachmentRef::Kind::Svg:
        embed.kind = Kind::Svg;
        break;
    case AttachmentRef::Kind::Picture:
        // exists is also true for a directory, while isFile below demands a regular file, so a
        // folder given as a file shows as broken.
        embed.kind = QFileInfo::exists(embed.ref.path) ? Kind::Picture : Kind::BrokenTile;
        break;
    case AttachmentRef::Kind::File:
        embed.kind = QFileInfo(embed.ref.path).isFile() ? Kind::OpenTile : Kind::BrokenTile;
        break;
    }
    insertEmbed(std::move(embed));
}

void Builder::insertEmbed(PreviewEmbed embed)
{
    // The position is that of the object character about to be inserted. Its index property points
    // the view to this entry in m_embeds.
    embed.position = m_cursor.position();
    embed.inset = insetPx();
    QTextCharFormat cf = m_formats.back();
    cf.setObjectType(kPreviewEmbedObject);
    cf.setProperty(kPreviewEmbedIndex, int(m_embeds.size()));
    m_cursor.insertText(QString(QChar::ObjectReplacementCharacter), cf);
    m_embeds << std::move(embed);
}

} // namespace

NoteDocumentExtras buildNoteDocument(
    QTextDocument &doc, const QString &text, const QString &folder, const NoteDocumentStyle &style)
{
    doc.clear();
    // Turning undo off keeps the build out of the undo stack.
    doc.setUndoRedoEnabled(false);
    doc.setDefaultFont(style.font);
    doc.setDocumentMargin(style.margin);
    // The indent width matches kIndentWidth, so list indents agree with the insets and band edges
    // worked out here.
    doc.setIndentWidth(kIndentWidth);
    const Gfm::NodePtr root = Gfm::parse(NoteMarkdownExts::normalize(text).toUtf8());
    // root outlives the temporary Builder, so every node stays valid for the whole run.
    return Builder(doc, folder, style).run(root.get());
}

} // namespace Folivra::Core
