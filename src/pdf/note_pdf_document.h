#pragma once

#include <QHash>
#include <QImage>
#include <QTextDocument>
#include <QUrl>

#include <functional>

namespace Folivra::Core {

// The text document a note's PDF is printed from. Its pictures are decoded each time the
// layout or the painter asks for one and dropped after, so the pictures and diagrams of a
// long note never all sit in memory at once.
class NotePdfDocument final : public QTextDocument
{
public:
    using QTextDocument::QTextDocument;

    void addPicture(const QUrl &name, std::function<QImage()> decode);

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    QHash<QUrl, std::function<QImage()>> m_pictures;
};

} // namespace Folivra::Core
