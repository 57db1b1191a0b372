#include "pdf/note_pdf.h"

#include "core/error.h"
#include "pdf/pdf_fonts.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace Folivra::Core {

using namespace NotePdfPage;

NotePdfLayout layoutNotePdf(NotePdfDocument &doc, QPdfWriter &writer, const NotePdfSource &source)
{
    // Asked for in lower case, which the font database matches all the same: Qt looks a family
    // up by its lower-cased name for every run of text it shapes and draws (the writer's
    // resolution makes each one a fresh font), and lower-casing a lower-case name costs nothing.
    const QString family = PdfFonts::family().toLower();
    writer.setCreator(QStringLiteral("Folivra"));
    writer.setResolution(kDeviceDpi);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
        QMarginsF(0, 0, 0, 0), QPageLayout::Point));

    // Measured on the writer itself, so the lines break where the printed glyphs end.
    doc.documentLayout()->setPaintDevice(&writer);
    // Whole device pixels (PdfInlines::format says why).
    doc.setUseDesignMetrics(false);
    QFont font(family);
    font.setPointSizeF(11);
    font.setHintingPreference(QFont::PreferFullHinting);
    doc.setDefaultFont(font);
    doc.setDocumentMargin(kMargin * kUnit);
    doc.setIndentWidth(9 * 72 / 25.4 * kUnit); // the attachment bullets: 5 mm in, 2 mm wide, 2 mm gap
    // The page is the one length the layout takes in device pixels.
    doc.setPageSize(QSizeF(kWidth, kHeight) * kDevicePerPoint);
    return fillNotePdfDocument(doc, source, family);
}

namespace {

// Where the bands go, in device pixels: quote bars from marker to marker, code boxes around
// their block's lines.
QList<QPair<QRectF, QColor>> bandRects(const QTextDocument &doc, const QList<PdfBand> &bands)
{
    const QColor grey(0xBD, 0xBD, 0xBD);
    const QColor codeBackground(0xEE, 0xEE, 0xEE);
    const qreal right = (kWidth - kMargin) * kDevicePerPoint;
    QList<QPair<QRectF, QColor>> out;
    out.reserve(bands.size());
    for (const PdfBand &band : bands) {
        const QTextLayout *first = doc.findBlock(band.first).layout();
        const QTextLayout *last = doc.findBlock(band.last).layout();
        if (!first || !last)
            continue;
        const qreal left = (kMargin + band.inset) * kDevicePerPoint;
        if (band.kind == PdfBand::Kind::Quote) {
            const qreal top = first->position().y();
            const qreal bottom = last->position().y();
            out.append({QRectF(left, top, 3 * kDevicePerPoint, bottom - top), grey});
        } else {
            const QRectF lines = first->boundingRect().translated(first->position());
            const qreal padding = 8 * kDevicePerPoint;
            out.append({QRectF(QPointF(left, lines.top() - padding),
                            QPointF(right, lines.bottom() + padding)),
                codeBackground});
        }
    }
    return out;
}

} // namespace

QByteArray renderNotePdf(const NotePdfSource &source)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    NotePdfDocument doc;
    const NotePdfLayout layout = layoutNotePdf(doc, writer, source);
    const QList<QPair<QRectF, QColor>> bands = bandRects(doc, layout.bands);

    QPainter painter;
    if (!painter.begin(&writer))
        throw Error(QStringLiteral("Cannot write the PDF document"));
    QAbstractTextDocumentLayout::PaintContext context;
    const QColor grey(0xBD, 0xBD, 0xBD);
    context.palette.setColor(QPalette::Text, Qt::black);
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        // Rules take their colour from these.
        context.palette.setColor(group, QPalette::WindowText, grey);
        context.palette.setColor(group, QPalette::Dark, grey);
    }
    // Qt has already broken the layout into pages; each page is its slice of the document.
    const int pages = doc.pageCount();
    for (int page = 0; page < pages; ++page) {
        if (page > 0 && !writer.newPage())
            throw Error(QStringLiteral("Cannot write the PDF document"));
        const QSizeF size = doc.pageSize();
        const QRectF slice(QPointF(0, page * size.height()), size);
        painter.save();
        painter.translate(0, -slice.top());
        // Bands stop at the page's margins where a quote or a code block runs on to the next.
        const qreal margin = kMargin * kDevicePerPoint;
        painter.setClipRect(slice.adjusted(0, margin, 0, -margin));
        for (const auto &[rect, colour] : bands) {
            if (rect.intersects(slice))
                painter.fillRect(rect, colour);
        }
        painter.setClipRect(slice);
        context.clip = slice;
        doc.documentLayout()->draw(&painter, context);
        painter.restore();
    }
    painter.end();
    return bytes;
}

// Made on the caller's thread. Qt 6.4 cannot take fonts off the UI thread safely: a pool thread
// that laid out text crashes in FreeType when it ends, freeing its faces after their library.
QCoro::Task<QByteArray> buildNotePdf(QString noteFilePath, QString text, QStringList attachments,
    QHash<QString, FlowRaster> diagrams)
{
    NotePdfSource source;
    source.folder = QFileInfo(noteFilePath).absolutePath();
    source.text = std::move(text);
    source.attachments = std::move(attachments);
    source.diagrams = std::move(diagrams);
    co_return renderNotePdf(source);
}

} // namespace Folivra::Core
