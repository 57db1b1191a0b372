#pragma once

#include <QSize>
#include <QString>
#include <QUrl>

// The note Markdown dialect on top of GitHub-flavoured Markdown: how attachments are referred
// to, and how the preview finds them.
namespace Folivra::Core::NoteMarkdownExts {

// The tallest an attachment picture is shown, in logical pixels.
inline constexpr int kMaxPictureHeight = 420;

// A file name (or any target) percent-encoded as a full URI: ASCII letters, digits and
// !#$&'()*+,-./:;=?@_~ stay, every other character is written as its UTF-8 bytes in %XX form.
QString encodeTarget(const QString &target);

// The text with every image target that holds a space (and no ")" or line break) replaced by
// its trimmed, encoded form. Nothing else changes.
QString normalize(const QString &text);

// The device-pixel height at which attachment pictures are decoded.
int attachmentCacheHeight(qreal devicePixelRatio);

// The size a picture of the given natural size is shown at: scaled down, keeping its aspect,
// to fit the width and kMaxPictureHeight; never enlarged. Empty for an empty natural size.
QSize fittedPictureSize(QSize natural, int maxWidth);

// Where an image target of a note points.
struct AttachmentRef
{
    enum class Kind { Network, Svg, Picture, File };

    Kind kind = Kind::File;
    QUrl url; // Network only
    QString path; // the local file for every other kind
    QString name; // what tiles show: the file name, or the URI's text for Network
    bool isVideo = false;
};

// Resolves a parsed image target against the note's folder (an absolute directory).
AttachmentRef resolveAttachment(const QString &target, const QString &folder);

} // namespace Folivra::Core::NoteMarkdownExts
