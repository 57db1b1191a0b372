#include "data/text_encoding.h"

#include <QDir>
#include <QStringDecoder>

#include <array>
#include <optional>

namespace Folivra::Core {

namespace {

// Bytes 0x80..0xBF of Windows-1251; 0xC0..0xFF are А..я in order. The one unassigned byte (0x98)
// keeps its C1 control character, as Windows does, so every byte has a character.
constexpr std::array<char16_t, 64> kCp1251High {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
};

// Bytes 0x80..0x9F of Windows-1252; the rest is Latin-1. Unassigned bytes keep their C1 control.
constexpr std::array<char16_t, 32> kCp1252Controls {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98
};

bool isAsciiLetter(uchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A letter in both code pages' upper halves: Cyrillic А..я, or accented Latin À..ÿ.
bool isHighLetter(uchar c)
{
    return c >= 0xC0;
}

// The bytes as UTF-8 with a leading byte-order mark kept; absent when they are not UTF-8.
std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    // Stateless, so a sequence cut off at the end counts as invalid too.
    QStringDecoder decoder(QStringConverter::Utf8,
        QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

TextEncoding detectOther(const QByteArray &bytes);

QString decodeUtf16(const QByteArray &bytes, QStringConverter::Encoding encoding)
{
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

} // namespace

QString encodingName(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::utf8:
        return QStringLiteral("UTF-8");
    case TextEncoding::utf16le:
        return QStringLiteral("UTF-16LE");
    case TextEncoding::utf16be:
        return QStringLiteral("UTF-16BE");
    case TextEncoding::windows1251:
        return QStringLiteral("Windows-1251");
    case TextEncoding::windows1252:
        return QStringLiteral("Windows-1252");
    }
    return {};
}

TextEncoding detectEncoding(const QByteArray &bytes)
{
    return strictUtf8(bytes) ? TextEncoding::utf8 : detectOther(bytes);
}

DecodedText decodeAny(const QByteArray &bytes)
{
    if (std::optional<QString> text = strictUtf8(bytes))
        return {std::move(*text), TextEncoding::utf8};
    const TextEncoding encoding = detectOther(bytes);
    return {decodeText(bytes, encoding), encoding};
}

namespace {
TextEncoding detectOther(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFF\xFE"))
        return TextEncoding::utf16le;
    if (bytes.startsWith("\xFE\xFF"))
        return TextEncoding::utf16be;
    // Counts, for every high letter, whether its neighbours are high letters too (a Cyrillic
    // word) or plain Latin letters (an accent inside a Western word).
    qsizetype cyrillicLike = 0;
    qsizetype westernLike = 0;
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (!isHighLetter(data[i]))
            continue;
        for (const qsizetype j : {i - 1, i + 1}) {
            if (j < 0 || j >= bytes.size())
                continue;
            if (isHighLetter(data[j]))
                ++cyrillicLike;
            else if (isAsciiLetter(data[j]))
                ++westernLike;
        }
    }
    return cyrillicLike > westernLike ? TextEncoding::windows1251 : TextEncoding::windows1252;
}
} // namespace

QString decodeText(const QByteArray &bytes, TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::utf8: {
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
        return decoder.decode(bytes);
    }
    case TextEncoding::utf16le:
        return decodeUtf16(bytes.startsWith("\xFF\xFE") ? bytes.mid(2) : bytes,
            QStringConverter::Utf16LE);
    case TextEncoding::utf16be:
        return decodeUtf16(bytes.startsWith("\xFE\xFF") ? bytes.mid(2) : bytes,
            QStringConverter::Utf16BE);
    case TextEncoding::windows1251:
    case TextEncoding::windows1252:
        break;
    }
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    const bool cyrillic = encoding == TextEncoding::windows1251;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar c = uchar(bytes[i]);
        char16_t u = c;
        if (cyrillic && c >= 0xC0)
            u = char16_t(0x0410 + (c - 0xC0));
        else if (cyrillic && c >= 0x80)
            u = kCp1251High[c - 0x80];
        else if (!cyrillic && c >= 0x80 && c < 0xA0)
            u = kCp1252Controls[c - 0x80];
        out[i] = QChar(u);
    }
    return text;
}

NotUtf8Text::NotUtf8Text(const QString &path, TextEncoding detected)
    : Error(QStringLiteral("%1 is not valid UTF-8 text").arg(QDir::toNativeSeparators(path)))
    , m_detected(detected)
{
}

} // namespace Folivra::Core
