/*
 * Checks that detectEncoding names the right encoding for sample note bytes, that decodeText and
 * decodeAny both give the expected text from them, and that each single-byte code page maps all
 * 256 bytes to distinct characters.
 */
#include "data/text_encoding.h"
#include "support/qt_print.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace Folivra::Core;

namespace {

// One sample: the raw bytes, the encoding detection must report for them, and the text every
// decoding path must produce.
struct Case
{
    const char *name;
    QByteArray bytes;
    TextEncoding encoding;
    QString text;
};

// "Привет, мир! Ёлка" in Windows-1251, and Western text in Windows-1252.
const QByteArray kRussian1251("\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0! \xA8\xEB\xEA\xE0");
// The literal is split so the hex escape ends before the following letters, which are hex digits
// and would otherwise extend it.
const QByteArray kFrench1252("Caf\xE9 cr\xE8me \xE0 la fran\xE7" "aise \x80 5");
const QByteArray kGerman1252("Gr\xFC\xDF" "e aus K\xF6ln");

} // namespace

TEST(TextEncoding, DetectsAndDecodesTheEncodingsNotesComeIn)
{
    // The last case ends on a lead byte with nothing after it, so detection must reject UTF-8 and
    // fall back to the Western code page.
    const Case cases[] = {
        {"plain UTF-8", QByteArray("# Caf\xC3\xA9\n"), TextEncoding::utf8,
            QStringLiteral("# Caf\u00E9\n")},
        {"UTF-8 keeps its byte-order mark", QByteArray("\xEF\xBB\xBFtext"), TextEncoding::utf8,
            QChar(0xFEFF) + QStringLiteral("text")},
        {"Cyrillic code page", kRussian1251, TextEncoding::windows1251,
            QStringLiteral("Привет, мир! Ёлка")},
        {"French in the Western code page", kFrench1252, TextEncoding::windows1252,
            QStringLiteral("Café crème à la française € 5")},
        {"German in the Western code page", kGerman1252, TextEncoding::windows1252,
            QStringLiteral("Grüße aus Köln")},
        {"UTF-16 little-endian with its mark", QByteArray("\xFF\xFEH\0i\0\x16\x04", 8),
            TextEncoding::utf16le, QStringLiteral("Hiж")},
        {"UTF-16 big-endian with its mark", QByteArray("\xFE\xFF\0H\0i\x04\x16", 8),
            TextEncoding::utf16be, QStringLiteral("Hiж")},
        {"a sequence cut off at the end is not UTF-8", QByteArray("ok \xD0"),
            TextEncoding::windows1252, QStringLiteral("ok \u00D0")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detectEncoding(c.bytes), c.encoding);
        EXPECT_EQ(decodeText(c.bytes, c.encoding), c.text);
        // decodeAny has to agree with detectEncoding followed by decodeText on both the encoding
        // and the text.
        const DecodedText any = decodeAny(c.bytes);
        EXPECT_EQ(any.encoding, c.encoding);
        EXPECT_EQ(any.text, c.text);
    }
}

TEST(TextEncoding, CodePagesGiveEveryByteACharacterOfItsOwn)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    for (const TextEncoding encoding : {TextEncoding::windows1251, TextEncoding::windows1252}) {
        const QString text = decodeText(all, encoding);
        // A length of 256 shows each byte decodes to exactly one UTF-16 unit, and 256 distinct
        // characters show no two bytes share one.
        ASSERT_EQ(text.size(), 256);
        EXPECT_EQ(QSet<QChar>(text.begin(), text.end()).size(), 256)
            << encodingName(encoding).toStdString();
    }
}
