/*
 * Fills the package info from two compile-time macros and reads its build text as a decimal
 * integer.
 */
#include "platform/package_info.h"

namespace Folivra::Core {

PackageInfo PackageInfo::running()
{
    return {QStringLiteral(FOLIVRA_VERSION), QStringLiteral(FOLIVRA_BUILD_NUMBER)};
}

qint64 PackageInfo::build() const
{
    bool ok = false;
    // Whitespace around the number is dropped first, so " 7\n" gives 7, while "7a" or "" gives 0.
    const qint64 value = buildNumber.trimmed().toLongLong(&ok, 10);
    return ok ? value : 0;
}

} // namespace Folivra::Core
