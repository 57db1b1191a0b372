/*
 * Fills an image of the requested size with dark cyan and encodes it as PNG into memory, without
 * touching the disk.
 */
#include "support/test_pictures.h"

#include <QBuffer>
#include <QImage>

namespace Folivra::Test {

QByteArray pngBytes(QSize size)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

} // namespace Folivra::Test
