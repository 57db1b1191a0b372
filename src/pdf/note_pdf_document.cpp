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
    if (type == QTextDocument::ImageResource && picture != m_pictures.constEnd())
        return (*picture)();
    return {};
}

} // namespace Folivra::Core
