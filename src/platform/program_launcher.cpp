/*
 * Looks programs up on the executable search path with QStandardPaths and starts them detached
 * through QProcess, passing the argument list unchanged.
 */
#include "platform/program_launcher.h"

#include <QProcess>
#include <QStandardPaths>

namespace Folivra::Core {

QString SystemProgramLauncher::find(const QString &program) const
{
    return QStandardPaths::findExecutable(program);
}

bool SystemProgramLauncher::start(const QString &program, const QStringList &arguments)
{
    return QProcess::startDetached(program, arguments);
}

} // namespace Folivra::Core
