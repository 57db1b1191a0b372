#pragma once

#include <QString>

namespace Folivra::Core {

// What the installed package says about itself: the version text shown to the user and the
// build number the update check compares.
struct PackageInfo
{
    QString version; // dotted numbers, "1.0.0"
    QString buildNumber; // decimal text, "1"

    // The running program's own, as the build stamped it.
    static PackageInfo running();

    // The build number as an integer; 0 when it is not a decimal number.
    qint64 build() const;
};

} // namespace Folivra::Core
