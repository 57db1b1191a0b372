/*
 * Table-driven tests for the markdown helpers. encodeTarget percent-encodes a link target as
 * UTF-8, and normalize applies that encoding only to image targets containing spaces.
 * attachmentCacheHeight and fittedPictureSize size pictures around a 420 limit. resolveAttachment
 * turns a target into an AttachmentRef, reading relative targets below the note's folder.
 */
#include "markdown/note_markdown_exts.h"

#include <gtest/gtest.h>

using namespace Folivra::Core::NoteMarkdownExts;

namespace {

struct TextCase
{
    const char *name;
    const char *input;
    const char *expected;
};

// Makes gtest print the case name in failure messages instead of raw bytes.
std::ostream &operator<<(std::ostream &os, const TextCase &c)
{
    return os << c.name;
}

class EncodeTarget : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(EncodeTarget, KeepsTheUriCharactersAndEncodesTheRestAsUtf8)
{
    EXPECT_EQ(
        encodeTarget(QString::fromUtf8(GetParam().input)), QString::fromUtf8(GetParam().expected));
}

// The kept set covers the URI's unreserved and reserved characters, but "%" itself becomes %25, so
// the input is never treated as already encoded. Non-ASCII is encoded byte by byte from UTF-8, so
// é becomes %C3%A9.
INSTANTIATE_TEST_SUITE_P(Cases, EncodeTarget,
    ::testing::Values(TextCase {"space", "my file.png", "my%20file.png"},
        TextCase {"kept", "aZ09!#$&'()*+,-./:;=?@_~", "aZ09!#$&'()*+,-./:;=?@_~"},
        TextCase {"percent", "100%.png", "100%25.png"},
        TextCase {"brackets", "[a] {b}|\"c\"", "%5Ba%5D%20%7Bb%7D%7C%22c%22"},
        TextCase {"accents", "Résumé.pdf", "R%C3%A9sum%C3%A9.pdf"},
        TextCase {"cyrillic", "фото.jpg", "%D1%84%D0%BE%D1%82%D0%BE.jpg"}));

class Normalize : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(Normalize, EncodesOnlyImageTargetsWithSpaces)
{
    EXPECT_EQ(
        normalize(QString::fromUtf8(GetParam().input)), QString::fromUtf8(GetParam().expected));
}

// Only targets of the form ![..](..) change, and spaces around the target are trimmed. A plain
// link, a target broken across lines, and text that merely has parentheses all stay untouched.
// "alreadyEncoded" holds no space, so it is left as it is.
INSTANTIATE_TEST_SUITE_P(Cases, Normalize,
    ::testing::Values(
        TextCase {"space", "see ![a](my file.png) here", "see ![a](my%20file.png) here"},
        TextCase {"trimmed", "![a](  my file.png )", "![a](my%20file.png)"},
        TextCase {"alreadyEncoded", "![a](my%20file.png)", "![a](my%20file.png)"},
        TextCase {"notAnImage", "[a](my file.png)", "[a](my file.png)"},
        TextCase {"lineBreak", "![a](my\nfile .png)", "![a](my\nfile .png)"},
        TextCase {"two", "![a](a b.png) ![b](c.png) ![c](d e.svg)",
            "![a](a%20b.png) ![b](c.png) ![c](d%20e.svg)"},
        TextCase {"unicode", "![ф](фото 1.jpg)", "![ф](%D1%84%D0%BE%D1%82%D0%BE%201.jpg)"},
        TextCase {"nothing", "plain text ( with ) spaces", "plain text ( with ) spaces"}));

// The result is 420 times the ratio, rounded: 1.1 gives 462 and 1.25 gives 525.
TEST(AttachmentCacheHeight, IsTheDevicePixelRatioTimes420Rounded)
{
    EXPECT_EQ(attachmentCacheHeight(1.0), 420);
    EXPECT_EQ(attachmentCacheHeight(1.25), 525);
    EXPECT_EQ(attachmentCacheHeight(1.1), 462);
    EXPECT_EQ(attachmentCacheHeight(2.0), 840);
}

// 1000x2000 fitted to width 800 would be 400x800, and the 420 height cap then brings it to
// 210x420. 100x50 stays as it is. An empty size stays empty.
TEST(FittedPictureSize, ShrinksToTheWidthAnd420ButNeverEnlarges)
{
    EXPECT_EQ(fittedPictureSize({2000, 1000}, 800), QSize(800, 400));
    EXPECT_EQ(fittedPictureSize({1000, 2000}, 800), QSize(210, 420));
    EXPECT_EQ(fittedPictureSize({100, 50}, 800), QSize(100, 50));
    EXPECT_TRUE(fittedPictureSize({}, 800).isEmpty());
}

struct ResolveCase
{
    const char *name;
    const char *target;
    AttachmentRef::Kind kind;
    const char *path; // relative ones are below the note's folder
    bool isVideo = false;
};

std::ostream &operator<<(std::ostream &os, const ResolveCase &c)
{
    return os << c.name;
}

class ResolveAttachment : public ::testing::TestWithParam<ResolveCase>
{
};

// Network refs keep the whole target as both URL and name. Other refs get a path joined to
// "/lib/Work" unless the target is absolute, and their name is the last path segment after
// decoding.
TEST_P(ResolveAttachment, FindsTheFileAndItsKind)
{
    using Kind = AttachmentRef::Kind;
    const ResolveCase &c = GetParam();
    const AttachmentRef ref = resolveAttachment(QString::fromUtf8(c.target), "/lib/Work");
    EXPECT_EQ(ref.kind, c.kind);
    EXPECT_EQ(ref.isVideo, c.isVideo);
    const QString path = QString::fromUtf8(c.path);
    if (ref.kind == Kind::Network) {
        EXPECT_EQ(ref.url, QUrl(path));
        EXPECT_EQ(ref.name, path);
    } else {
        EXPECT_EQ(ref.path, path.startsWith('/') ? path : "/lib/Work/" + path);
        EXPECT_EQ(ref.name, path.section('/', -1));
    }
}

using K = AttachmentRef::Kind;
// Kinds go by extension regardless of case, and video is a File flagged isVideo. Percent escapes
// are decoded, and an encoded "#" stays part of the name. A file URL becomes a local path, while
// https and any other scheme such as data are Network.
INSTANTIATE_TEST_SUITE_P(Cases, ResolveAttachment,
    ::testing::Values(ResolveCase {"encodedSpace", "my%20photo.png", K::Picture, "my photo.png"},
        ResolveCase {"heicInCapitals", "IMG_1.HEIC", K::Picture, "IMG_1.HEIC"},
        ResolveCase {"webp", "a.webp", K::Picture, "a.webp"},
        ResolveCase {"drawing", "drawing_1.SVG", K::Svg, "drawing_1.SVG"},
        ResolveCase {"pdf", "R%C3%A9sum%C3%A9.pdf", K::File, "Résumé.pdf"},
        ResolveCase {"video", "clip.MOV", K::File, "clip.MOV", true},
        ResolveCase {"noExtension", "README", K::File, "README"},
        ResolveCase {"hashInName", "Report%20#3.pdf", K::File, "Report #3.pdf"},
        ResolveCase {"absolutePath", "/data/pics/a.jpg", K::Picture, "/data/pics/a.jpg"},
        ResolveCase {"fileUrl", "file:///data/my%20pics/a.gif", K::Picture, "/data/my pics/a.gif"},
        ResolveCase {
            "https", "https://example.com/a.png?s=1", K::Network, "https://example.com/a.png?s=1"},
        ResolveCase {"otherScheme", "data:image/png;base64,AAAA", K::Network,
            "data:image/png;base64,AAAA"}));

} // namespace
