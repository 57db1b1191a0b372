/*
 * Opens a local path by turning it into a file URL for Qt's desktop services.
 */
#include "platform/file_opener.h"

#include <QDesktopServices>
#include <QUrl>

namespace Folivra::Core {

bool SystemFileOpener::open(const QString &path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace Folivra::Core
