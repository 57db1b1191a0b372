#pragma once

#include "flowchart/mermaid_flowchart.h"
#include "pdf/note_pdf_document.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace Folivra::Core {

// What a note's PDF is made of.
struct NotePdfSource
{
    QString folder; // the note file's folder: relative picture paths resolve against it
    QString text; // the note's Markdown
    QStringList attachments; // file names of the attachments that are not deleted, in order
    // Trimmed flowchart source -> the size it is placed at. Flowcharts are drawn from their
    // source; the png is only used for a source that is not one, and may be empty.
    QHash<QString, FlowRaster> diagrams;
};

// The printed page, in points. The text layout takes most lengths of its formats in pixels of 96
// per inch, scaled to its device (kUnit per point), but the left margin and the first line's
// indent of a block, and the page, in device pixels (kDevicePerPoint per point). The device is
// the writer at 720 dpi, where every font size of the document is a whole number of pixels:
// Qt loads fonts at whole pixel sizes.
namespace NotePdfPage {
inline constexpr qreal kUnit = 96.0 / 72.0;
inline constexpr int kDeviceDpi = 720;
inline constexpr qreal kDevicePerPoint = kDeviceDpi / 72.0;
inline constexpr qreal kWidth = 595.28;
inline constexpr qreal kHeight = 841.89;
inline constexpr qreal kMargin = 36;
inline constexpr qreal kBodyWidth = kWidth - 2 * kMargin;
inline constexpr qreal kBodyHeight = kHeight - 2 * kMargin;
// Diagrams wider than this are scaled down to it: A4 less two 2-cm margins and 72 points.
inline constexpr qreal kDiagramMaxWidth = 409.8897637795275;
} // namespace NotePdfPage

// A grey band the painter draws under or beside the text: the bar of a quote, which runs from
// the block at first to the block at last, or the box of a code block (first == last).
struct PdfBand
{
    enum class Kind { Quote, Code };
    Kind kind = Kind::Quote;
    int first = 0; // block positions
    int last = 0;
    qreal inset = 0; // points from the body's left edge
};

struct NotePdfLayout
{
    QSet<QString> embedded; // base names of the files embedded as pictures
    QList<PdfBand> bands;
};

// Fills doc, whose layout measures on the device it will be drawn on, with the note
// laid out for print in the DejaVu Sans faces of family.
NotePdfLayout fillNotePdfDocument(
    NotePdfDocument &doc, const NotePdfSource &source, const QString &family);

} // namespace Folivra::Core
