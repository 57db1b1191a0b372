#pragma once

#include <QHash>
#include <QImage>
#include <QTextDocument>
#include <QUrl>

#include <functional>

namespace Folivra::Core {

// The text document a note's PDF is printed from. Its pictures are decoded when the painter asks
// for one and dropped once the next is asked for, so the pictures and diagrams of a long note
// never all sit in memory at once.
class NotePdfDocument final : public QTextDocument
{
public:
    using QTextDocument::QTextDocument;

    void addPicture(const QUrl &name, std::function<QImage()> decode);
    // While false (at first), every picture is a one-pixel stand-in: the layout only asks for a
    // picture to see that there is one (every picture's size is fixed in its format), and a
    // decode there would be thrown away. Set it before drawing.
    void setDecodePictures(bool decode) { m_decode = decode; }

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    QHash<QUrl, std::function<QImage()>> m_pictures;
    bool m_decode = false;
    // The picture decoded last: Qt asks for a picture twice in a row when it draws it (its size,
    // then its pixels), and only one is kept so a long note's pictures never pile up.
    QUrl m_lastName;
    QImage m_last;
};

} // namespace Folivra::Core
