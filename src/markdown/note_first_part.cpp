// Where a long note can be cut so that its beginning shows alone before the rest is built.

#include "markdown/note_document.h"

#include <QLatin1StringView>

#include <optional>

namespace Folivra::Core {
namespace {

bool isBlank(QStringView line)
{
    for (const QChar c : line) {
        if (c != u' ' && c != u'\t' && c != u'\r')
            return false;
    }
    return true;
}

// Up to three spaces of indentation are allowed before a fence or an HTML block; -1 for more,
// or for a tab among them.
qsizetype blockStart(QStringView line)
{
    qsizetype i = 0;
    while (i < line.size() && line[i] == u' ')
        ++i;
    return i <= 3 && (i == line.size() || line[i] != u'\t') ? i : -1;
}

struct Fence
{
    QChar mark;
    qsizetype length = 0;
};

qsizetype runOf(QStringView text, qsizetype from, QChar c)
{
    qsizetype i = from;
    while (i < text.size() && text[i] == c)
        ++i;
    return i - from;
}

std::optional<Fence> fenceOpening(QStringView line)
{
    const qsizetype at = blockStart(line);
    if (at < 0 || at == line.size() || (line[at] != u'`' && line[at] != u'~'))
        return std::nullopt;
    const QChar mark = line[at];
    const qsizetype length = runOf(line, at, mark);
    if (length < 3 || (mark == u'`' && line.mid(at + length).contains(u'`')))
        return std::nullopt;
    return Fence {mark, length};
}

bool closes(QStringView line, const Fence &fence)
{
    const qsizetype at = blockStart(line);
    if (at < 0 || at == line.size())
        return false;
    const qsizetype length = runOf(line, at, fence.mark);
    return length >= fence.length && isBlank(line.mid(at + length));
}

// The HTML blocks that blank lines do not end, and what does end them.
struct HtmlBlock
{
    QLatin1StringView opening;
    QLatin1StringView end;
    bool tag; // the opening must be followed by a space, '>' or the line's end
};
constexpr HtmlBlock kHtmlBlocks[] = {
    {QLatin1StringView("<!--"), QLatin1StringView("-->"), false},
    {QLatin1StringView("<?"), QLatin1StringView("?>"), false},
    {QLatin1StringView("<![CDATA["), QLatin1StringView("]]>"), false},
    {QLatin1StringView("<script"), QLatin1StringView("</script>"), true},
    {QLatin1StringView("<pre"), QLatin1StringView("</pre>"), true},
    {QLatin1StringView("<style"), QLatin1StringView("</style>"), true},
    {QLatin1StringView("<textarea"), QLatin1StringView("</textarea>"), true},
};

// What ends the HTML block this line opens and does not close, or nothing.
QLatin1StringView htmlBlockEnd(QStringView line)
{
    const qsizetype at = blockStart(line);
    if (at < 0)
        return {};
    const QStringView rest = line.mid(at);
    for (const HtmlBlock &block : kHtmlBlocks) {
        if (!rest.startsWith(block.opening, Qt::CaseInsensitive))
            continue;
        const QStringView after = rest.mid(block.opening.size());
        if (block.tag && !after.isEmpty() && after[0] != u' ' && after[0] != u'>'
            && after[0] != u'\t' && after[0] != u'\r')
            continue;
        return after.contains(block.end, Qt::CaseInsensitive) ? QLatin1StringView() : block.end;
    }
    // "<!" and a letter: a declaration, up to the next '>'.
    if (rest.size() > 2 && rest.startsWith(u"<!") && rest[2].isLetter())
        return rest.contains(u'>') ? QLatin1StringView() : QLatin1StringView(">");
    return {};
}

bool isListItem(QStringView line)
{
    const auto endsMarker = [&](qsizetype i) {
        return i == line.size() || line[i] == u' ' || line[i] == u'\t' || line[i] == u'\r';
    };
    if (line.isEmpty())
        return false;
    if (line[0] == u'-' || line[0] == u'*' || line[0] == u'+')
        return endsMarker(1);
    qsizetype digits = 0;
    while (digits < line.size() && digits < 10 && line[digits].isDigit())
        ++digits;
    return digits >= 1 && digits <= 9 && digits < line.size()
        && (line[digits] == u'.' || line[digits] == u')') && endsMarker(digits + 1);
}

// Whether any line looks like the start of a link definition, "[label]:". Lines in code blocks
// count too: a cut is only ever declined for it.
bool holdsLinkDefinition(QStringView text)
{
    for (qsizetype start = 0; start < text.size();) {
        const qsizetype newline = text.indexOf(u'\n', start);
        const QStringView line = text.mid(start, (newline < 0 ? text.size() : newline) - start);
        const qsizetype at = blockStart(line);
        if (at >= 0 && at < line.size() && line[at] == u'[') {
            const qsizetype close = line.indexOf(u']', at + 1);
            if (close > at + 1 && close + 1 < line.size() && line[close + 1] == u':')
                return true;
        }
        if (newline < 0)
            break;
        start = newline + 1;
    }
    return false;
}

} // namespace

qsizetype firstPartEnd(const QString &text, qsizetype atLeast)
{
    const QStringView all(text);
    std::optional<Fence> fence;
    QLatin1StringView htmlEnd;
    bool afterBlank = false;
    qsizetype cut = -1;
    for (qsizetype start = 0; start < all.size() && cut < 0;) {
        const qsizetype newline = all.indexOf(u'\n', start);
        const qsizetype end = newline < 0 ? all.size() : newline;
        const QStringView line = all.mid(start, end - start);
        const bool blank = isBlank(line);
        if (fence) {
            if (closes(line, *fence))
                fence.reset();
            afterBlank = false;
        } else if (!htmlEnd.isEmpty()) {
            if (line.contains(htmlEnd, Qt::CaseInsensitive))
                htmlEnd = {};
            afterBlank = false;
        } else {
            if (!blank && afterBlank && start >= atLeast && line[0] != u' ' && line[0] != u'\t'
                && !isListItem(line)) {
                cut = start;
            } else if (!blank) {
                fence = fenceOpening(line);
                if (!fence)
                    htmlEnd = htmlBlockEnd(line);
            }
            afterBlank = blank;
        }
        start = end + 1;
    }
    return cut >= 0 && !holdsLinkDefinition(all.mid(cut)) ? cut : -1;
}

} // namespace Folivra::Core
