// The parts of the PDF builder that place boxes: tables, pictures, diagrams and the attachments
// left for the end.
#include "pdf/pdf_builder.h"

#include "markdown/attachment_picture.h"
#include "markdown/note_markdown_exts.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QTextList>
#include <QTextTable>

#include <cmark-gfm.h>

namespace Folivra::Core::PdfBuild {

void PdfBuilder::table(cmark_node *node)
{
    QList<QStringList> rows;
    IterPtr it(cmark_iter_new(node));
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
    // The picture sits on the baseline: a tiny font keeps the line no taller than the picture.
    startTinyBlock(f);
    QTextImageFormat img;
    img.setName(name);
    img.setWidth(u(size.width()));
    img.setHeight(u(size.height()));
    img.setFontPointSize(1);
    m_cursor.insertImage(img);
}


} // namespace Folivra::Core::PdfBuild
