#include "ui/widgets/note_retitle.h"

#include <QRegularExpression>

namespace Folivra::Ui {

namespace {
// Longer first lines are cut when they become a title; such a line is text, not a title.
constexpr qsizetype kTitleMax = 200;
} // namespace

QString retitledText(const QString &text, const QString &title)
{
    qsizetype start = 0;
    while (start < text.size() && (text[start].isSpace() || text[start] == QChar(0xFEFF)))
        ++start;
    if (start == text.size())
        return title + text.mid(start);
    // Leading blank lines and a byte-order mark stay where they are.
    qsizetype lineStart = text.lastIndexOf(QLatin1Char('\n'), start);
    lineStart = lineStart < 0 ? 0 : lineStart + 1;
    if (text[0] == QChar(0xFEFF) && lineStart == 0)
        lineStart = 1;
    qsizetype end = text.indexOf(QLatin1Char('\n'), start);
    if (end < 0)
        end = text.size();
    if (end > lineStart && text[end - 1] == QLatin1Char('\r'))
        --end;
    const QString line = text.mid(lineStart, end - lineStart);

    static const QRegularExpression heading(QStringLiteral("^\\s*#+\\s*"));
    const QRegularExpressionMatch marks = heading.match(line);
    if (marks.hasMatch())
        return text.left(lineStart) + marks.captured() + title + text.mid(end);
    if (line.trimmed().size() <= kTitleMax)
        return text.left(lineStart) + title + text.mid(end);
    return text.left(lineStart) + title + QStringLiteral("\n\n") + text.mid(lineStart);
}

} // namespace Folivra::Ui
