#pragma once

#include "flowchart/flow_layout.h"

#include <QHash>
#include <QImage>
#include <QTextDocument>

#include <functional>
#include <memory>

class QPainter;

namespace Folivra::Core {

// The text document a note's PDF is printed from. Its pictures and diagrams are image
// characters (QTextImageFormat) that always carry their placed width and height, so the layout
// never needs their pixels. They are drawn by the document itself: a picture is decoded when
// its page is drawn and dropped right after, so the pictures of a long note never all sit in
// memory at once; a diagram is drawn as lines and text, sharp at any zoom and with nothing to
// decode or compress.
class NotePdfDocument final : public QTextDocument
{
public:
    explicit NotePdfDocument(QObject *parent = nullptr);

    // The image character named name shows the picture decode gives.
    void addPicture(const QString &name, std::function<QImage()> decode);
    // The image character named name shows the flowchart laid out in layout, fitted into the
    // character's box and centred in it, in the colours its raster has.
    void addDiagram(const QString &name, std::shared_ptr<const FlowLayout> layout);

    // Draws what the image character named name shows into rect, in painter's coordinates.
    void drawObject(QPainter &painter, const QRectF &rect, const QString &name) const;

private:
    QHash<QString, std::function<QImage()>> m_pictures;
    QHash<QString, std::shared_ptr<const FlowLayout>> m_diagrams;
};

} // namespace Folivra::Core
