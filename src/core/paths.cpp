#include "core/paths.h"

#include "core/error.h"

#include <QDir>

#include <sys/stat.h>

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
    // stat gives nanoseconds; the product's rule is microseconds rounded down, then to ms.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    const qint64 micros = qint64(st.st_mtim.tv_sec) * 1000000 + st.st_mtim.tv_nsec / 1000;
    return micros / 1000;
}

} // namespace Folivra::Core::Paths
