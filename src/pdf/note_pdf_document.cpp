#include "pdf/note_pdf_document.h"

namespace Folivra::Core {

void NotePdfDocument::addPicture(const QUrl &name, std::function<QImage()> decode)
{
    m_pictures.insert(name, std::move(decode));
}

// Not handed to QTextDocument's own loader, which would keep every picture it loaded.
QVariant NotePdfDocument::loadResource(int type, const QUrl &name)
{
    const auto picture = m_pictures.constFind(name);
    if (type != QTextDocument::ImageResource || picture == m_pictures.constEnd())
        return {};
    if (!m_decode) {
        static const QImage standIn = [] {
            QImage one(1, 1, QImage::Format_RGB32);
            one.fill(Qt::white);
            return one;
        }();
        return standIn;
    }
    if (m_lastName != name) {
        m_last = QImage(); // before the next decode, so two never coexist
        m_last = (*picture)();
        m_lastName = name;
    }
    return m_last;
}

} // namespace Folivra::Core
