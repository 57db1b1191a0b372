#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace Folivra::Ui {

// A selection in the source text: where it began (base) and where it ends (extent), in UTF-16
// positions. A field that never had a cursor has -1 for both.
struct TextSelection
{
    int base = -1;
    int extent = -1;

    static TextSelection collapsed(int offset) { return {offset, offset}; }
    int start() const { return qMin(base, extent); }
    int end() const { return qMax(base, extent); }
    bool isValid() const { return base >= 0 && extent >= 0; }

    bool operator==(const TextSelection &) const = default;
};

// One change to the source text: [from, to) becomes the replacement, then the selection is set.
// Kept as a replacement rather than a whole new text so that an editor applies it as one undo
// step and a long note is not rebuilt.
struct TextEdit
{
    int from = 0;
    int to = 0;
    QString replacement;
    TextSelection selection;

    bool operator==(const TextEdit &) const = default;
};

// The formatting operations of the source editor, over plain text. Each yields nothing when the
// selection says there is nothing to act on.

// Removes open/close around the selected text when it carries both, otherwise puts them around
// it (a collapsed cursor ends up between the markers).
std::optional<TextEdit> wrapSelection(
    QStringView text, TextSelection selection, const QString &open, const QString &close);
inline std::optional<TextEdit> wrapSelection(
    QStringView text, TextSelection selection, const QString &marker)
{
    return wrapSelection(text, selection, marker, marker);
}

// Removes the prefix from every selected line when all of them carry it, otherwise puts it in
// front of each; the cursor ends after the block.
std::optional<TextEdit> prefixLines(
    QStringView text, TextSelection selection, const QString &prefix);

// Inserts at the selection's base (the very start when there never was a cursor) and puts the
// cursor after the inserted text.
TextEdit insertAtCursor(QStringView text, TextSelection selection, const QString &inserted);

QString applyEdit(const QString &text, const TextEdit &edit);

} // namespace Folivra::Ui
