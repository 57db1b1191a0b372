/*
 * Builds the program's working directories, either from Qt's writable standard locations or as
 * four fixed subfolders below a given root; neither function creates them.
 */
#include "platform/directories.h"

#include "core/paths.h"

#include <QStandardPaths>

namespace Folivra::Core {

Directories Directories::system()
{
    Directories d;
    d.documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    d.temporary = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    d.appConfig = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    d.appSupport = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return d;
}

// Each directory is one named subfolder of root: Documents, tmp, config and support.
Directories Directories::under(const QString &root)
{
    Directories d;
    d.documents = Paths::join(root, QStringLiteral("Documents"));
    d.temporary = Paths::join(root, QStringLiteral("tmp"));
    d.appConfig = Paths::join(root, QStringLiteral("config"));
    d.appSupport = Paths::join(root, QStringLiteral("support"));
    return d;
}

} // namespace Folivra::Core
