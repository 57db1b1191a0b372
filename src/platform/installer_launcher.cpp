/*
 * Hands the installer start and the program exit to Qt: a detached process with no arguments, then
 * an exit from the event loop.
 */
#include "platform/installer_launcher.h"

#include <QCoreApplication>
#include <QProcess>

namespace Folivra::Core {

bool SystemInstallerLauncher::startDetached(const QString &path)
{
    return QProcess::startDetached(path, {});
}

void SystemInstallerLauncher::quit(int exitCode)
{
    QCoreApplication::exit(exitCode);
}

} // namespace Folivra::Core
