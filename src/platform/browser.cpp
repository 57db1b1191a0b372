/*
 * Passes web addresses straight to Qt's desktop services for the default browser.
 */
#include "platform/browser.h"

#include <QDesktopServices>
#include <QUrl>

namespace Folivra::Core {

bool DesktopBrowser::openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

} // namespace Folivra::Core
