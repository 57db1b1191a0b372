#include "core/paths.h"

#include "core/error.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace Folivra::Core::Paths {

QString join(const QString &a, const QString &b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    const bool aSep = a.endsWith(QLatin1Char('/'));
    const bool bSep = b.startsWith(QLatin1Char('/'));
    if (aSep && bSep)
        return a + b.mid(1);
    if (aSep || bSep)
        return a + b;
    return a + QLatin1Char('/') + b;
}

QString prepare(const QString &dir, const QString &fileName)
{
    if (!QDir().mkpath(dir))
        throw Error(QStringLiteral("Cannot create the folder %1").arg(QDir::toNativeSeparators(dir)));
    return join(dir, fileName);
}

qint64 modifiedMs(const QString &path)
{
    // The product's rule is microseconds rounded down, then to ms; Qt rounds the file system's
    // nanoseconds down to ms directly, which comes to the same, on every platform.
    const QFileInfo info(path);
    if (!info.exists())
        return 0;
    return info.fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch();
}

} // namespace Folivra::Core::Paths
