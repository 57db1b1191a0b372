#include "pdf/note_pdf_document.h"

#include "flowchart/flow_painter.h"
#include "flowchart/mermaid_flowchart.h"

#include <QAbstractTextDocumentLayout>
#include <QPaintDevice>
#include <QPainter>
#include <QTextFormat>
#include <QTextObjectInterface>

namespace Folivra::Core {

namespace {

// Sizes and draws every image character of a NotePdfDocument in its place of Qt's own image
// handler, which would load the picture just to learn the size the format already holds.
class ObjectHandler final : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    using QObject::QObject;

    // The format's width and height are in pixels of 96 per inch, as Qt's handler reads them.
    QSizeF intrinsicSize(QTextDocument *doc, int, const QTextFormat &format) override
    {
        const QTextImageFormat image = format.toImageFormat();
        const QPaintDevice *device = doc->documentLayout()->paintDevice();
        const qreal scale = device ? device->logicalDpiY() / 96.0 : 1.0;
        return QSizeF(image.width(), image.height()) * scale;
    }

    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *doc, int,
        const QTextFormat &format) override
    {
        static_cast<const NotePdfDocument *>(doc)->drawObject(
            *painter, rect, format.toImageFormat().name());
    }
};

} // namespace

NotePdfDocument::NotePdfDocument(QObject *parent)
    : QTextDocument(parent)
{
    documentLayout()->registerHandler(QTextFormat::ImageObject, new ObjectHandler(this));
}

void NotePdfDocument::addPicture(const QString &name, std::function<QImage()> decode)
{
    m_pictures.insert(name, std::move(decode));
}

void NotePdfDocument::addDiagram(const QString &name, std::shared_ptr<const FlowLayout> layout)
{
    m_diagrams.insert(name, std::move(layout));
}

void NotePdfDocument::drawObject(QPainter &painter, const QRectF &rect, const QString &name) const
{
    if (const auto diagram = m_diagrams.constFind(name); diagram != m_diagrams.constEnd()) {
        const FlowLayout &layout = **diagram;
        const QSizeF own = layout.size + QSizeF(2, 2) * FlowLayout::kMargin;
        if (own.isEmpty())
            return;
        const qreal scale = qMin(rect.width() / own.width(), rect.height() / own.height());
        painter.save();
        painter.translate(rect.center() - QPointF(own.width(), own.height()) * scale / 2);
        painter.scale(scale, scale);
        painter.translate(FlowLayout::kMargin, FlowLayout::kMargin);
        FlowPainter(layout, MermaidFlowchart::printScheme()).paint(painter);
        painter.restore();
        return;
    }
    if (const auto picture = m_pictures.constFind(name); picture != m_pictures.constEnd()) {
        // Decoded for this one drawing: the writer keeps its own compressed copy.
        const QImage image = (*picture)();
        if (!image.isNull())
            painter.drawImage(rect, image);
    }
}

} // namespace Folivra::Core

#include "note_pdf_document.moc"
