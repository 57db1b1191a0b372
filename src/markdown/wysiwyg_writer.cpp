/*
 * Writes a QTextDocument back as Markdown in groups keyed by the source unit each block carries.
 * writeDocument walks the blocks in order: a table becomes one group through tableMarkdown, empty
 * structural blocks are skipped, and consecutive blocks of one unit are joined line by line.
 * Within that run, Qt code blocks share one fence, and code objects are written from their stored
 * properties. Every other block gets its quote, heading and list prefix from blockMarkdown and its
 * text from inlineMarkdown, which merges fragments of equal Style into runs that are escaped and
 * then wrapped in delimiters. A block with no unit (-1) always forms a group of its own.
 */
#include "markdown/wysiwyg_writer.h"

#include "markdown/wysiwyg_bridge.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

namespace Folivra::Core::Wysiwyg {

namespace {
// The inline attributes that decide where a run ends: consecutive fragments with equal Style are
// written inside one set of delimiters.
struct Style
{
    bool code = false;
    bool bold = false;
    bool italic = false;
    bool strike = false;
    bool underline = false;
    QString href;
    QString title;

    bool operator==(const Style &) const = default;
};

Style styleOf(const QTextCharFormat &format, bool heading)
{
    Style style;
    style.code = format.fontFixedPitch();
    // Heading text is bold by its level already.
    style.bold = !heading && format.fontWeight() >= QFont::Bold;
    style.italic = format.fontItalic();
    style.strike = format.fontStrikeOut();
    // A link's underline is not written as <u>, so an anchor writes only as [text](href).
    style.underline = format.fontUnderline() && !format.isAnchor();
    if (format.isAnchor()) {
        style.href = format.anchorHref();
        style.title = format.stringProperty(QTextFormat::TextToolTip);
    }
    return style;
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber();
}

// Enough escaping that the written text reads back as the same plain text.
QString escapeText(const QString &text, bool atLineStart)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const QChar before = i > 0 ? text[i - 1] : QChar();
        const QChar after = i + 1 < text.size() ? text[i + 1] : QChar();
        // Backslash, asterisk, backtick and brackets are always escaped; the rest depend on
        // neighbours. In "snake_case" the underscore sits between letters and stays bare, while
        // "_x" becomes "\_x". A lone "~" stays bare, but "~~" escapes both. In "a < b" the "<"
        // stays bare, but "<b" becomes "\<b".
        bool escape = c == u'\\' || c == u'*' || c == u'`' || c == u'[' || c == u']';
        if (c == u'_')
            escape = !(isWordChar(before) && isWordChar(after));
        if (c == u'~')
            escape = after == u'~' || before == u'~';
        if (c == u'<')
            escape = after.isLetter() || after == u'/' || after == u'!';
        if (escape)
            out += QLatin1Char('\\');
        out += c;
    }
    if (atLineStart) {
        // Only what would start a heading, quote, list item or table row.
        static const QRegularExpression lineStart(
            QStringLiteral(R"(^(\s*)(#{1,6}(?=\s|$)|>|[+\-](?=\s|$)|\d+[.)](?=\s|$)|\|))"));
        if (const auto m = lineStart.match(out); m.hasMatch()) {
            const QString lead = m.captured(2);
            // The backslash goes before the marker, or before the last character of a number
            // marker. For example, "# x" becomes "\# x", "- a" becomes "\- a", and "12) a" becomes
            // "12\) a", which no longer reads as a list item.
            out.insert(m.capturedStart(2) + (lead.front().isDigit() ? lead.size() - 1 : 0),
                QLatin1Char('\\'));
        }
    }
    return out;
}

QString codeSpan(const QString &text)
{
    if (!text.contains(QLatin1Char('`')))
        return QLatin1Char('`') + text + QLatin1Char('`');
    // Text containing a backtick is fenced with two backticks plus padding spaces. For example,
    // "a`b" becomes "`` a`b ``".
    return QStringLiteral("`` ") + text + QStringLiteral(" ``");
}

