#include "markdown/wysiwyg_document.h"

#include "markdown/wysiwyg_bridge.h"
#include "markdown/wysiwyg_writer.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextList>

#include <optional>
#include <vector>

namespace Folivra::Core {

using namespace Wysiwyg;

namespace {
enum class Kind { Text, Blank, List, Table, Code, Rule };

struct Segment
{
    Kind kind = Kind::Text;
    QStringList lines;
};

const QRegularExpression &listItemPattern()
{
    static const QRegularExpression re(QStringLiteral(R"(^(\s*)([-*+]|(\d+)([.)]))\s)"));
    return re;
}

// A thematic break; Qt's reader keeps no trace of one in a document of its own.
const QRegularExpression &rulePattern()
{
    static const QRegularExpression re(QStringLiteral(R"(^ {0,3}([-*_])( *\1){2,} *$)"));
    return re;
}

bool isFenceLine(const QString &line)
{
    return line.trimmed().startsWith(QStringLiteral("```"));
}

// The same cuts as normalizeForDoc makes, kept apart so that each unit remembers its lines.
QList<Segment> segmentsOf(const QString &text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    QList<Segment> segments;
    qsizetype i = 0;
    auto take = [&](Kind kind, auto belongs) {
        Segment segment{kind, {}};
        while (i < lines.size() && belongs(lines[i]))
            segment.lines << lines[i++];
        segments.append(segment);
    };
    while (i < lines.size()) {
        const QString &line = lines[i];
        if (isFenceLine(line)) {
            Segment segment{Kind::Code, {lines[i++]}};
            while (i < lines.size()) {
                segment.lines << lines[i];
                if (isFenceLine(lines[i++]))
                    break;
            }
            segments.append(segment);
        } else if (listItemPattern().match(line).hasMatch()) {
            take(Kind::List, [](const QString &l) { return listItemPattern().match(l).hasMatch(); });
        } else if (line.trimmed().startsWith(QLatin1Char('|'))) {
            take(Kind::Table, [](const QString &l) { return l.trimmed().startsWith(QLatin1Char('|')); });
        } else if (rulePattern().match(line).hasMatch()) {
            segments.append({Kind::Rule, {lines[i++]}});
        } else if (line.trimmed().isEmpty()) {
            take(Kind::Blank, [](const QString &l) { return l.trimmed().isEmpty(); });
        } else {
            segments.append({Kind::Text, {lines[i++]}});
        }
    }
    return segments;
}

// Qt's reader wants angle brackets around a target with spaces, which relToAbs may have made.
QString bracketSpacedTargets(const QString &text)
{
    static const QRegularExpression spaced(QStringLiteral(R"((!\[[^\]]*\]\()([^)<\n]* [^)\n]*)(\)))"));
    QString out = text;
    out.replace(spaced, QStringLiteral("\\1<\\2>\\3"));
    return out;
}

QTextCharFormat codeFormat(const Segment &segment)
{
    QTextCharFormat format;
    format.setObjectType(kCodeObject);
    const QString info = segment.lines.first().trimmed().mid(3).trimmed();
    if (!info.isEmpty())
        format.setProperty(kCodeLanguage, info);
    QStringList inner = segment.lines.mid(1);
    if (inner.size() >= 1 && isFenceLine(inner.last()))
        inner.removeLast();
    format.setProperty(kCodeText, inner.join(QLatin1Char('\n')));
    return format;
}

// A fragment that starts with a list item or a table goes into a block of its own even when the
// cursor stood in an empty one; that empty block would take the unit's first line.
void dropLeadingEmptyBlock(QTextDocument &doc, int firstBlock, const QTextDocument &scratch)
{
    const QTextBlock head = doc.findBlockByNumber(firstBlock);
    if (firstBlock == 0 || head.length() != 1 || !head.next().isValid()
        || scratch.begin().length() == 1)
        return;
    QTextCursor cursor(&doc);
    cursor.setPosition(head.position() - 1);
    if (cursor.currentTable())
        return;
    cursor.setPosition(head.position(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

// SVG images become the editor's own objects; list items keep their written marker, indent
// and first number.
void markScratch(QTextDocument &scratch, const Segment &segment)
{
    for (QTextBlock block = scratch.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (format.fontUnderline() && !format.isAnchor()) {
                // Qt reads "_x_" as underline; in notes it is emphasis, as everywhere else.
                QTextCharFormat emphasis;
                emphasis.setFontUnderline(false);
                emphasis.setFontItalic(true);
                QTextCursor cursor(&scratch);
                cursor.setPosition(fragment.position());
                cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
                cursor.mergeCharFormat(emphasis);
            }
            if (!format.isImageFormat() || !isSvgTarget(format.toImageFormat().name()))
                continue;
            QTextCharFormat svg;
            svg.setObjectType(kSvgObject);
            svg.setProperty(kImageUrl, format.toImageFormat().name());
            svg.setProperty(kImageAlt, format.stringProperty(QTextFormat::ImageAltText));
            QTextCursor cursor(&scratch);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(svg);
        }
    }
    if (segment.kind != Kind::List || scratch.blockCount() != segment.lines.size())
        return;
    QSet<QTextList *> started;
    QTextBlock block = scratch.begin();
    for (const QString &line : segment.lines) {
        const auto m = listItemPattern().match(line);
        QTextBlockFormat format;
        format.setProperty(kListIndent, m.captured(1));
        format.setProperty(kListMarker, m.hasCaptured(3) ? m.captured(4) : m.captured(2));
        QTextCursor(block).mergeBlockFormat(format);
        if (QTextList *list = block.textList(); list && m.hasCaptured(3) && !started.contains(list)) {
            started.insert(list);
            QTextListFormat listFormat = list->format();
            listFormat.setProperty(kListStart, m.captured(3).toInt());
            list->setFormat(listFormat);
        }
        block = block.next();
    }
}
} // namespace

WysiwygDocument::WysiwygDocument()
    : m_document(std::make_unique<QTextDocument>())
{
}

WysiwygDocument::~WysiwygDocument() = default;

std::unique_ptr<WysiwygDocument> stateFromMarkdown(const QString &text, const QString &folder)
{
    auto state = std::make_unique<WysiwygDocument>();
    QTextDocument &doc = *state->m_document;
    doc.setUndoRedoEnabled(false);
    QTextCursor cursor(&doc);
    bool first = true;

    for (const Segment &segment : segmentsOf(text)) {
        // A fresh block for the unit, unless the one at hand is still empty (the start, or the
        // block a table leaves after itself).
        if (!first && !isStructural(cursor.block()))
            cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        cursor.setBlockFormat(QTextBlockFormat());
        cursor.setCharFormat(QTextCharFormat());
        first = false;
        const int firstBlock = cursor.blockNumber();
        const int firstUnit = int(state->m_units.size());
        bool perLine = false;

        switch (segment.kind) {
        case Kind::Blank:
            cursor.insertText(QString(kBlankMark));
            break;
        case Kind::Code:
            cursor.insertText(QString(QChar::ObjectReplacementCharacter), codeFormat(segment));
            break;
        case Kind::Rule: {
            QTextBlockFormat rule;
            rule.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth, 1);
            cursor.setBlockFormat(rule);
            break;
        }
        default: {
            const QString joined = segment.lines.join(QLatin1Char('\n'));
            QTextDocument scratch;
            scratch.setMarkdown(bracketSpacedTargets(normalizeForDoc(relToAbs(joined, folder))),
                QTextDocument::MarkdownDialectGitHub);
            markScratch(scratch, segment);
            if (scratch.isEmpty()) {
                // Nothing shown (a comment, a reference definition): the line stays visible as
                // plain text rather than vanish on the next save.
                cursor.insertText(joined);
            } else {
                perLine = segment.kind == Kind::List;
                cursor.insertFragment(QTextDocumentFragment(&scratch));
                // The block the fragment went into keeps its own format (heading, quote, rule
                // are lost otherwise).
                const QTextBlock head = scratch.begin();
                if (!head.textList() && !QTextCursor(head).currentTable())
                    QTextCursor(doc.findBlockByNumber(firstBlock)).setBlockFormat(head.blockFormat());
                dropLeadingEmptyBlock(doc, firstBlock, scratch);
            }
            break;
        }
        }

        // Empty blocks around tables and lists are the document's structure, not the note's
        // lines: a list is read line for line only when its items alone make up the unit.
        QList<int> content;
        for (int n = firstBlock; n < doc.blockCount(); ++n) {
            if (!isStructural(doc.findBlockByNumber(n)))
                content << n;
        }
        perLine = perLine && content.size() == segment.lines.size();
        for (int n = firstBlock; n < doc.blockCount(); ++n) {
            QTextBlockFormat mark;
            const qsizetype line = content.indexOf(n);
            mark.setProperty(kSourceUnit, perLine && line >= 0 ? firstUnit + int(line) : firstUnit);
            QTextCursor(doc.findBlockByNumber(n)).mergeBlockFormat(mark);
        }
        if (perLine) {
            for (const QString &line : segment.lines)
                state->m_units.append({line, {}});
        } else {
            state->m_units.append({segment.lines.join(QLatin1Char('\n')), {}});
        }
        cursor.movePosition(QTextCursor::End);
    }

    // What each unit writes as read: the measure of "untouched" when the note is written.
    QHash<int, QStringList> written;
    for (const WrittenGroup &group : writeDocument(doc)) {
        if (group.unit >= 0)
            written[group.unit] << group.markdown;
    }
    for (auto it = written.cbegin(); it != written.cend(); ++it) {
        if (it.key() < state->m_units.size())
            state->m_units[it.key()].written = it.value().join(QLatin1Char('\n'));
    }
    doc.setUndoRedoEnabled(true);
    doc.setModified(false);
    return state;
}

namespace {
// For each character of a, the index of the character of b it matches in a longest common
// subsequence, or -1. Empty when the lines are too long to align cheaply.
QList<int> alignChars(const QString &a, const QString &b)
{
    const qsizetype n = a.size();
    const qsizetype m = b.size();
    if (n * m > 2'000'000)
        return {};
    std::vector<quint16> table((n + 1) * (m + 1), 0);
    auto at = [&](qsizetype i, qsizetype j) -> quint16 & { return table[i * (m + 1) + j]; };
    for (qsizetype i = n - 1; i >= 0; --i) {
        for (qsizetype j = m - 1; j >= 0; --j)
            at(i, j) = a[i] == b[j] ? at(i + 1, j + 1) + 1 : qMax(at(i + 1, j), at(i, j + 1));
    }
    QList<int> match(n, -1);
    qsizetype i = 0, j = 0;
    while (i < n && j < m) {
        if (a[i] == b[j]) {
            match[i++] = int(j++);
        } else if (at(i + 1, j) >= at(i, j + 1)) {
            ++i;
        } else {
            ++j;
        }
    }
    return match;
}

// An edited one-line unit: the user's change (what the writer wrote before and after it)
// carried into the note's own line, so the rest of the line keeps its markers, spacing and
// escapes. Nothing when the change cannot be placed for certain.
std::optional<QString> mergeIntoOriginal(
    const QString &original, const QString &before, const QString &after)
{
    if (original.contains(QLatin1Char('\n')) || before.contains(QLatin1Char('\n'))
        || after.contains(QLatin1Char('\n')))
        return std::nullopt;
    qsizetype prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < before.size() - prefix && suffix < after.size() - prefix
        && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    const qsizetype end = before.size() - suffix; // the changed stretch of before: [prefix, end)
    const QList<int> match = alignChars(before, original);
    if (match.isEmpty() && !before.isEmpty())
        return std::nullopt;
    // The stretch's edges in the original: right after the last matched character before it
    // and right before the first matched character after it.
    int start = 0;
    for (qsizetype i = prefix - 1; i >= 0; --i) {
        if (match[i] >= 0) {
            start = match[i] + 1;
            break;
        }
        if (i == 0)
            return std::nullopt; // unmatched text up to the line start: ambiguous
    }
    int stop = int(original.size());
    for (qsizetype i = end; i < before.size(); ++i) {
        if (match[i] >= 0) {
            stop = match[i];
            break;
        }
        if (i == before.size() - 1)
            return std::nullopt;
    }
    if (stop < start)
        return std::nullopt;
    return original.left(start) + after.mid(prefix, after.size() - suffix - prefix)
        + original.mid(stop);
}
} // namespace

QString markdownFrom(const WysiwygDocument &state, const QString &folder)
{
    const QList<WrittenGroup> groups = writeDocument(state.document());
    QHash<int, QStringList> written;
    for (const WrittenGroup &group : groups) {
        if (group.unit >= 0)
            written[group.unit] << group.markdown;
    }
    QStringList out;
    QSet<int> given;
    for (const WrittenGroup &group : groups) {
        const int unit = group.unit;
        if (unit >= 0 && unit < state.units().size()
            && written.value(unit).join(QLatin1Char('\n')) == state.units()[unit].written) {
            if (!given.contains(unit))
                out << state.units()[unit].original;
            given.insert(unit);
            continue;
        }
        const QString text = absToRel(restoreFromDoc(group.markdown), folder);
        if (unit >= 0 && unit < state.units().size() && !given.contains(unit)
            && written.value(unit).size() == 1) {
            const WysiwygDocument::Unit &source = state.units()[unit];
            const auto merged = mergeIntoOriginal(source.original,
                absToRel(restoreFromDoc(source.written), folder), text);
            // Kept only when it reads back as exactly what the document holds.
            if (merged) {
                const auto check = stateFromMarkdown(*merged, folder);
                if (check->units().size() == 1 && check->units()[0].written == group.markdown) {
                    out << *merged;
                    given.insert(unit);
                    continue;
                }
            }
        }
        out << text;
    }
    return out.join(QLatin1Char('\n'));
}

} // namespace Folivra::Core
