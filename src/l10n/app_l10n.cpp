/*
 * Builds the messages that take parameters: each public method hands its key and named arguments
 * to fill, which takes the pattern from the subclass's text and substitutes each "{name}" it
 * recognises. isRightToLeft judges direction by QLocale built from localeName alone.
 */
#include "l10n/app_l10n.h"

#include <QLocale>

#include <algorithm>

namespace Folivra::Core {

bool AppL10n::isRightToLeft() const
{
    return QLocale(localeName()).textDirection() == Qt::RightToLeft;
}

QString AppL10n::confirmMoveTo(const QString &folderName) const
{
    return fill(Text::confirmMoveTo, {{u"folderName", folderName}});
}

QString AppL10n::importedCount(const QString &count) const
{
    return fill(Text::importedCount, {{u"count", count}});
}

QString AppL10n::largeNoteNotice(const QString &size) const
{
    return fill(Text::largeNoteNotice, {{u"size", size}});
}

QString AppL10n::foreignNoteNotice(const QString &encoding) const
{
    return fill(Text::foreignNoteNotice, {{u"encoding", encoding}});
}

QString AppL10n::importConverted(const QString &files) const
{
    return fill(Text::importConverted, {{u"files", files}});
}

QString AppL10n::importSkipped(const QString &files) const
{
    return fill(Text::importSkipped, {{u"files", files}});
}

QString AppL10n::everyNMinutes(const QString &n) const
{
    return fill(Text::everyNMinutes, {{u"n", n}});
}

QString AppL10n::lastSync(const QString &when) const
{
    return fill(Text::lastSync, {{u"when", when}});
}

QString AppL10n::profileVersion(const QString &version) const
{
    return fill(Text::profileVersion, {{u"version", version}});
}

QString AppL10n::storageSummary(const QString &files, const QString &mb) const
{
    return fill(Text::storageSummary, {{u"files", files}, {u"mb", mb}});
}

QString AppL10n::massDeletionMessage(
    const QString &count, const QString &cloud, const QString &names) const
{
    return fill(Text::massDeletionMessage, {{u"count", count}, {u"cloud", cloud}, {u"names", names}});
}

QString AppL10n::massDeletionHereMessage(
    const QString &count, const QString &cloud, const QString &names) const
{
    return fill(
        Text::massDeletionHereMessage, {{u"count", count}, {u"cloud", cloud}, {u"names", names}});
}

QString AppL10n::storageFreed(const QString &mb) const
{
    return fill(Text::storageFreed, {{u"mb", mb}});
}

QString AppL10n::updateAvailable(const QString &version) const
{
    return fill(Text::updateAvailable, {{u"version", version}});
}

// One pass over the pattern: a parameter's value is never searched for placeholders, so a folder
// named "{mb}" stays "{mb}".
QString AppL10n::fill(Text key, std::initializer_list<Argument> arguments) const
{
    const QString pattern = text(key);
    const QStringView view(pattern);
    QString out;
    qsizetype pos = 0;
    while (pos < view.size()) {
        // Example: "Moved to {folderName}." with folderName "Work" finds open 9 and close 20,
        // appends "Moved to " then "Work", sets pos 21, and the loop ends at the next search,
        // leaving "." for the tail.
        const qsizetype open = view.indexOf(u'{', pos);
        const qsizetype close = open < 0 ? -1 : view.indexOf(u'}', open + 1);
        // No '{' left, or a '{' with no '}' after it, ends the loop; everything from pos is then
        // copied unchanged below.
        if (close < 0)
            break;
        // "{}" yields an empty name, and "{a{b}" yields "a{b"; neither matches an argument, so
        // both are kept literally.
        const QStringView name = view.sliced(open + 1, close - open - 1);
        const auto arg = std::find_if(
            arguments.begin(), arguments.end(), [&](const Argument &a) { return a.first == name; });
        out += view.sliced(pos, open - pos);
        if (arg != arguments.end())
            out += arg->second;
        else
            out += view.sliced(open, close + 1 - open);
        pos = close + 1;
    }
    out += view.sliced(pos);
    return out;
}

} // namespace Folivra::Core