QString imageMarkdown(const QString &url, const QString &alt)
{
    // Without alt text, the file name of the target is shown instead. For example,
    // "/notes/pic.png" gives "![pic.png](/notes/pic.png)".
    const QString shownAlt = alt.isEmpty() ? QFileInfo(url).fileName() : alt;
    return QStringLiteral("![") + shownAlt + QStringLiteral("](") + url + QLatin1Char(')');
}

QString wrap(const Style &style, const QString &inner)
{
    // Delimiters must touch the text: spaces stay outside them.
    qsizetype lead = 0;
    while (lead < inner.size() && inner[lead].isSpace())
        ++lead;
    qsizetype trail = 0;
    // Bounded by size - lead so that an all-space string is not counted as both lead and trail.
    while (trail < inner.size() - lead && inner[inner.size() - 1 - trail].isSpace())
        ++trail;
    const QString core = inner.mid(lead, inner.size() - lead - trail);
    if (core.isEmpty())
        return inner;
    QString open, close;
    // Openers nest underline, then bold, italic and strike, and closers are prepended so they
    // close in reverse. For example, bold italic " x " becomes " ***x*** ". A link wraps
    // everything, as in "[**x**](href)".
    if (style.underline) {
        open += QStringLiteral("<u>");
        close.prepend(QStringLiteral("</u>"));
    }
    if (style.bold) {
        open += QStringLiteral("**");
        close.prepend(QStringLiteral("**"));
    }
    if (style.italic) {
        open += QLatin1Char('*');
        close.prepend(QLatin1Char('*'));
    }
    if (style.strike) {
        open += QStringLiteral("~~");
        close.prepend(QStringLiteral("~~"));
    }
    QString body = open + core + close;
    if (!style.href.isEmpty()) {
        body = QLatin1Char('[') + body + QStringLiteral("](") + style.href;
        if (!style.title.isEmpty())
            body += QStringLiteral(" \"") + style.title + QLatin1Char('"');
        body += QLatin1Char(')');
    }
    return inner.left(lead) + body + inner.right(trail);
}

QString inlineMarkdown(const QTextBlock &block, bool heading)
{
    QString out;
    Style current;
    QString run; // the text of the current style, escaped (or raw for code)
    bool runOpen = false;
    auto flush = [&] {
        if (runOpen)
            out += current.code && run.size() ? wrap({.href = current.href, .title = current.title},
                                                    codeSpan(run))
                                              : wrap(current, run);
        run.clear();
        runOpen = false;
    };
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat format = fragment.charFormat();
        if (format.isImageFormat()) {
            flush();
            const QTextImageFormat image = format.toImageFormat();
            // One fragment can hold several adjacent image characters with the same format, so
            // each character writes its own image.
            for (qsizetype i = 0; i < fragment.length(); ++i)
                out += imageMarkdown(image.name(), image.stringProperty(QTextFormat::ImageAltText));
            continue;
        }
        // These objects keep their target and alt text in custom properties rather than an image
        // format.
        if (format.objectType() == kSvgObject) {
            flush();
            for (qsizetype i = 0; i < fragment.length(); ++i)
                out += imageMarkdown(
                    format.stringProperty(kImageUrl), format.stringProperty(kImageAlt));
            continue;
        }
        const Style style = styleOf(format, heading);
        if (!runOpen || !(style == current)) {
            flush();
            current = style;
            runOpen = true;
        }
        QString text = fragment.text();
        // Line separators and non-breaking spaces become plain spaces, so one paragraph always
        // writes one Markdown line.
        text.replace(QChar::LineSeparator, QLatin1Char(' '));
        text.replace(QChar::Nbsp, QLatin1Char(' '));
        // Line-start escaping applies only to the block's first text. Once an image or an earlier
        // run has been written, out is non-empty and no marker can begin the line.
        run += style.code ? text : escapeText(text, out.isEmpty() && run.isEmpty());
    }
    flush();
    return out;
}

bool isQtCodeBlock(const QTextBlock &block)
{
    const QTextBlockFormat format = block.blockFormat();
    return format.hasProperty(QTextFormat::BlockCodeFence)
        || format.hasProperty(QTextFormat::BlockCodeLanguage);
}

