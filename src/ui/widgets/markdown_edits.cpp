/*
 * Computes formatting changes as pure functions of a text and a selection, each returning a
 * TextEdit that applyEdit or an editor carries out. Selection offsets are first clamped into the
 * text, so a stale selection past the end acts at the end.
 */
#include "ui/widgets/markdown_edits.h"

#include <QStringList>

#include <algorithm>

namespace Folivra::Ui {

namespace {
// The bound is size, not size - 1, because the end of the text is itself a valid position.
int clampTo(int offset, QStringView text)
{
    return qBound(0, offset, int(text.size()));
}
} // namespace

std::optional<TextEdit> wrapSelection(
    QStringView text, TextSelection selection, const QString &open, const QString &close)
{
    if (!selection.isValid())
        return std::nullopt;
    const int start = clampTo(selection.start(), text);
    const int end = clampTo(selection.end(), text);
    const QStringView selected = text.mid(start, end - start);

    // A selection shorter than both markers together is wrapped, so a lone "*" becomes "***".
    const bool wrapped = selected.size() >= open.size() + close.size() && selected.startsWith(open)
        && selected.endsWith(close);
    // Unwrapping selects what was inside. For example, "**a**" with marker "**" becomes "a",
    // selected over that one character.
    if (wrapped) {
        const QString inner
            = selected.mid(open.size(), selected.size() - open.size() - close.size()).toString();
        return TextEdit {start, end, inner, {start, start + int(inner.size())}};
    }
    // Wrapping keeps the same text selected inside the markers. For example, "ab" at 3..5 with "*"
    // becomes "*ab*", selected at 4..6.
    const int innerStart = start + int(open.size());
    return TextEdit {start, end, QString(open).append(selected).append(close),
        {innerStart, innerStart + int(selected.size())}};
}

std::optional<TextEdit> prefixLines(
    QStringView text, TextSelection selection, const QString &prefix)
{
    if (!selection.isValid())
        return std::nullopt;
    const int start = clampTo(selection.start(), text);
    const int end = clampTo(selection.end(), text);

    // Searching only the text before start finds the break that opens start's line. When start is
    // 0 there is none, and the block begins at 0.
    const qsizetype lastBreak = start > 0 ? text.left(start).lastIndexOf(u'\n') : -1;
    const int blockStart = int(lastBreak + 1);
    // When end sits on a '\n', nextBreak equals end, so the block stops at that line's end.
    const qsizetype nextBreak = text.indexOf(u'\n', end);
    const int blockEnd = nextBreak < 0 ? int(text.size()) : int(nextBreak);

    QStringList lines = text.mid(blockStart, blockEnd - blockStart).toString().split(u'\n');
    // A single line without the prefix, including an empty one, makes the toggle add the prefix to
    // every line.
    const bool allPrefixed = std::all_of(
        lines.cbegin(), lines.cend(), [&](const QString &line) { return line.startsWith(prefix); });
    for (QString &line : lines) {
        if (allPrefixed)
            line.remove(0, prefix.size());
        else
            line.prepend(prefix);
    }
    const QString block = lines.join(u'\n');
    return TextEdit {
        blockStart, blockEnd, block, TextSelection::collapsed(blockStart + int(block.size()))};
}

TextEdit insertAtCursor(QStringView text, TextSelection selection, const QString &inserted)
{
    // Uses base, not start, so a backwards selection inserts where it began. The selected text is
    // kept, because from equals to. A base of -1 clamps to 0.
    const int at = clampTo(selection.base, text);
    return TextEdit {at, at, inserted, TextSelection::collapsed(at + int(inserted.size()))};
}

QString applyEdit(const QString &text, const TextEdit &edit)
{
    // No clamping here: from and to must already lie within the text.
    return QString(text).replace(edit.from, edit.to - edit.from, edit.replacement);
}

} // namespace Folivra::Ui
