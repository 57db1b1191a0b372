#pragma once

// The builder behind fillNotePdfDocument, shared by the two files that define its parts:
// pdf_document_builder.cpp for the text blocks, pdf_builder_boxes.cpp for tables, pictures,
// diagrams and the attachments at the end. Nothing outside src/pdf includes it.

#include "pdf/pdf_document_builder.h"
#include "pdf/pdf_inlines.h"
#include "pdf/pdf_markdown.h"

#include <QAbstractTextDocumentLayout>
#include <QColor>
#include <QPaintDevice>
#include <QImage>
#include <QSizeF>
#include <QStringList>
#include <QTextCursor>

#include <functional>
#include <memory>
#include <optional>

struct cmark_node;

namespace Folivra::Core::PdfBuild {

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
    // The width of a list marker in the marker's format, in device pixels.
    qreal markerWidth(const QString &marker, const QTextCharFormat &format);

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
    // A block in a 1-point font, whose line its fixed height or its picture sets rather than
    // its text; gives that font's format.
    QTextCharFormat startTinyBlock(const QTextBlockFormat &format);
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
    QHash<QString, qreal> m_markerWidths; // all in the one marker format
    qreal m_devicePerPoint = 1; // for the lengths the layout takes in device pixels
    QSet<QString> m_embedded;
    QList<PdfBand> m_bands;
};

} // namespace Folivra::Core::PdfBuild
