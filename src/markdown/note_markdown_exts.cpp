/*
 * Percent-encodes image targets, rewrites spaced image targets into that encoded form, sizes
 * pictures against kMaxPictureHeight, and sorts a target into a network URL or a local file of
 * some kind. normalize writes targets through encodeTarget, and resolveAttachment percent-decodes
 * targets that have no scheme, so an encoded file name reads back as the name it came from. The
 * only state is the static patterns and extension lists.
 */
#include "markdown/note_markdown_exts.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>
#include <cstring>

namespace Folivra::Core::NoteMarkdownExts {
namespace {

// Any byte at or above 0x80 fails every test here, so each byte of a non-ASCII character is
// escaped.
bool keptInTarget(uchar c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    static constexpr char kKept[] = "!#$&'()*+,-./:;=?@_~";
    // The c != 0 test is needed because strchr also finds the string's terminating null, which
    // would otherwise count a zero byte as kept.
    return c != 0 && std::strchr(kKept, c) != nullptr;
}

// The scheme of a URI reference, or "" when it has none. Single letters are Windows drive
// letters ("C:/notes/a.png"), which are paths, not schemes.
QString schemeOf(const QString &target)
{
    static const QRegularExpression kScheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.\\-]*):"));
    const QRegularExpressionMatch m = kScheme.match(target);
    if (!m.hasMatch() || m.capturedLength(1) < 2)
        return {};
    return m.captured(1).toLower();
}

QString extensionOf(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // dot <= 0 also refuses a leading dot, so ".png" alone has no extension; "A.PNG" gives ".png".
    return dot <= 0 ? QString() : fileName.mid(dot).toLower();
}

} // namespace

QString encodeTarget(const QString &target)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    const QByteArray utf8 = target.toUtf8();
    QString out;
    out.reserve(utf8.size());
    for (const char ch : utf8) {
        const auto c = uchar(ch);
        if (keptInTarget(c)) {
            out += QLatin1Char(ch);
        } else {
            out += QLatin1Char('%');
            // The high nibble is written first, so a space (0x20) becomes %20 and "é" (UTF-8 C3
            // A9) becomes %C3%A9.
            out += QLatin1Char(kHex[c >> 4]);
            out += QLatin1Char(kHex[c & 0xF]);
        }
    }
    return out;
}

QString normalize(const QString &text)
{
    // Group 2 needs at least one space, and it cannot cross a ")" or a line break. It is trimmed
    // before encoding, so "![x](my pic.png)" becomes "![x](my%20pic.png)".
    static const QRegularExpression kSpacedTarget(
        QStringLiteral("(!\\[[^\\]]*\\]\\()([^)\\n]* [^)\\n]*)(\\))"));
    QString out;
    qsizetype done = 0;
    auto it = kSpacedTarget.globalMatch(text);
    if (!it.hasNext())
        return text;
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(done, m.capturedStart(0) - done);
        out += m.capturedView(1);
        out += encodeTarget(m.captured(2).trimmed());
        out += m.capturedView(3);
        done = m.capturedEnd(0);
    }
    out += QStringView(text).mid(done);
    return out;
}

int attachmentCacheHeight(qreal devicePixelRatio)
{
    // For example, a ratio of 1.5 gives lround(630) = 630, and 2.0 gives 840.
    return int(std::lround(devicePixelRatio * kMaxPictureHeight));
}

QSize fittedPictureSize(QSize natural, int maxWidth)
{
    if (natural.isEmpty() || maxWidth <= 0)
        return {};
    // Bounding by the natural size as well keeps scaled() from enlarging. For example, 2000×1000
    // at width 600 gets the bound 600×420 and is scaled to 600×300; expandedTo keeps a very thin
    // picture at least one pixel wide and high.
    const QSize bound(qMin(natural.width(), maxWidth), qMin(natural.height(), kMaxPictureHeight));
    return natural.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

AttachmentRef resolveAttachment(const QString &target, const QString &folder)
{
    AttachmentRef ref;
    const QString scheme = schemeOf(target);
    // Any scheme of two or more letters other than "file" is a network reference, and its whole
    // text becomes the name.
    if (!scheme.isEmpty() && scheme != QLatin1String("file")) {
        ref.kind = AttachmentRef::Kind::Network;
        ref.url = QUrl(target);
        ref.name = target;
        return ref;
    }

    if (!scheme.isEmpty()) {
        ref.path = QUrl(target).toLocalFile();
    } else {
        // NOTE: the whole target is the file name. Targets are written with "#" and "?" left as
        // they are, so reading only the URI's path would cut "Report #3.pdf" short.
        const QString decoded = QUrl::fromPercentEncoding(target.toUtf8());
        ref.path = QDir::isAbsolutePath(decoded) ? decoded : QDir(folder).filePath(decoded);
    }
    ref.name = QFileInfo(ref.path).fileName();

    const QString ext = extensionOf(ref.name);
    static const QStringList kPictures = {QStringLiteral(".png"), QStringLiteral(".jpg"),
        QStringLiteral(".jpeg"), QStringLiteral(".gif"), QStringLiteral(".webp"),
        QStringLiteral(".bmp"), QStringLiteral(".heic")};
    static const QStringList kVideos
        = {QStringLiteral(".mp4"), QStringLiteral(".mov"), QStringLiteral(".m4v"),
            QStringLiteral(".avi"), QStringLiteral(".mkv"), QStringLiteral(".webm")};
    // A video stays Kind::File and is told apart only by isVideo; an unknown extension leaves both
    // defaults.
    if (ext == QLatin1String(".svg"))
        ref.kind = AttachmentRef::Kind::Svg;
    else if (kPictures.contains(ext))
        ref.kind = AttachmentRef::Kind::Picture;
    else
        ref.isVideo = kVideos.contains(ext);
    return ref;
}

} // namespace Folivra::Core::NoteMarkdownExts
