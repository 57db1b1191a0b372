#pragma once

#include <QString>
#include <QTextFormat>

// The text-level conversions between a note's Markdown and the rich-text document, and the
// marks the document carries for what Markdown has and a text document has not.
namespace Folivra::Core {

// Image targets relative to the note's folder become plain absolute paths (percent-decoded),
// so the document finds the attachments; network and absolute targets stay as they are.
QString relToAbs(const QString &text, const QString &folder);

// Makes blank lines and single line breaks survive the document: every line of ordinary text
// becomes a paragraph of its own, a run of blank lines an empty paragraph holding U+200B, and
// list runs, table runs and fenced blocks stay together.
QString normalizeForDoc(const QString &text);

// Undoes what normalizeForDoc did to the written text: U+200B paragraphs become blank lines
// again, an image always ends its line, and the text ends in at most one line break.
QString restoreFromDoc(const QString &text);

// Absolute image targets inside the note's folder return to the stored relative, encoded form;
// targets elsewhere stay absolute.
QString absToRel(const QString &text, const QString &folder);

namespace Wysiwyg {
// The blank-line paragraph.
inline constexpr QChar kBlankMark = QChar(0x200B);

// A fenced code block stands in the document as one object character alone in its block; its
// text (without the final line break) and its language ride on the character's format.
inline constexpr int kCodeObject = QTextFormat::UserObject + 10;
// An ".svg" image, drawn by the editor rather than by the document's own image loading.
inline constexpr int kSvgObject = QTextFormat::UserObject + 11;
inline constexpr int kCodeText = QTextFormat::UserProperty + 10;
inline constexpr int kCodeLanguage = QTextFormat::UserProperty + 11; // absent: no language
inline constexpr int kImageUrl = QTextFormat::UserProperty + 12;
inline constexpr int kImageAlt = QTextFormat::UserProperty + 13;
// Block marks that let the writer give back the original text of what the user did not touch.
inline constexpr int kSourceUnit = QTextFormat::UserProperty + 14;
inline constexpr int kListIndent = QTextFormat::UserProperty + 15; // the item's leading spaces
inline constexpr int kListMarker = QTextFormat::UserProperty + 16; // "-", "*", "+", "." or ")"
inline constexpr int kListStart = QTextFormat::UserProperty + 17; // on the list's format

// True for an image target that names an SVG file, whatever the letter case.
bool isSvgTarget(const QString &url);
} // namespace Wysiwyg

} // namespace Folivra::Core
