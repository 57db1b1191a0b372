/*
 * Converts a note's Markdown to and from the text a rich-text document reads and writes. relToAbs
 * and normalizeForDoc prepare text on its way into the document. On the way out, restoreFromDoc
 * runs first and absToRel after it. Every image rewrite goes through one shared pattern, and
 * rewriteImageLinks copies the text between matches unchanged.
 */
#include "markdown/wysiwyg_bridge.h"

#include "markdown/note_markdown_exts.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace Folivra::Core {

namespace {
const QRegularExpression &imageLinkPattern()
{
    // Group 1 is "![alt](", group 2 the target and group 3 the closing parenthesis. A target that
    // holds ")" or a line break is never matched.
    static const QRegularExpression re(QStringLiteral(R"((!\[[^\]]*\]\()([^)\n]+)(\)))"));
    return re;
}

const QRegularExpression &listLinePattern()
{
    // "  2) x" matches; "-x" does not, because the marker must be followed by whitespace.
    static const QRegularExpression re(QStringLiteral(R"(^\s*([-*+]\s|\d+[.)]\s))"));
    return re;
}

bool isFenceLine(const QString &line)
{
    // Only backtick fences count, at any indentation. The caller's fenced state simply toggles on
    // each such line.
    return line.trimmed().startsWith(QStringLiteral("```"));
}

bool isTableLine(const QString &line)
{
    return line.trimmed().startsWith(QLatin1Char('|'));
}

// Rewrites every image link with what the function makes of its three groups.
template <typename Rewrite>
QString rewriteImageLinks(const QString &text, Rewrite rewrite)
{
    QString out;
    qsizetype last = 0;
    auto it = imageLinkPattern().globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        // capturedStart() with no argument is group 0, the whole link.
        out += QStringView(text).mid(last, m.capturedStart() - last);
        out += rewrite(m);
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}
} // namespace

QString relToAbs(const QString &text, const QString &folder)
{
    return rewriteImageLinks(text, [&folder](const QRegularExpressionMatch &m) {
        // The target is decoded before the tests, so "my%20pic.png" with folder "/n" becomes
        // "/n/my pic.png".
        const QString target = QUrl::fromPercentEncoding(m.captured(2).trimmed().toUtf8());
        if (target.contains(QStringLiteral("://")) || QDir::isAbsolutePath(target))
            return m.captured(0);
        return m.captured(1) + QDir(folder).filePath(target) + m.captured(3);
    });
}

QString absToRel(const QString &text, const QString &folder)
{
    // The trailing slash keeps "/n/notes2/a.png" from counting as inside "/n/notes".
    const QString root = QDir::cleanPath(folder) + QLatin1Char('/');
    return rewriteImageLinks(text, [&](const QRegularExpressionMatch &m) {
        const QString target = m.captured(2).trimmed();
        if (target.contains(QStringLiteral("://")) || !QDir::isAbsolutePath(target))
            return m.captured(0);
        const QString clean = QDir::cleanPath(target);
        if (!clean.startsWith(root) || clean.size() == root.size())
            return m.captured(0);
        // "/n/notes/my pic.png" with folder "/n/notes" becomes "my%20pic.png".
        return m.captured(1) + NoteMarkdownExts::encodeTarget(clean.mid(root.size()))
            + m.captured(3);
    });
}

QString normalizeForDoc(const QString &text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    QString out;
    bool fenced = false;
    qsizetype i = 0;
    while (i < lines.size()) {
        const QString &line = lines[i];
        if (isFenceLine(line)) {
            fenced = !fenced;
            // An opening fence gets one break and a closing fence two, so the fenced lines stay
            // one block and the next paragraph starts fresh.
            out += line + (fenced ? QStringLiteral("\n") : QStringLiteral("\n\n"));
            ++i;
        } else if (fenced) {
            out += line + QLatin1Char('\n');
            ++i;
        } else if (listLinePattern().match(line).hasMatch()) {
            while (i < lines.size() && listLinePattern().match(lines[i]).hasMatch())
                out += lines[i++] + QLatin1Char('\n');
            // List and table runs keep single breaks inside, so their rows stay together, and get
            // one blank line after the run.
            out += QLatin1Char('\n');
        } else if (isTableLine(line)) {
            while (i < lines.size() && isTableLine(lines[i]))
                out += lines[i++] + QLatin1Char('\n');
            out += QLatin1Char('\n');
        } else if (!line.trimmed().isEmpty()) {
            out += line + QStringLiteral("\n\n");
            ++i;
        } else {
            while (i < lines.size() && lines[i].trimmed().isEmpty())
                ++i;
            // Any run of blank lines collapses to a single marked paragraph, so "a\n\n\nb" becomes
            // "a\n\n", U+200B, "\n\nb\n\n".
            out += Wysiwyg::kBlankMark + QStringLiteral("\n\n");
        }
    }
    return out;
}

QString restoreFromDoc(const QString &text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        // A line holding only the mark becomes empty; a mark found anywhere else in a line is
        // deleted.
        if (line.trimmed() == QString(Wysiwyg::kBlankMark))
            line.clear();
        else
            line.remove(Wysiwyg::kBlankMark);
    }
    QString out = lines.join(QLatin1Char('\n'));
    static const QRegularExpression imageNotEndingLine(
        QStringLiteral(R"((!\[[^\]]*\]\([^)\n]+\))(?!\n|$))"));
    // An image followed by anything but a line break or the end gets a break after it, so
    // "![a](p.png) text" becomes "![a](p.png)\n text".
    out.replace(imageNotEndingLine, QStringLiteral("\\1\n"));
    // Trailing breaks are chopped one at a time until one is left.
    while (out.endsWith(QStringLiteral("\n\n")))
        out.chop(1);
    return out;
}

namespace Wysiwyg {
bool isSvgTarget(const QString &url)
{
    // Only the end of the text is checked, so "a.svg?x=1" does not count.
    return url.trimmed().endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive);
}
} // namespace Wysiwyg

} // namespace Folivra::Core