bool isCodeObjectBlock(const QTextBlock &block)
{
    // Length 2 is the single object character plus the block separator, so this holds only for a
    // block that contains nothing but the code object.
    return block.length() == 2 && block.text().front() == QChar::ObjectReplacementCharacter
        && block.begin().fragment().charFormat().objectType() == kCodeObject;
}

QString codeObjectMarkdown(const QTextBlock &block)
{
    const QTextCharFormat format = block.begin().fragment().charFormat();
    const QString text = format.stringProperty(kCodeText);
    // An empty code text gives the fence lines only, as "```lang\n```".
    QString out = QStringLiteral("```") + format.stringProperty(kCodeLanguage) + QLatin1Char('\n');
    if (!text.isEmpty())
        out += text + QLatin1Char('\n');
    return out + QStringLiteral("```");
}

QString listPrefix(const QTextBlock &block)
{
    // Precondition: block.textList() is non-null, which blockMarkdown checks before calling.
    const QTextList *list = block.textList();
    const QTextBlockFormat format = block.blockFormat();
    const QTextListFormat listFormat = list->format();
    // Disc, circle and square are the bullets; decimal and every style after it count.
    const bool numbered = listFormat.style() <= QTextListFormat::ListDecimal;
    // A stored indent is written back as it was read. Otherwise each nesting level past the first
    // adds two spaces for bullets or three for numbers, so a level-3 numbered item gets six
    // spaces.
    QString indent = format.hasProperty(kListIndent)
        ? format.stringProperty(kListIndent)
        : QString(qMax(0, listFormat.indent() - 1) * (numbered ? 3 : 2), QLatin1Char(' '));
    QString prefix = indent;
    if (numbered) {
        const int start = listFormat.hasProperty(kListStart) ? listFormat.intProperty(kListStart) : 1;
        QString delimiter = format.stringProperty(kListMarker);
        if (delimiter != u"." && delimiter != u")")
            delimiter = QStringLiteral(".");
        // itemNumber counts from 0, so with a start of 3 the third item writes "5.". A delimiter
        // other than "." or ")" falls back to ".", and an unknown bullet falls back to "-".
        prefix += QString::number(start + list->itemNumber(block)) + delimiter + QLatin1Char(' ');
    } else {
        QString marker = format.stringProperty(kListMarker);
        if (marker != u"-" && marker != u"*" && marker != u"+")
            marker = QStringLiteral("-");
        prefix += marker + QLatin1Char(' ');
    }
    if (format.marker() == QTextBlockFormat::MarkerType::Unchecked)
        prefix += QStringLiteral("[ ] ");
    else if (format.marker() == QTextBlockFormat::MarkerType::Checked)
        prefix += QStringLiteral("[x] ");
    return prefix;
}

QString blockMarkdown(const QTextBlock &block)
{
    if (isCodeObjectBlock(block))
        return codeObjectMarkdown(block);
    const QTextBlockFormat format = block.blockFormat();
    // Only an empty block with the ruler property is a rule, so text typed into a rule's block
    // still writes as text.
    if (format.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth) && block.text().isEmpty())
        return QStringLiteral("---");
    QString prefix;
    const int quote = format.intProperty(QTextFormat::BlockQuoteLevel);
    // Prefixes stack as quote, heading, then list. For example, quote level 2 with heading level 1
    // gives "> > # ".
    for (int i = 0; i < quote; ++i)
        prefix += QStringLiteral("> ");
    const int heading = format.headingLevel();
    if (heading > 0)
        prefix += QString(heading, QLatin1Char('#')) + QLatin1Char(' ');
    if (block.textList())
        prefix += listPrefix(block);
    const QString body = inlineMarkdown(block, heading > 0);
    return prefix.isEmpty() ? body : prefix + body;
}

QString cellText(const QTextTableCell &cell, bool header)
{
    QStringList parts;
    // A cell's paragraphs are joined with spaces, because a Markdown table row must stay on one
    // line. Pipes are escaped so they do not end the cell.
    for (auto it = cell.begin(); !it.atEnd(); ++it) {
        // Header cells are bold by being header cells.
        if (it.currentBlock().isValid())
            parts << inlineMarkdown(it.currentBlock(), header).replace(QLatin1Char('|'), QStringLiteral("\\|"));
    }
    return parts.join(QLatin1Char(' '));
}

