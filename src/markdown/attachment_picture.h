#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// Pictures of attachments are decoded no taller than attachmentCacheHeight, so a note full of
// camera photos costs what it shows rather than what the camera took.
namespace Folivra::Core::AttachmentPicture {

// The pixel size from the picture's header, without decoding it; empty when the file is
// missing or holds no picture that can be read.
QSize size(const QString &path);

// The picture decoded at most cacheHeight pixels high (smaller pictures at their own size);
// a null image when it cannot be decoded.
QImage decode(const QString &path, int cacheHeight);
QImage decode(const QByteArray &bytes, int cacheHeight);

} // namespace Folivra::Core::AttachmentPicture
