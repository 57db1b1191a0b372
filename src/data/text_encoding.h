#pragma once

#include "core/error.h"

#include <QByteArray>
#include <QString>

// Note files are UTF-8. Files that came from older editors often are not: Windows code pages
// (Cyrillic 1251, Western 1252) and UTF-16 with a byte-order mark. These helpers tell which one
// a file is and decode it, so such a note can be shown and converted instead of hidden.
namespace Folivra::Core {

enum class TextEncoding { utf8, utf16le, utf16be, windows1251, windows1252 };

// "UTF-8", "UTF-16LE", "UTF-16BE", "Windows-1251", "Windows-1252".
QString encodingName(TextEncoding encoding);

// UTF-8 when the bytes are valid UTF-8 (a byte-order mark allowed); UTF-16 when they start with
// its byte-order mark; otherwise the code page whose letters read more like words: Cyrillic
// letters come in runs of their own, accented Western letters sit between plain Latin ones.
TextEncoding detectEncoding(const QByteArray &bytes);

// The bytes read in that encoding. UTF-8 keeps a leading byte-order mark (a save writes the
// same bytes back); UTF-16 drops its mark. The code pages map every byte to one character, so
// nothing of the file is lost in the text.
QString decodeText(const QByteArray &bytes, TextEncoding encoding);

// A file's text with the encoding it was read in.
struct DecodedText
{
    QString text;
    TextEncoding encoding = TextEncoding::utf8;
};

// The bytes decoded in the encoding they look like, with that encoding; costs one pass for a
// UTF-8 file.
DecodedText decodeAny(const QByteArray &bytes);

// Thrown where a note's text is needed as UTF-8 and the file is in another encoding.
class NotUtf8Text : public Error
{
public:
    NotUtf8Text(const QString &path, TextEncoding detected);
    TextEncoding detected() const { return m_detected; }

private:
    TextEncoding m_detected;
};

} // namespace Folivra::Core
