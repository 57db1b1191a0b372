#include "sync/sync_paths.h"

#include <QFileInfo>
#include <QStringView>

namespace Folivra::Core::SyncPaths {

bool isNoteFile(const QString &relPath)
{
    return relPath.endsWith(QLatin1String(".md"), Qt::CaseInsensitive);
}

bool isExcluded(const QString &relPath)
{
    return relPath.startsWith(QLatin1String(".trash"))
        || relPath.startsWith(QLatin1String(".history"));
}

bool isSafe(const QString &relPath)
{
    // By hand rather than by splitting: the remote walk asks this for every entry.
    const auto isSafeName = [](QStringView part) {
        if (part.isEmpty() || part == u"." || part == u"..")
            return false;
        // "C:" or "C:name" would name a drive (or a drive-relative path) on Windows.
        return !(part.size() >= 2 && part[1] == QLatin1Char(':') && part[0].unicode() < 128
            && part[0].isLetter());
    };
    const QStringView path(relPath);
    qsizetype start = 0;
    for (qsizetype i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == QLatin1Char('/')) {
            if (!isSafeName(path.sliced(start, i - start)))
                return false;
            start = i + 1;
        } else if (path[i] == QLatin1Char('\\') || path[i].isNull()) {
            return false;
        }
    }
    return true;
}

bool fitsLocally(const QString &relPath)
{
    for (const QStringView part : QStringView(relPath).split(QLatin1Char('/'))) {
        if (part.toUtf8().size() > 255)
            return false;
    }
    return true;
}

QString local(const QString &root, const QString &relPath)
{
    return root + QLatin1Char('/') + relPath;
}

std::optional<QString> localTarget(const QString &root, const QString &relPath)
{
    if (!isSafe(relPath))
        return std::nullopt;
    qsizetype from = 0;
    while (true) {
        const qsizetype slash = relPath.indexOf(QLatin1Char('/'), from);
        const QString prefix = slash < 0 ? relPath : relPath.left(slash);
        const QFileInfo info(local(root, prefix));
        if (info.isSymLink())
            return std::nullopt;
        // Below a component that does not exist yet there is nothing left to check.
        if (slash < 0 || !info.exists())
            break;
        from = slash + 1;
    }
    return local(root, relPath);
}

} // namespace Folivra::Core::SyncPaths