QString tableMarkdown(QTextTable *table)
{
    QStringList lines;
    const int columns = table->columns();
    auto row = [&](int r) {
        QString line = QStringLiteral("|");
        for (int c = 0; c < columns; ++c)
            line += QLatin1Char(' ') + cellText(table->cellAt(r, c), r == 0) + QStringLiteral(" |");
        return line;
    };
    lines << row(0);
    QString rule = QStringLiteral("|");
    // Alignment is read from the first body row, or from the header when the table has only one
    // row. A centred column writes ":-:", a right-aligned one "--:", and anything else "---".
    const int alignRow = table->rows() > 1 ? 1 : 0;
    for (int c = 0; c < columns; ++c) {
        const Qt::Alignment align
            = table->cellAt(alignRow, c).firstCursorPosition().blockFormat().alignment();
        if (align & Qt::AlignHCenter)
            rule += QStringLiteral(" :-: |");
        else if (align & (Qt::AlignTrailing | Qt::AlignRight))
            rule += QStringLiteral(" --: |");
        else
            rule += QStringLiteral(" --- |");
    }
    lines << rule;
    for (int r = 1; r < table->rows(); ++r)
        lines << row(r);
    return lines.join(QLatin1Char('\n'));
}

int unitOf(const QTextBlock &block)
{
    const QTextBlockFormat format = block.blockFormat();
    // Blocks the user created carry no kSourceUnit and report -1.
    return format.hasProperty(kSourceUnit) ? format.intProperty(kSourceUnit) : -1;
}
} // namespace

bool isStructural(const QTextBlock &block)
{
    // Length 1 means only the block separator, so the block has no text. Empty table cells and
    // rules are excluded here because both write something.
    return block.length() == 1 && !QTextCursor(block).currentTable()
        && !block.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth);
}

QList<WrittenGroup> writeDocument(const QTextDocument &document)
{
    QList<WrittenGroup> groups;
    QTextBlock block = document.begin();
    while (block.isValid()) {
        if (QTextTable *table = QTextCursor(block).currentTable()) {
            // A whole table forms one group, tagged with the unit of its first cell's block. Every
            // block up to the table's last position is then skipped.
            groups.append({unitOf(block), tableMarkdown(table)});
            const int end = table->lastPosition();
            while (block.isValid() && block.position() <= end)
                block = block.next();
            continue;
        }
        if (isStructural(block)) {
            block = block.next();
            continue;
        }
        const int unit = unitOf(block);
        QStringList lines;
        bool previousWasListItem = false;
        // Collects the following blocks of the same unit. The run ends at a table or at a block
        // whose unit differs. Empty blocks inside the run write nothing.
        while (block.isValid() && unitOf(block) == unit && !QTextCursor(block).currentTable()) {
            if (isStructural(block)) {
                block = block.next();
                continue;
            }
            if (isQtCodeBlock(block)) {
                // Qt's own code blocks (indented code, "~~~" fences): one fence for the run.
                const QString language
                    = block.blockFormat().stringProperty(QTextFormat::BlockCodeLanguage);
                lines << QStringLiteral("```") + language;
                // Each consecutive Qt code block of the unit contributes its raw text as one line
                // between a single pair of fences.
                while (block.isValid() && unitOf(block) == unit && isQtCodeBlock(block)) {
                    lines << block.text();
                    block = block.next();
                }
                lines << QStringLiteral("```");
                continue;
            }
            // Text typed on after a list's last item would read as part of that item.
            if (!lines.isEmpty() && !block.textList() && previousWasListItem)
                lines << QString();
            previousWasListItem = block.textList() != nullptr;
            lines << blockMarkdown(block);
            block = block.next();
            if (unit < 0)
                break; // every new block stands alone
        }
        groups.append({unit, lines.join(QLatin1Char('\n'))});
    }
    return groups;
}

} // namespace Folivra::Core::Wysiwyg
