#pragma once

#include "markdown/note_markdown_exts.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextFormat>

class QTextDocument;

namespace Folivra::Core {

// A table of the preview: rows in source order (header rows first), each cell flattened to
// its plain text.
struct PreviewTable
{
    struct Row
    {
        bool isHeader = false;
        QStringList cells;
    };
    QList<Row> rows;
    QList<Qt::Alignment> columnAlignments; // one per column, Qt::AlignLeft when unspecified

    int columnCount() const { return int(columnAlignments.size()); }
};

// One thing of the preview that the text layout does not draw by itself. It stands in the
// document as one object character whose format carries the embed's index.
struct PreviewEmbed
{
    enum class Kind {
        Picture, // a raster attachment (may still turn out undecodable)
        Svg, // a drawing
        NetworkPicture, // a picture from another scheme
        OpenTile, // an existing attachment of any other kind
        BrokenTile, // a missing attachment
        Mermaid, // a flowchart block: a whole block of its own
        Table, // a table: a whole block of its own
        TaskBox, // the box in front of a task item
    };

    Kind kind = Kind::BrokenTile;
    NoteMarkdownExts::AttachmentRef ref; // the attachments
    QString source; // Mermaid
    PreviewTable table; // Table
    bool checked = false; // TaskBox
    int position = 0; // of the object character in the document
    qreal inset = 0; // horizontal room taken by the lists and frames around it, in pixels

    bool isBlock() const { return kind == Kind::Mermaid || kind == Kind::Table; }
};

// A band behind a run of blocks: a block quote or a code block, padded on all sides. Frames
// would draw these but cost dearly on long notes, so the view paints bands under the text.
struct PreviewBand
{
    enum class Kind { Quote, Code };

    Kind kind = Kind::Quote;
    int firstBlock = 0; // the position of the first block it holds
    int lastBlock = 0; // and of the last
    qreal left = 0; // its edges, measured in from the text's edges
    qreal right = 0;
    qreal top = 0; // how far it reaches above its first block's text
    qreal bottom = 0; // and below its last block's
};

// What the text layout leaves to the view, in document order (outer bands before inner ones).
struct NoteDocumentExtras
{
    QList<PreviewEmbed> embeds;
    QList<PreviewBand> bands;
};

// The object type and the property that mark embeds in a preview document.
inline constexpr int kPreviewEmbedObject = QTextFormat::UserObject + 1;
inline constexpr int kPreviewEmbedIndex = QTextFormat::UserProperty + 1;

// The look of the preview's own elements; the view fills it from its theme.
struct NoteDocumentStyle
{
    QFont font;
    QFont monospace;
    QColor text = Qt::black;
    QColor link = QColor(0x1565C0);
    QColor codeBackground = QColor(0xE3E3E8); // inline code; blocks are painted by the view
    QColor rule = QColor(0xC4C6D0);
    qreal margin = 16;
};

// Parses the note text (normalised first) as GitHub-flavoured Markdown and fills the document
// with it, replacing what it held. Attachments resolve against folder; whether an attachment
// file exists is looked up here, everything slower (decoding, network) is left to the view.
NoteDocumentExtras buildNoteDocument(
    QTextDocument &doc, const QString &text, const QString &folder, const NoteDocumentStyle &style);

// Where a long note can be cut so that its beginning, built alone, shows exactly as the top of
// the whole note does: the start of the first line at or past atLeast that opens a new
// top-level block after a blank line, outside code fences and HTML blocks, and is not a list
// item (a list that goes on would change its spacing). -1 when there is no such line, or when
// the text after it holds a link definition, which may give meaning to links before it.
qsizetype firstPartEnd(const QString &text, qsizetype atLeast);

} // namespace Folivra::Core
