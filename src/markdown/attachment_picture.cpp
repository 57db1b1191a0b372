#include "markdown/attachment_picture.h"

#include <QBuffer>
#include <QImageReader>

namespace Folivra::Core::AttachmentPicture {
namespace {

bool turned(const QImageReader &reader)
{
    return reader.transformation() & QImageIOHandler::TransformationRotate90;
}

// Camera pictures stored on their side are turned upright by the decoder, so sizes are given
// for the upright picture.
QSize uprightSize(QImageReader &reader)
{
    reader.setAutoTransform(true);
    QSize natural = reader.size();
    if (turned(reader))
        natural.transpose();
    return natural;
}

QImage decode(QImageReader &reader, int cacheHeight)
{
    const QSize natural = uprightSize(reader);
    if (natural.isEmpty())
        return {};
    if (natural.height() > cacheHeight) {
        const int width = qMax(1, qRound(qreal(natural.width()) * cacheHeight / natural.height()));
        QSize scaled(width, cacheHeight);
        if (turned(reader)) // the decoder scales before it turns
            scaled.transpose();
        reader.setScaledSize(scaled);
    }
    return reader.read();
}

} // namespace

QSize size(const QString &path)
{
    QImageReader reader(path);
    return uprightSize(reader);
}

QImage decode(const QString &path, int cacheHeight)
{
    QImageReader reader(path);
    return decode(reader, cacheHeight);
}

QImage decode(const QByteArray &bytes, int cacheHeight)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return decode(reader, cacheHeight);
}

} // namespace Folivra::Core::AttachmentPicture
